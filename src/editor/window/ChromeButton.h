#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// The base of the editor's chrome controls: a flat button painted by its
// subclass, whose hover state fades in and out with the shared hover
// animation. `hoverAmount()` runs from 0 (pointer away) to 1 (over it).
class ChromeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChromeButton(QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    double hoverAmount() const { return m_amount; }
    // Sets the hover state as the pointer would (tests and pictures).
    void setHovering(bool hovering);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Mixes two values by the hover amount.
    double mix(double away, double over) const { return away + (over - away) * m_amount; }

private:
    bool m_hovering = false;
    double m_amount = 0;
    QVariantAnimation *m_fade;
};
