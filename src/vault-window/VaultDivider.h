#pragma once

#include <QWidget>

// A hairline between the vault window's parts.
class VaultDivider : public QWidget {
public:
    VaultDivider(Qt::Orientation orientation, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
