/*
 * Passes the vault's settings through from the settings model: each getter asks the model at the
 * moment of the call and keeps no copy, while the constructor chains the model's change signals to
 * those of the base class.
 */
#include "capture/vault/SettingsModelVaultSettings.h"

#include "core/SettingsModel.h"

SettingsModelVaultSettings::SettingsModelVaultSettings(SettingsModel &settings, QObject *parent)
    : VaultSettings(parent), m_settings(settings) {
    // Signal to signal, with no slot between; auto-save and sounds have no such link here, so a
    // change to them shows at the next read.
    connect(&settings, &SettingsModel::recordingPathChanged, this, &VaultSettings::saveDirectoryChanged);
    // The age and count limits share one signal without telling which changed, so a listener has
    // to read both again.
    connect(&settings, &SettingsModel::historyRetentionDaysChanged, this, &VaultSettings::retentionChanged);
    connect(&settings, &SettingsModel::historyMaxItemsChanged, this, &VaultSettings::retentionChanged);
    connect(&settings, &SettingsModel::textRecognitionChanged, this, &VaultSettings::textRecognitionChanged);
}

bool SettingsModelVaultSettings::autoSaveScreenshots() const {
    return m_settings.autoSaveScreenshots();
}

QString SettingsModelVaultSettings::saveDirectory() const {
    return m_settings.getSaveDirectory();
}

bool SettingsModelVaultSettings::notificationSoundsEnabled() const {
    return m_settings.notificationSoundsEnabled();
}

bool SettingsModelVaultSettings::textRecognition() const {
    return m_settings.textRecognition();
}

int SettingsModelVaultSettings::historyRetentionDays() const {
    return m_settings.historyRetentionDays();
}

int SettingsModelVaultSettings::historyMaxItems() const {
    return m_settings.historyMaxItems();
}
