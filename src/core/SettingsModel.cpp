#include "core/SettingsModel.h"

#include "support/AppLog.h"
#include "core/DesktopEntry.h"
#include "core/SecretStore.h"
#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/RegularFile.h"
#include "support/SettingsFileGuard.h"
#include "support/SharedInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <unistd.h>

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
    : QObject(parent), m_store(openStore(settingsFile)), m_secrets(secrets), m_autostartDir(autostartDir) {
    AppPaths::ensurePrivateDir(QFileInfo(settingsFile).absolutePath());
    m_licenseKey = loadLicenseKey();
    licenseKeyDidChange(QString());
    logg(LogArea::app,
         QStringLiteral("license key ") +
             (m_licenseKey.isEmpty() ? QStringLiteral("absent") : QStringLiteral("present (SecretStore)")));
}

SettingsModel::~SettingsModel() {
    forgetShared(this);
}

// --- typed readers: a missing or wrongly typed value gives the fallback ---

QString SettingsModel::readString(const char *key, const QString &fallback) const {
    const QVariant v = m_store->value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString) return fallback;
    return v.toString();
}

int SettingsModel::readInt(const char *key, int fallback) const {
    const QVariant v = m_store->value(QLatin1String(key));
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok ? n : fallback;
    }
    if (v.typeId() != QMetaType::QString) return fallback;
    bool ok = false;
    const int n = v.toString().toInt(&ok);  // the INI file keeps numbers as text
    return ok ? n : fallback;
}

bool SettingsModel::readBool(const char *key, bool fallback) const {
    const QVariant v = m_store->value(QLatin1String(key));
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() != QMetaType::QString) return fallback;
    const QString text = v.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return fallback;
}

double SettingsModel::readDouble(const char *key, double fallback) const {
    const QVariant v = m_store->value(QLatin1String(key));
    bool ok = false;
    double d = fallback;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
        d = v.toDouble(&ok);
    else if (v.typeId() == QMetaType::QString)
        d = v.toString().toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

void SettingsModel::writeValue(const char *key, const QVariant &value) {
    m_store->setValue(QLatin1String(key), value);
    m_store->sync();
}

// --- account key ---

void SettingsModel::setLicenseKey(const QString &value) {
    const QString old = m_licenseKey;
    m_licenseKey = value;
    licenseKeyDidChange(old);
}

bool SettingsModel::isSignedIn() const {
    return !m_licenseKey.trimmed().isEmpty();
}

void SettingsModel::setIsConnectingAccount(bool value) {
    if (m_isConnectingAccount == value) return;
    m_isConnectingAccount = value;
    Q_EMIT isConnectingAccountChanged();
}

void SettingsModel::licenseKeyDidChange(const QString &oldValue) {
    if (m_licenseKey == oldValue) return;
    if (m_secrets) {
        if (!m_licenseKey.isEmpty()) {
            if (!m_secrets->write(m_licenseKey, kLicenseKeyAccount)) {
                // Keep the key for this session, but never store it in the clear:
                // the user must know they will be signed out at the next start.
                Q_EMIT licenseKeySaveFailed(QStringLiteral(
                    "Quibra couldn't save your account key in your keyring, so you'll be signed out when Quibra "
                    "restarts. Check that your desktop's keyring is unlocked, then sign in again."));
            }
        } else {
            m_secrets->deleteSecret(kLicenseKeyAccount);
        }
    }
    Q_EMIT licenseKeyChanged();
    Q_EMIT licenseKeyForSync(m_licenseKey);
}

QString SettingsModel::loadLicenseKey() {
    if (!m_secrets) return QString();
    if (auto stored = m_secrets->string(kLicenseKeyAccount); stored && !stored->isEmpty()) return *stored;

    const QString legacy = readString(kLicenseKeyAccount, QString());
    if (legacy.isEmpty()) return QString();
    const QString trimmed = legacy.trimmed();
    if (trimmed.isEmpty()) return QString();

    bool migrated = false;
    if (m_secrets->write(trimmed, kLicenseKeyAccount)) {
        const auto readBack = m_secrets->string(kLicenseKeyAccount);
        migrated = readBack && *readBack == trimmed;
    }
    if (migrated) {
        m_store->remove(QLatin1String(kLicenseKeyAccount));
        m_store->sync();
        logg(LogArea::app, QStringLiteral("license key migrated from the settings file to the keyring"));
    } else {
        logg(LogArea::app, QStringLiteral("license key migration failed — leaving it in the settings file"));
    }
    return trimmed;
}

// --- launch at login ---

QString SettingsModel::autostartFilePath() const {
    return m_autostartDir + "/com.dervan.quibra.desktop";
}

bool SettingsModel::isRegisteredForLaunchAtStartup() const {
    return QFileInfo(autostartFilePath()).isFile();
}

void SettingsModel::toggleLaunchAtStartup() {
    const bool wanted = launchAtStartup();
    int error = 0;
    if (wanted) {
        const auto program = DesktopEntry::execArgument(QCoreApplication::applicationFilePath());
        const QString entry = QStringLiteral(
                                  "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quibra\n"
                                  "Comment=Screenshots, Scroll Snips and screen recordings\n"
                                  "Exec=%1\n"
                                  "Icon=com.dervan.quibra\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                                  .arg(program.value_or(QString()));
        QDir().mkpath(m_autostartDir);
        const auto result = program ? AtomicFile::write(autostartFilePath(), entry.toUtf8(), 0644)
                                    : AtomicFile::Result{false, EINVAL, QString()};
        if (result.ok)
            logg(LogArea::app, QStringLiteral("registered for launch at startup"));
        else
            error = result.errorCode;
    } else {
        const QByteArray path = QFile::encodeName(autostartFilePath());
        if (::unlink(path.constData()) == 0 || errno == ENOENT) {
            logg(LogArea::app, QStringLiteral("unregistered from launch at startup"));
        } else {
            error = errno;
        }
    }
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
