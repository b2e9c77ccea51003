#include "core/SettingsModel.h"

#include "core/LicenseKeyStoreLoader.h"

#include "support/AppLog.h"
#include "support/AppPaths.h"
#include "support/SettingsFileGuard.h"
#include "support/SharedInstance.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {
// A settings file QSettings can't read safely is set aside first (see
// SettingsFileGuard); the settings then start from what is left.
std::unique_ptr<QSettings> openStore(const QString &settingsFile) {
    const SettingsFileGuard::Outcome guarded =
        SettingsFileGuard::prepare(settingsFile, AppPaths::kSettingsFileMaxBytes);
    if (!guarded.setAsideAs.isEmpty()) {
        logg(LogArea::app,
             "settings file set aside as " + QFileInfo(guarded.setAsideAs).fileName() + " — " + guarded.reason);
    }
    return std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
}
}  // namespace

SettingsModel::SettingsModel(const QString &settingsFile, SecretStore *secrets, const QString &autostartDir,
                             QObject *parent)
    : QObject(parent),
      m_store(openStore(settingsFile)),
      m_writes(std::make_unique<SettingsWriteBehind>(*m_store)),
      m_values(*m_store),
      m_keyStore(secrets, *m_store),
      m_autostart(autostartDir) {
    AppPaths::ensurePrivateDir(QFileInfo(settingsFile).absolutePath());
    if (!secrets) {
        adoptLoadedLicenseKey();
        announceLoadedLicenseKey();
        return;
    }
    // The secret service's client is loaded with the first read: the key is
    // read when something first needs it (an upload, the account's views,
    // waiting sync jobs), not at start.
    m_keyLoader = std::make_unique<LicenseKeyStoreLoader>(m_keyStore);
    connect(m_keyLoader.get(), &LicenseKeyStoreLoader::finished, this, [this] { announceLoadedLicenseKey(); });
}

SettingsModel::~SettingsModel() {
    forgetShared(this);
}

// --- account key ---

QString SettingsModel::licenseKey() const {
    adoptLoadedLicenseKey();
    return m_licenseKey;
}

void SettingsModel::adoptLoadedLicenseKey() const {
    if (m_licenseKeyAdopted) return;
    m_licenseKeyAdopted = true;
    m_licenseKey = m_keyStore.adopt(m_keyLoader ? m_keyLoader->wait() : std::nullopt);
    logg(LogArea::app,
         QStringLiteral("license key ") +
             (m_licenseKey.isEmpty() ? QStringLiteral("absent") : QStringLiteral("present (SecretStore)")));
    // Read on a caller's demand: the observers waiting for the read hear of
    // it once the caller is through.
    if (!m_licenseKeyAnnounced) {
        QMetaObject::invokeMethod(
            const_cast<SettingsModel *>(this),
            [this] { const_cast<SettingsModel *>(this)->announceLoadedLicenseKey(); }, Qt::QueuedConnection);
    }
}

void SettingsModel::readLicenseKeySoon() {
    if (m_keyLoader && !m_licenseKeyAdopted) m_keyLoader->readSoon();
}

// Observers that read the key before the read was through saw it already;
// the others learn of it here.
void SettingsModel::announceLoadedLicenseKey() {
    if (m_licenseKeyAnnounced) return;
    adoptLoadedLicenseKey();
    m_licenseKeyAnnounced = true;
    if (!m_licenseKey.isEmpty()) Q_EMIT licenseKeyChanged();
    Q_EMIT licenseKeyLoaded(m_licenseKey);
}

void SettingsModel::whenLicenseKeyLoaded(QObject *context, std::function<void(const QString &)> then) {
    if (m_licenseKeyAnnounced) {
        then(m_licenseKey);
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once =
        connect(this, &SettingsModel::licenseKeyLoaded, context, [once, then = std::move(then)](const QString &key) {
            QObject::disconnect(*once);
            then(key);
        });
}

void SettingsModel::setLicenseKey(const QString &value) {
    adoptLoadedLicenseKey();
    const QString old = m_licenseKey;
    m_licenseKey = value;
    licenseKeyDidChange(old);
}

bool SettingsModel::isSignedIn() const {
    return !licenseKey().trimmed().isEmpty();
}

std::optional<bool> SettingsModel::isSignedInWithoutWaiting() {
    if (m_keyLoader && !m_licenseKeyAdopted && !m_keyLoader->hasAnswered()) {
        m_keyLoader->readSoon();
        return std::nullopt;
    }
    return isSignedIn();
}

void SettingsModel::setIsConnectingAccount(bool value) {
    if (m_isConnectingAccount == value) return;
    m_isConnectingAccount = value;
    Q_EMIT isConnectingAccountChanged();
}

void SettingsModel::licenseKeyDidChange(const QString &oldValue) {
    if (m_licenseKey == oldValue) return;
    if (!m_keyStore.save(m_licenseKey)) {
        // Keep the key for this session, but never store it in the clear:
        // the user must know they will be signed out at the next start.
        Q_EMIT licenseKeySaveFailed(
            QStringLiteral("Quibra couldn't save your account key in your keyring, so you'll be signed out when Quibra "
                           "restarts. Check that your desktop's keyring is unlocked, then sign in again."));
    }
    Q_EMIT licenseKeyChanged();
    Q_EMIT licenseKeyForSync(m_licenseKey);
}

// --- launch at login ---

QString SettingsModel::autostartFilePath() const {
    return m_autostart.filePath();
}

bool SettingsModel::isRegisteredForLaunchAtStartup() const {
    return m_autostart.isRegistered();
}

void SettingsModel::toggleLaunchAtStartup() {
    const bool wanted = launchAtStartup();
    const int error = m_autostart.apply(wanted);
    if (error == 0) return;

    logg(LogArea::app, "launch-at-startup update failed — " + safeLogDescription(QStringLiteral("errno"), error));
    // Show the switch as things really are, and say why it moved back.
    setLaunchAtStartup(isRegisteredForLaunchAtStartup());
    Q_EMIT launchAtStartupFailed(
        wanted ? QStringLiteral("Quibra couldn't add itself to the programs that start when you log in (%1).")
                     .arg(QString::fromLocal8Bit(strerror(error)))
               : QStringLiteral("Quibra couldn't remove itself from the programs that start when you log in (%1).")
                     .arg(QString::fromLocal8Bit(strerror(error))));
}

// --- save folder ---

QString SettingsModel::defaultSaveDirectory() const {
    const QString dir = AppPaths::moviesDir() + "/Quibra";
    if (!QFileInfo::exists(dir)) QDir().mkpath(dir);
    return dir;
}

QString SettingsModel::getSaveDirectory() const {
    const QString path = recordingPath();
    if (!path.isEmpty() && QFileInfo(path).isDir()) return path;
    return defaultSaveDirectory();
}
