#pragma once

#include "vault-window/VaultHoverButton.h"

// A symbol in white on a dark disc: the preview's expand button, the
// overlays' close button and the player's controls (with no disc). It
// grows a little under the pointer.
class VaultRoundButton : public VaultHoverButton {
    Q_OBJECT
public:
    VaultRoundButton(const QString &symbol, qreal diameter, qreal symbolSize, qreal discOpacity,
                     QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, const QRectF &rect) override;

private:
    QString m_symbol;
    qreal m_diameter;
    qreal m_symbolSize;
    qreal m_discOpacity;
};
