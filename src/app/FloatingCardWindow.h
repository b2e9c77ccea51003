#pragma once

#include <QString>
#include <QWidget>

// A small frameless card that floats above other windows on every desktop,
// takes mouse clicks but never the keyboard focus, and is placed by the
// application rather than the window manager.
class FloatingCardWindow : public QWidget {
    Q_OBJECT
public:
    FloatingCardWindow(const QString &identifier, const QSize &size, QWidget *content);
    QString identifier() const { return objectName(); }

protected:
    void showEvent(QShowEvent *event) override;
};
