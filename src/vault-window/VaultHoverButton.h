#pragma once

#include <QAbstractButton>

// A painted button of the vault window that follows the pointer: subclasses
// draw their hovered look while hovering() is true. With a hover scale above
// 1 the whole button grows about its centre while hovered, with a soft
// shadow below it (the vault's hover effect).
class VaultHoverButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit VaultHoverButton(QWidget *parent = nullptr);

    bool hovering() const { return m_hovering; }
    void setHoverScale(qreal scale) { m_hoverScale = scale; }
    qreal hoverScale() const { return m_hoverScale; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Draws the button at rest into `rect` (the widget shrunk by the hover scale).
    virtual void paintButton(QPainter &painter, const QRectF &rect) = 0;

private:
    bool m_hovering = false;
    qreal m_hoverScale = 1.0;
};
