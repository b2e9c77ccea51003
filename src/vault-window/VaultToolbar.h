#pragma once

#include "capture/vault/CaptureHistoryKind.h"
#include "vault-window/VaultViewMode.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class VaultFilterPill;
class VaultToolbarButton;
class VaultViewModeToggle;

// The vault window's top row: the identity block (logo tile, "Quibra",
// "Capture Vault", the count and disk usage), the kind filter pills and the
// trailing controls (list/grid, share, clear the vault). It keeps no state:
// the window sets what it shows and hears what the user asks for.
class VaultToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIdentityWidth = 322;
    // Logo and names, without the count.
    static constexpr int kIdentityMinimumWidth = 150;

    explicit VaultToolbar(QWidget *parent = nullptr);

    void setStats(const QString &text);
    void setKindFilter(std::optional<CaptureHistoryKind> kind);
    void setViewMode(VaultViewMode mode);
    void setShareVisible(bool visible);
    void setClearEnabled(bool enabled);
    // The application's own menu, shown from a button at the trailing end
    // while the desktop has no tray to hold it; null removes the button.
    // The menu stays the caller's.
    void setShellMenu(QMenu *menu);

    QLabel *statsLabel() const { return m_stats; }
    VaultFilterPill *allPill() const { return m_all; }
    VaultFilterPill *kindPill(CaptureHistoryKind kind) const { return m_kinds[int(kind)]; }
    VaultViewModeToggle *viewModeToggle() const { return m_toggle; }
    VaultToolbarButton *shareButton() const { return m_share; }
    VaultToolbarButton *clearButton() const { return m_clear; }
    VaultToolbarButton *shellMenuButton() const { return m_menuButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    void allClicked();
    void kindClicked(CaptureHistoryKind kind);
    void viewModeChosen(VaultViewMode mode);
    void shareClicked();
    void clearClicked();

private:
    QLabel *m_stats;
    QWidget *m_identity;
    QWidget *m_filterBar;
    VaultFilterPill *m_all;
    VaultFilterPill *m_kinds[3];
    VaultViewModeToggle *m_toggle;
    VaultToolbarButton *m_share;
    VaultToolbarButton *m_clear;
    QHBoxLayout *m_trailing;
    VaultToolbarButton *m_menuButton = nullptr;
    QMenu *m_shellMenu = nullptr;
};
