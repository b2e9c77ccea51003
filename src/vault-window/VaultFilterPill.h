#pragma once

#include "vault-window/VaultHoverButton.h"

// A kind filter of the vault toolbar: a symbol (or, without one, a small
// dot) and a title in a rounded pill that is tinted while its filter is on.
class VaultFilterPill : public VaultHoverButton {
    Q_OBJECT

public:
    VaultFilterPill(const QString &title, const QString &symbol, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, const QRectF &rect) override;

private:
    QString m_symbol;
    bool m_active = false;
};

// An icon button of the toolbar (share, clear the vault).
class VaultToolbarButton : public VaultHoverButton {
    Q_OBJECT

public:
    VaultToolbarButton(const QString &symbol, bool isDestructive, const QString &help, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {27, 27}; }

protected:
    void paintButton(QPainter &painter, const QRectF &rect) override;

private:
    QString m_symbol;
    bool m_destructive;
};
