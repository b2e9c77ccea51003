#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

// Small pieces shared by the style bar and the inspector: text in the
// chrome, symbols, the bar's divider and its buttons.
namespace StyleControls {

// A label in white at `opacity`.
QLabel *text(const QString &text, const QFont &font, double opacity, QWidget *parent);
// Sets a label's colour to white at `opacity`.
void setWhite(QWidget *widget, double opacity);

}  // namespace StyleControls

// A symbol drawn `side` points square in white at an opacity; its symbol can
// change (the fill toggle and the redaction hint swap theirs).
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString &symbol, int side, double opacity, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_side;
    double m_opacity;
};

// The bar's vertical divider: 22 points of white at 0.12.
class StyleDivider : public QWidget {
public:
    explicit StyleDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain text button on a faint rounded rectangle (the crop's "Reset").
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainTextButton(const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A checkable symbol button on a rounded square: brand-filled while on,
// faint white while off. The bold button ("bold") and the fill toggle
// ("square.fill" on, "square" off) are these.
class SymbolToggle : public QAbstractButton {
    Q_OBJECT
public:
    SymbolToggle(const QString &onSymbol, const QString &offSymbol, int radius, QWidget *parent = nullptr);
    // Shows a state without emitting anything.
    void showChecked(bool on);
    QString currentSymbol() const { return isChecked() ? m_on : m_off; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_on;
    QString m_off;
    int m_radius;
};

// A disc of one colour with a thin white outline (the eyedropper's sample).
class ColorDisc : public QWidget {
public:
    ColorDisc(int diameter, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The style bar's colour picker, 26 x 24: shows the current colour (over a
// checkerboard where it is translucent) and opens a colour dialog with an
// alpha channel. Every colour the user picks in the dialog is written through
// `onPick` at once; Cancel writes back the colour the dialog opened with.
class ColorPickerButton : public QAbstractButton {
    Q_OBJECT
public:
    ColorPickerButton(std::function<void(const QColor &)> onPick, QWidget *parent = nullptr);
    void showColor(const QColor &color);
    QColor shownColor() const { return m_color; }
    // The open dialog, or null.
    QColorDialog *dialog() const { return m_dialog; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openDialog();

    QColor m_color;
    std::function<void(const QColor &)> m_onPick;
    QPointer<QColorDialog> m_dialog;
};
