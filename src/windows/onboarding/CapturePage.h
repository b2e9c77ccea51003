#pragma once

#include "core/Permission.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class PermissionRow;
class PermissionsManager;
class QPushButton;

// The capture step: its heading, one row per grant the application asks
// for, and, once screen capture became possible while Quibra runs, the
// notice offering a restart. Reads the grants from the permissions manager
// each time the view asks it to update.
class CapturePage : public QWidget {
    Q_OBJECT
public:
    explicit CapturePage(PermissionsManager &permissions, QWidget *parent = nullptr);

    // Opens or closes a row's guide; the view keeps which one is open.
    std::function<void(Permission)> onToggleGuide;

    // Rebuilds the rows' states from the manager and the open guide.
    void update(std::optional<Permission> expandedGuide);

    const QList<PermissionRow *> &rows() const { return m_rows; }
    PermissionRow *row(Permission permission) const;
    QWidget *restartNotice() const { return m_restartNotice; }
    QPushButton *restartButton() const { return m_restart; }

private:
    QWidget *buildRestartNotice();

    PermissionsManager &m_permissions;
    QList<PermissionRow *> m_rows;
    QWidget *m_restartNotice = nullptr;
    QPushButton *m_restart = nullptr;
};
