#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QGraphicsEffect>
#include <QString>
#include <QUrl>
#include <QWidget>

// The About window's small pieces. Each paints itself from the palette, so
// a light or dark theme shows without rebuilding them.

// One feature tile: a tinted symbol tile, a title and a one-line subtitle.
class FeatureCard : public QWidget {
    Q_OBJECT
public:
    FeatureCard(QString icon, QColor tint, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_tint;
};

// A small capsule with an optional symbol and a text.
class InfoBadge : public QWidget {
    Q_OBJECT
public:
    InfoBadge(QString icon, QString text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_text;
};

// A web link that looks like a button: prominent (white on the tint's
// gradient) or plain (the text colour on a faint fill).
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString &title, QString symbol, QUrl url, bool prominent, QColor tint, QWidget *parent = nullptr);
    QUrl url() const { return m_url; }
    bool isProminent() const { return m_prominent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QUrl m_url;
    bool m_prominent;
    QColor m_tint;
};

// A borderless button of a symbol and a text in one colour.
class SymbolTextButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolTextButton(int symbolSide, int spacing, QFont font, QWidget *parent = nullptr);
    void setLook(const QString &title, const QString &symbol, const QColor &color);
    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_symbolSide;
    int m_spacing;
    QString m_symbol;
    QColor m_color;
};

// Draws its widget moved down and faded: the entrance of the About window's
// parts. `progress` 0 is 12 pixels down and transparent, 1 in place.
class FadeUpEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setProgress(qreal progress);
    qreal progress() const { return m_progress; }
    QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(0, 0, 0, 12); }

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_progress = 0;
};
