#pragma once

#include <QLabel>

// A label in the palette's text colour at an opacity (the primary and
// secondary label colours), which follows the palette when it changes, a
// switch to a dark theme included.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    ToneLabel(const QString &text, double pixels, QFont::Weight weight, double opacity, QWidget *parent = nullptr);

    void setOpacity(double opacity);
    // A fixed colour instead of the palette's tone.
    void setColour(const QColor &colour);
    // Shows a symbol of `side` points in the tone instead of the text.
    void setSymbol(const QString &symbol, int side);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retone();

    double m_opacity;
    QString m_symbol;
    int m_side = 0;
    QColor m_colour;
    bool m_retoning = false;
};
