/*
 * Forwards the shell's permission calls to a PermissionsManager and passes on its change signal.
 * The manager is held by reference, so it must outlive the calls made here.
 */
#pragma once

#include "core/PermissionsManager.h"
#include "core/PermissionsSource.h"

// The permission grants as the shell reads them, from the permissions manager.
class PermissionsManagerSource : public PermissionsSource {
    Q_OBJECT
public:
    explicit PermissionsManagerSource(PermissionsManager &manager, QObject *parent = nullptr)
        : PermissionsSource(parent), m_manager(manager) {
        connect(&manager, &PermissionsManager::grantedChanged, this, &PermissionsSource::grantedChanged);
    }
    void refresh() override { m_manager.refresh(); }
    // Without this override the base class would run refresh(), and the caller would wait for the
    // checks.
    void refreshInBackground() override { m_manager.refreshInBackground(); }
    void wantSoundCheck() override { m_manager.wantSoundCheck(); }
    bool needsOnboarding() const override { return m_manager.needsOnboarding(); }
    bool screenRecordingGranted() const override { return m_manager.screenRecordingGranted(); }

private:
    PermissionsManager &m_manager;
};
