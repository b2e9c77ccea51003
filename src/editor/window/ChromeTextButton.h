#pragma once

#include <QAbstractButton>

// A small plain button of the zoom controls showing text ("100%", "1:1") on
// a faint rounded rectangle.
class ChromeTextButton : public QAbstractButton {
    Q_OBJECT
public:
    ChromeTextButton(const QSize &size, int pixelSize, QFont::Weight weight, double textOpacity,
                     QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_textOpacity;
};
