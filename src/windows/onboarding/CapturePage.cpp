/*
 * Builds the page where the user grants permissions and refreshes it from the permissions manager.
 * Grant and settings clicks on a row go straight to the manager, while guide toggles go out
 * through onToggleGuide, and the page shows the result once update() is called with the open
 * guide. No grant state is stored here, so the rows are only as fresh as the last update().
 */
#include "windows/onboarding/CapturePage.h"

#include "ui/PaintKit.h"
#include "core/PermissionsManager.h"
#include "windows/onboarding/OnboardingStyle.h"
#include "windows/onboarding/PermissionRow.h"
#include "windows/onboarding/PermissionTexts.h"
#include "windows/preferences/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CapturePage::CapturePage(PermissionsManager &permissions, QWidget *parent)
    : QWidget(parent), m_permissions(permissions) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(OnboardingStyle::stepHeader(QStringLiteral("rectangle.inset.filled.and.person.filled"),
                                                  QStringLiteral("Enable screen capture"), captureStepIntroduction()));
    for (const Permission permission : capturePagePermissions()) {
        auto *row = new PermissionRow(permission);
        row->onGrant = [this, permission] { m_permissions.request(permission); };
        row->onOpenSettings = [this, permission] { m_permissions.openSettings(permission); };
        row->onToggleGuide = [this, permission] {
            // Looked up at click time, so the callback may be assigned after construction; while
            // it is empty a toggle does nothing.
            if (onToggleGuide) onToggleGuide(permission);
        };
        m_rows.append(row);
        column->addWidget(row);
    }
    m_restartNotice = buildRestartNotice();
    column->addWidget(m_restartNotice);
    column->addStretch(1);
    // The page shows the microphone's grant.
    m_permissions.wantSoundCheck();
    // Has to come last, because update() writes to the rows and the notice. The empty value starts
    // with no guide open.
    update(std::nullopt);
}

// Returns a widget without a parent, which the caller's layout adopts, and sets m_restart on the
// way.
QWidget *CapturePage::buildRestartNotice() {
    auto *notice = new QWidget;
    notice->setObjectName(QStringLiteral("restartNotice"));
    auto *row = new QHBoxLayout(notice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *label = new QHBoxLayout;
    label->setSpacing(5);
    label->addWidget(
        OnboardingStyle::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, OnboardingStyle::orange()));
    label->addWidget(SettingsStyle::label(QStringLiteral("Restart Quibra to finish enabling capture."),
                                          PaintKit::pixelFont(11, QFont::Medium), OnboardingStyle::orange()));
    row->addLayout(label);
    row->addStretch(1);
    m_restart = new QPushButton(QStringLiteral("Restart"));
    m_restart->setFont(PaintKit::pixelFont(11));
    connect(m_restart, &QPushButton::clicked, this, [this] { m_permissions.relaunch(); });
    row->addWidget(m_restart);
    notice->hide();
    return notice;
}

// Null when the page has no row for the permission, so callers must check the result.
PermissionRow *CapturePage::row(Permission permission) const {
    for (PermissionRow *row : m_rows) {
        if (row->permission() == permission) return row;
    }
    return nullptr;
}

// Hides QWidget::update(), so a plain repaint of this page has to be asked for as
// QWidget::update().
void CapturePage::update(std::optional<Permission> expandedGuide) {
    for (PermissionRow *row : m_rows) {
        const Permission permission = row->permission();
        // An empty optional compares unequal to every permission, so passing none closes all
        // guides.
        row->setState(m_permissions.isGranted(permission), expandedGuide == permission,
                      m_permissions.denialCause(permission));
    }
    m_restartNotice->setVisible(m_permissions.needsRelaunch());
}
