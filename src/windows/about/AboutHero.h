#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QWidget>

// The About window's icon: the application's icon, or without one a tile of
// the brand gradient with the bolt, on a coloured shadow. `appear` (0…1)
// grows it from 0.7 to full size and fades it in; `glow` (0…1) swings the
// shadow between its calm and its bright state.
class AboutHero : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSide = 118;

    explicit AboutHero(QIcon icon, QWidget *parent = nullptr);

    bool drawsTile() const { return m_icon.isNull(); }
    void setAppear(qreal appear);
    void setGlow(qreal glow);
    qreal appear() const { return m_appear; }
    qreal glow() const { return m_glow; }
    QSize sizeHint() const override { return {kIconSide + 80, kIconSide + 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF iconRect() const;
    void paintTile(QPainter &painter, const QRectF &rect) const;
    const QImage &shadow(int blurRadius);

    QIcon m_icon;
    qreal m_appear = 0;
    qreal m_glow = 0;
    QImage m_face;
    QImage m_calmShadow;
    QImage m_brightShadow;
};

// The soft brand-coloured light behind the icon, faded in by `setAppear`.
class AboutGlow : public QWidget {
    Q_OBJECT
public:
    explicit AboutGlow(QWidget *parent = nullptr);
    void setAppear(qreal appear);
    // Where the light's centre is: 150 pixels above the middle of the view.
    QPointF centre() const { return {width() / 2.0, height() / 2.0 - 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_appear = 0;
    QImage m_light;
};
