#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The onboarding window's colours and small shared pieces: the symbol tile,
// the heading block of the capture and account steps, link-styled buttons.
namespace OnboardingStyle {

QColor green();
QColor orange();
QColor accent();

// The prominent style: white text on the accent colour.
void makeProminent(QPushButton *button);

// A borderless button that reads as a link, in `pixelSize` text.
QPushButton *linkButton(const QString &title, qreal pixelSize, QFont::Weight weight = QFont::Normal);

// A label showing one of our symbols, `side` pixels square, in `color`.
QLabel *symbolLabel(const QString &symbol, int side, const QColor &color);

// The heading block: a 42-pixel accent tile with the symbol, the title
// beside it, and the subtitle below, wrapping.
QWidget *stepHeader(const QString &symbol, const QString &title, const QString &subtitle);

}  // namespace OnboardingStyle

// A rounded square filled with a colour, with a symbol centred on it.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    SymbolTile(int side, int radius, int symbolSide, QWidget *parent = nullptr);
    void setLook(const QString &symbol, const QColor &fill, const QColor &symbolColor);
    QString symbol() const { return m_symbol; }
    QColor fill() const { return m_fill; }
    QColor symbolColor() const { return m_symbolColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    int m_symbolSide;
    QString m_symbol;
    QColor m_fill;
    QColor m_symbolColor;
};
