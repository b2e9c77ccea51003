#pragma once

#include "support/SharedInstance.h"

#include "core/LaunchAtStartupEntry.h"
#include "core/LicenseKeyStore.h"
#include "core/SettingsEnums.h"
#include "core/TypedSettings.h"
#include "support/SettingsWriteBehind.h"

#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LicenseKeyStoreLoader;
class SecretStore;

// Every user setting as a property with a change signal, stored in the
// settings file (QSettings, INI) under a key equal to the property's name.
// Reads go to the store each time; a missing or wrongly typed value reads as
// the default and a read never writes (TypedSettings). The account's API key
// (`licenseKey`) lives in the secret store (LicenseKeyStore) and is mirrored
// in memory; the launch-at-login switch drives LaunchAtStartupEntry.
//
// Belongs to the main thread.
class SettingsModel : public QObject, public LentShared<SettingsModel> {
    Q_OBJECT
    Q_PROPERTY(QString recordingPath READ recordingPath WRITE setRecordingPath NOTIFY recordingPathChanged)
    Q_PROPERTY(
        QString defaultResolution READ defaultResolution WRITE setDefaultResolution NOTIFY defaultResolutionChanged)
    Q_PROPERTY(int defaultFps READ defaultFps WRITE setDefaultFps NOTIFY defaultFpsChanged)
    Q_PROPERTY(bool launchAtStartup READ launchAtStartup WRITE setLaunchAtStartup NOTIFY launchAtStartupChanged)
    Q_PROPERTY(
        ClickAnimationType clickAnimation READ clickAnimation WRITE setClickAnimation NOTIFY clickAnimationChanged)
    Q_PROPERTY(PostRecordingAction postRecordingAction READ postRecordingAction WRITE setPostRecordingAction NOTIFY
                   postRecordingActionChanged)
    Q_PROPERTY(PostCaptureAction postCaptureAction READ postCaptureAction WRITE setPostCaptureAction NOTIFY
                   postCaptureActionChanged)
    Q_PROPERTY(bool autoDND READ autoDND WRITE setAutoDND NOTIFY autoDNDChanged)
    Q_PROPERTY(bool textRecognition READ textRecognition WRITE setTextRecognition NOTIFY textRecognitionChanged)
    Q_PROPERTY(ScrollCaptureMode scrollCaptureMode READ scrollCaptureMode WRITE setScrollCaptureMode NOTIFY
                   scrollCaptureModeChanged)
    Q_PROPERTY(bool showCursorInRecording READ showCursorInRecording WRITE setShowCursorInRecording NOTIFY
                   showCursorInRecordingChanged)
    Q_PROPERTY(
        int recordingCountdown READ recordingCountdown WRITE setRecordingCountdown NOTIFY recordingCountdownChanged)
    Q_PROPERTY(bool notificationSoundsEnabled READ notificationSoundsEnabled WRITE setNotificationSoundsEnabled NOTIFY
                   notificationSoundsEnabledChanged)
    Q_PROPERTY(bool autoCopyScreenshots READ autoCopyScreenshots WRITE setAutoCopyScreenshots NOTIFY
                   autoCopyScreenshotsChanged)
    Q_PROPERTY(bool autoSaveScreenshots READ autoSaveScreenshots WRITE setAutoSaveScreenshots NOTIFY
                   autoSaveScreenshotsChanged)
    Q_PROPERTY(int quickAccessAutoDismissSeconds READ quickAccessAutoDismissSeconds WRITE
                   setQuickAccessAutoDismissSeconds NOTIFY quickAccessAutoDismissSecondsChanged)
    Q_PROPERTY(ScreenCorner hudCorner READ hudCorner WRITE setHudCorner NOTIFY hudCornerChanged)
    Q_PROPERTY(int historyRetentionDays READ historyRetentionDays WRITE setHistoryRetentionDays NOTIFY
                   historyRetentionDaysChanged)
    Q_PROPERTY(int historyMaxItems READ historyMaxItems WRITE setHistoryMaxItems NOTIFY historyMaxItemsChanged)
    Q_PROPERTY(QString defaultAnnotationToolRaw READ defaultAnnotationToolRaw WRITE setDefaultAnnotationToolRaw NOTIFY
                   defaultAnnotationToolRawChanged)
    Q_PROPERTY(QString defaultAnnotationColorHex READ defaultAnnotationColorHex WRITE setDefaultAnnotationColorHex
                   NOTIFY defaultAnnotationColorHexChanged)
    Q_PROPERTY(double defaultAnnotationStrokeWidth READ defaultAnnotationStrokeWidth WRITE
                   setDefaultAnnotationStrokeWidth NOTIFY defaultAnnotationStrokeWidthChanged)
    Q_PROPERTY(int hotkeyFullSnipKeyCode READ hotkeyFullSnipKeyCode WRITE setHotkeyFullSnipKeyCode NOTIFY
                   hotkeyFullSnipKeyCodeChanged)
    Q_PROPERTY(int hotkeyFullSnipModifiers READ hotkeyFullSnipModifiers WRITE setHotkeyFullSnipModifiers NOTIFY
                   hotkeyFullSnipModifiersChanged)
    Q_PROPERTY(int hotkeyAreaSnipKeyCode READ hotkeyAreaSnipKeyCode WRITE setHotkeyAreaSnipKeyCode NOTIFY
                   hotkeyAreaSnipKeyCodeChanged)
    Q_PROPERTY(int hotkeyAreaSnipModifiers READ hotkeyAreaSnipModifiers WRITE setHotkeyAreaSnipModifiers NOTIFY
                   hotkeyAreaSnipModifiersChanged)
    Q_PROPERTY(int hotkeyScrollSnipKeyCode READ hotkeyScrollSnipKeyCode WRITE setHotkeyScrollSnipKeyCode NOTIFY
                   hotkeyScrollSnipKeyCodeChanged)
    Q_PROPERTY(int hotkeyScrollSnipModifiers READ hotkeyScrollSnipModifiers WRITE setHotkeyScrollSnipModifiers NOTIFY
                   hotkeyScrollSnipModifiersChanged)
    Q_PROPERTY(int hotkeyStartRecordingKeyCode READ hotkeyStartRecordingKeyCode WRITE setHotkeyStartRecordingKeyCode
                   NOTIFY hotkeyStartRecordingKeyCodeChanged)
    Q_PROPERTY(int hotkeyStartRecordingModifiers READ hotkeyStartRecordingModifiers WRITE
                   setHotkeyStartRecordingModifiers NOTIFY hotkeyStartRecordingModifiersChanged)
    Q_PROPERTY(int hotkeyCaptureVaultKeyCode READ hotkeyCaptureVaultKeyCode WRITE setHotkeyCaptureVaultKeyCode NOTIFY
                   hotkeyCaptureVaultKeyCodeChanged)
    Q_PROPERTY(int hotkeyCaptureVaultModifiers READ hotkeyCaptureVaultModifiers WRITE setHotkeyCaptureVaultModifiers
                   NOTIFY hotkeyCaptureVaultModifiersChanged)
    Q_PROPERTY(int hotkeyStopRecordingKeyCode READ hotkeyStopRecordingKeyCode WRITE setHotkeyStopRecordingKeyCode NOTIFY
                   hotkeyStopRecordingKeyCodeChanged)
    Q_PROPERTY(int hotkeyStopRecordingModifiers READ hotkeyStopRecordingModifiers WRITE setHotkeyStopRecordingModifiers
                   NOTIFY hotkeyStopRecordingModifiersChanged)
    Q_PROPERTY(QString licenseKey READ licenseKey WRITE setLicenseKey NOTIFY licenseKeyChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY licenseKeyChanged)
    Q_PROPERTY(bool isConnectingAccount READ isConnectingAccount WRITE setIsConnectingAccount NOTIFY
                   isConnectingAccountChanged)

public:
    static constexpr const char *kLicenseKeyAccount = LicenseKeyStore::kAccount;

    // `settingsFile` is the INI file; `secrets` may be null (no key storage,
    // as in tests that do not need it). `autostartDir` receives the
    // launch-at-login entry.
    SettingsModel(const QString &settingsFile, SecretStore *secrets, const QString &autostartDir,
                  QObject *parent = nullptr);
    ~SettingsModel() override;

    // The underlying store, for the few keys of other parts of the
    // application ("editor.toolStyles", "vaultViewMode", …).
    QSettings &store() { return *m_store; }

    QString recordingPath() const;
    void setRecordingPath(const QString &value);
    QString defaultResolution() const;
    void setDefaultResolution(const QString &value);
    int defaultFps() const;
    void setDefaultFps(int value);
    bool launchAtStartup() const;
    void setLaunchAtStartup(bool value);
    ClickAnimationType clickAnimation() const;
    void setClickAnimation(ClickAnimationType value);
    PostRecordingAction postRecordingAction() const;
    void setPostRecordingAction(PostRecordingAction value);
    PostCaptureAction postCaptureAction() const;
    void setPostCaptureAction(PostCaptureAction value);
    bool autoDND() const;
    void setAutoDND(bool value);
    bool textRecognition() const;
    void setTextRecognition(bool value);
    ScrollCaptureMode scrollCaptureMode() const;
    void setScrollCaptureMode(ScrollCaptureMode value);
    bool showCursorInRecording() const;
    void setShowCursorInRecording(bool value);
    int recordingCountdown() const;
    void setRecordingCountdown(int value);
    bool notificationSoundsEnabled() const;
    void setNotificationSoundsEnabled(bool value);
    bool autoCopyScreenshots() const;
    void setAutoCopyScreenshots(bool value);
    bool autoSaveScreenshots() const;
    void setAutoSaveScreenshots(bool value);
    int quickAccessAutoDismissSeconds() const;
    void setQuickAccessAutoDismissSeconds(int value);
    ScreenCorner hudCorner() const;
    void setHudCorner(ScreenCorner value);
    int historyRetentionDays() const;
    void setHistoryRetentionDays(int value);
    int historyMaxItems() const;
    void setHistoryMaxItems(int value);
    QString defaultAnnotationToolRaw() const;
    void setDefaultAnnotationToolRaw(const QString &value);
    QString defaultAnnotationColorHex() const;
    void setDefaultAnnotationColorHex(const QString &value);
    double defaultAnnotationStrokeWidth() const;
    void setDefaultAnnotationStrokeWidth(double value);
    int hotkeyFullSnipKeyCode() const;
    void setHotkeyFullSnipKeyCode(int value);
    int hotkeyFullSnipModifiers() const;
    void setHotkeyFullSnipModifiers(int value);
    int hotkeyAreaSnipKeyCode() const;
    void setHotkeyAreaSnipKeyCode(int value);
    int hotkeyAreaSnipModifiers() const;
    void setHotkeyAreaSnipModifiers(int value);
    int hotkeyScrollSnipKeyCode() const;
    void setHotkeyScrollSnipKeyCode(int value);
    int hotkeyScrollSnipModifiers() const;
    void setHotkeyScrollSnipModifiers(int value);
    int hotkeyStartRecordingKeyCode() const;
    void setHotkeyStartRecordingKeyCode(int value);
    int hotkeyStartRecordingModifiers() const;
    void setHotkeyStartRecordingModifiers(int value);
    int hotkeyCaptureVaultKeyCode() const;
    void setHotkeyCaptureVaultKeyCode(int value);
    int hotkeyCaptureVaultModifiers() const;
    void setHotkeyCaptureVaultModifiers(int value);
    int hotkeyStopRecordingKeyCode() const;
    void setHotkeyStopRecordingKeyCode(int value);
    int hotkeyStopRecordingModifiers() const;
    void setHotkeyStopRecordingModifiers(int value);

    // The key is read from the secret store the first time it is asked for
    // (or soon after readLicenseKeySoon()), so no caller ever sees a stored
    // key as missing and an application that never needs it never loads the
    // secret service's client.
    QString licenseKey() const;
    // Reads the key after the next turns of the event loop, unless read.
    void readLicenseKeySoon();
    void setLicenseKey(const QString &value);
    // Calls `then` with the key once it has been read (at once when it
    // has); nothing when `context` is gone.
    void whenLicenseKeyLoaded(QObject *context, std::function<void(const QString &)> then);
    bool isSignedIn() const;
    // Whether signed in, where the key has been read; nothing while it has
    // not (the read is then asked for, and licenseKeyLoaded() follows it).
    // For views that must not wait on the secret service.
    std::optional<bool> isSignedInWithoutWaiting();
    bool isConnectingAccount() const { return m_isConnectingAccount; }
    void setIsConnectingAccount(bool value);

    // Brings the login entry in line with `launchAtStartup`. On failure the
    // switch is set back to the real state and launchAtStartupFailed() tells why.
    void toggleLaunchAtStartup();
    // True when the login entry exists.
    bool isRegisteredForLaunchAtStartup() const;
    QString autostartFilePath() const;

    // XDG_VIDEOS_DIR/Quibra, created when missing.
    QString defaultSaveDirectory() const;
    // `recordingPath` when it names an existing folder, else the default
    // folder (created when missing). A regular file there is never used.
    QString getSaveDirectory() const;

Q_SIGNALS:
    void recordingPathChanged();
    void defaultResolutionChanged();
    void defaultFpsChanged();
    void launchAtStartupChanged();
    void clickAnimationChanged();
    void postRecordingActionChanged();
    void postCaptureActionChanged();
    void autoDNDChanged();
    void textRecognitionChanged();
    void scrollCaptureModeChanged();
    void showCursorInRecordingChanged();
    void recordingCountdownChanged();
    void notificationSoundsEnabledChanged();
    void autoCopyScreenshotsChanged();
    void autoSaveScreenshotsChanged();
    void quickAccessAutoDismissSecondsChanged();
    void hudCornerChanged();
    void historyRetentionDaysChanged();
    void historyMaxItemsChanged();
    void defaultAnnotationToolRawChanged();
    void defaultAnnotationColorHexChanged();
    void defaultAnnotationStrokeWidthChanged();
    void hotkeyFullSnipKeyCodeChanged();
    void hotkeyFullSnipModifiersChanged();
    void hotkeyAreaSnipKeyCodeChanged();
    void hotkeyAreaSnipModifiersChanged();
    void hotkeyScrollSnipKeyCodeChanged();
    void hotkeyScrollSnipModifiersChanged();
    void hotkeyStartRecordingKeyCodeChanged();
    void hotkeyStartRecordingModifiersChanged();
    void hotkeyCaptureVaultKeyCodeChanged();
    void hotkeyCaptureVaultModifiersChanged();
    void hotkeyStopRecordingKeyCodeChanged();
    void hotkeyStopRecordingModifiersChanged();
    void licenseKeyChanged();
    void isConnectingAccountChanged();
    // The user must learn of these; the shell shows them as notices.
    void launchAtStartupFailed(const QString &message);
    void licenseKeySaveFailed(const QString &message);
    // A new key value for the metadata sync queue (emitted on every real
    // change; the key read at start comes through whenLicenseKeyLoaded()).
    void licenseKeyForSync(const QString &key);
    // The stored key has been read (on first need).
    void licenseKeyLoaded(const QString &key);

private:
    void licenseKeyDidChange(const QString &oldValue);
    // Takes the key from the loader, reading it now when needed. Const as
    // licenseKey() is.
    void adoptLoadedLicenseKey() const;
    void announceLoadedLicenseKey();

    std::unique_ptr<QSettings> m_store;
    // Writes the store's file behind the main thread; goes before the store,
    // which then writes what is still pending.
    std::unique_ptr<SettingsWriteBehind> m_writes;
    TypedSettings m_values;
    mutable LicenseKeyStore m_keyStore;
    LaunchAtStartupEntry m_autostart;
    std::unique_ptr<LicenseKeyStoreLoader> m_keyLoader;
    mutable QString m_licenseKey;
    mutable bool m_licenseKeyAdopted = false;
    bool m_licenseKeyAnnounced = false;
    bool m_isConnectingAccount = false;
};
