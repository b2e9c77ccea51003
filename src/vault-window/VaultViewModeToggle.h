#pragma once

#include "vault-window/VaultViewMode.h"

#include <QWidget>

#include <optional>

// The list/grid switch of the toolbar: two segments in a sunken well; the
// chosen one is filled with the accent.
class VaultViewModeToggle : public QWidget {
    Q_OBJECT

public:
    explicit VaultViewModeToggle(QWidget *parent = nullptr);

    VaultViewMode mode() const { return m_mode; }
    void setMode(VaultViewMode mode);
    std::optional<VaultViewMode> hovered() const { return m_hovered; }
    // The segment's rectangle (tests click it).
    QRect segmentRect(VaultViewMode mode) const;
    QSize sizeHint() const override { return {2 + 28 + 28 + 2, 2 + 22 + 2}; }

Q_SIGNALS:
    // A segment was clicked (also the one already chosen).
    void modeChosen(VaultViewMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::optional<VaultViewMode> segmentAt(const QPoint &point) const;

    VaultViewMode m_mode = VaultViewMode::list;
    std::optional<VaultViewMode> m_hovered;
};
