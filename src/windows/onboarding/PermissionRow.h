#pragma once

#include "core/Permission.h"

#include <QWidget>

#include <functional>

class PermissionGuideImage;
class QLabel;
class QPushButton;
class SymbolTile;

// One grant on the capture step: its tile, title and explanation, what the
// user can do about it (Grant and Open Settings, or the Granted mark), and
// its guide, shown under the row while it is open. The row keeps no state
// of its own beyond what the view last set.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    explicit PermissionRow(Permission permission, QWidget *parent = nullptr);

    std::function<void()> onGrant;
    std::function<void()> onOpenSettings;
    std::function<void()> onToggleGuide;

    Permission permission() const { return m_permission; }
    // `cause` is what the last check found when the grant is missing.
    void setState(bool granted, bool guideExpanded, const QString &cause);
    bool isGranted() const { return m_granted; }
    bool isGuideExpanded() const { return m_guideExpanded; }
    // Granted and shown as such (App Management never claims to be).
    bool showsAsGranted() const;

    QLabel *requiredBadge() const { return m_required; }
    QPushButton *grantButton() const { return m_grant; }
    QPushButton *openSettingsButton() const { return m_openSettings; }
    // The Granted mark (symbol and word) and its word.
    QWidget *grantedMark() const { return m_grantedMark; }
    QLabel *grantedLabel() const { return m_grantedLabel; }
    QLabel *uncheckableLabel() const { return m_uncheckable; }
    QPushButton *guideToggle() const { return m_guideToggle; }
    SymbolTile *tile() const { return m_tile; }
    PermissionGuideImage *guide() const { return m_guide; }
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildActions();

    Permission m_permission;
    bool m_granted = false;
    bool m_guideExpanded = false;
    SymbolTile *m_tile = nullptr;
    QLabel *m_required = nullptr;
    QPushButton *m_grant = nullptr;
    QPushButton *m_openSettings = nullptr;
    QWidget *m_grantedMark = nullptr;
    QLabel *m_grantedLabel = nullptr;
    QLabel *m_uncheckable = nullptr;
    QPushButton *m_guideToggle = nullptr;
    QWidget *m_guideIndent = nullptr;
    PermissionGuideImage *m_guide = nullptr;
};
