#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

// The painted pieces of the recorder's panel and bar that are not controls
// of their own: the brand mark, the header's round buttons, the area chip,
// the start button and the quick-action tiles. None takes the focus.

// A rounded square on the brand gradient with a white bolt.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    BrandMark(int side, qreal radius, int symbolSide, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    int m_symbolSide;
};

// A chrome-less round button with a small symbol (the header's gear and
// close buttons); the help text is the tooltip.
class HeaderCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    HeaderCircleButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The area button's capsule: the area's size with the "choose again"
// symbol, or the crop symbol with "Select Area…".
class AreaChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit AreaChip(QWidget *parent = nullptr);
    // None: no area is chosen yet.
    void setAreaLabel(const std::optional<QString> &label);
    QString symbol() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    std::optional<QString> m_area;
};

// The wide start button on the brand gradient: a symbol, a text and an
// optional shortcut badge.
class StartButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StartButton(QWidget *parent = nullptr);
    void setLabel(const QString &symbol, const QString &text, const QString &badge);
    QString symbol() const { return m_symbol; }
    QString badge() const { return m_badge; }
    QSize sizeHint() const override { return {300, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_badge;
};

// A quick-action tile: a tinted symbol over a title on a faint rounded
// card with a hairline; the whole tile takes the click.
class QuickActionTile : public QAbstractButton {
    Q_OBJECT
public:
    // An invalid `tint` draws the symbol in the secondary colour.
    QuickActionTile(const QString &symbol, const QColor &tint, const QString &title, const QString &help,
                    QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_tint;
};
