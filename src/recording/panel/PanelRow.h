#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// One labelled row of the set-up panel: a tinted symbol, a label, and the
// row's control at the right end. No background of its own.
class PanelRow : public QWidget {
    Q_OBJECT
public:
    PanelRow(const QString &icon, const QColor &tint, const QString &label, QWidget *content,
             QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QColor tint() const { return m_tint; }
    QString label() const;
    QWidget *content() const { return m_content; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QString m_icon;
    QColor m_tint;
    QLabel *m_symbol;
    QLabel *m_label;
    QWidget *m_content;
};
