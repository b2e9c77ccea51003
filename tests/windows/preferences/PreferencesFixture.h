/*
 * Gives preferences tests a PreferencesServices whose hooks write to plain lists and answer from
 * preset values, so no dialog, browser or file manager opens. A test sets the answers and grants
 * first, runs the code under test with `services`, then reads what was recorded. Grants come from
 * a fake probe that the permissions manager shares with the test, and a separate fake backend can
 * play the Do Not Disturb switch.
 */
#pragma once

#include "capture/vault/VaultTestSupport.h"
#include "core/AppEvents.h"
#include "core/DNDManager.h"
#include "core/PermissionProbe.h"
#include "core/PermissionsManager.h"
#include "platform/desktop/DndBackend.h"
#include "windows/preferences/PreferencesServices.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

// Grants as a test sets them.
class FakePermissionProbe : public PermissionProbe {
public:
    QMap<Permission, bool> granted;
    QMap<Permission, QString> causes;  // why a check fails
    // A permission the test never set counts as not granted, with an empty cause. A cause that was
    // set is returned even when the permission is granted.
    Outcome check(Permission permission) override {
        return {granted.value(permission, false), causes.value(permission)};
    }
};

// A desktop's Do Not Disturb switch as a test sets it up; `checks` counts
// availability calls (made on the manager's queue).
class FakeDndBackend : public DndBackend {
public:
    explicit FakeDndBackend(DndAvailability availability, QString name = QStringLiteral("gnome"))
        : m_availability(std::move(availability)), m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    bool persistsAfterExit() const override { return false; }
    DndAvailability availability() override {
        ++checks;
        return m_availability;
    }
    // The state is fixed: turnOn() and turnOff() report success but do not change what is returned
    // here.
    DndState currentState() override { return {true, false, {}}; }
    DndResult turnOn() override { return {true, {}}; }
    DndResult turnOff() override { return {true, {}}; }
    // Atomic because the manager's queue writes it while the test's thread reads it.
    std::atomic<int> checks{0};

private:
    DndAvailability m_availability;
    QString m_name;
};

// The preferences window's services over a private vault, settings and
// events, with the desktop hooks recorded instead of run.
struct PreferencesFixture {
    VaultFixture vault;
    AppEvents events;
    // Shared with the manager below, so a test can change grants after the manager was built. It
    // must stay declared before it.
    std::shared_ptr<FakePermissionProbe> probe = std::make_shared<FakePermissionProbe>();
    PermissionsManager permissions{probe};
    QList<QUrl> openedUrls;
    QStringList shownFolders;
    QStringList chooserStarts;
    std::optional<QString> chooserAnswer;
    QList<int> relocationQuestions;
    std::optional<PreferencesServices::RelocateMode> relocationAnswer;
    QList<QPair<QString, QString>> notices;
    std::optional<QString> namingReason;
    // Built from the vault's settings and the events, so both must be declared above it.
    PreferencesServices services{*vault.settings, events};

    // The hooks capture `this`, so a fixture must stay where it was built; a copy's hooks would
    // still write to the original.
    PreferencesFixture() {
        services.permissions = &permissions;
        services.vault = [this] { return vault.vault.get(); };
        services.accountPages = AccountPages::fromBaseURL(QStringLiteral("https://quibra.test"));
        services.namingUnavailableReason = [this] { return namingReason; };
        services.openUrl = [this](const QUrl &url) { openedUrls << url; };
        services.showInFolder = [this](const QString &folder) { shownFolders << folder; };
        // The answer is passed on before the call returns, so chooserAnswer must be set
        // beforehand. Left unset, it passes on nullopt.
        services.chooseFolder = [this](QWidget *, const QString &start, auto done) {
            chooserStarts << start;
            done(chooserAnswer);
        };
        services.askRelocation = [this](QWidget *, int count, auto done) {
            relocationQuestions << count;
            done(relocationAnswer);
        };
        services.notify = [this](const QString &title, const QString &body) { notices.append({title, body}); };
    }

    SettingsModel &settings() { return *vault.settings; }
    QString folder(const QString &name) {
        const QString path = vault.dir.path() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
};
