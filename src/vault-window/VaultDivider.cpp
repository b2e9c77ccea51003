#include "vault-window/VaultDivider.h"

#include "vault-window/VaultPaint.h"

#include <QPainter>

VaultDivider::VaultDivider(Qt::Orientation orientation, QWidget *parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void VaultDivider::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), VaultPaint::primary(palette(), 0.12 * 0.5 * 2));
}
