/*
 * Adapts the application's settings model to the interface the vault reads its settings through.
 */
#pragma once

#include "capture/vault/VaultSettings.h"

class SettingsModel;

// The vault's settings read from the application's settings model.
class SettingsModelVaultSettings : public VaultSettings {
    Q_OBJECT

public:
    explicit SettingsModelVaultSettings(SettingsModel &settings, QObject *parent = nullptr);

    bool autoSaveScreenshots() const override;
    QString saveDirectory() const override;
    bool notificationSoundsEnabled() const override;
    bool textRecognition() const override;
    int historyRetentionDays() const override;
    int historyMaxItems() const override;

private:
    // Held by reference, not owned: the model must outlive every getter call, as each one reads
    // through it.
    SettingsModel &m_settings;
};
