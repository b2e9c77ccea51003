#pragma once

#include "core/PermissionProbe.h"
#include "core/PermissionsManager.h"
#include "core/SettingsModel.h"
#include "windows/onboarding/OnboardingView.h"

#include <QList>
#include <QMap>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// Grants and the causes of missing ones, as a test sets them.
class FakePermissionProbe : public PermissionProbe {
public:
    QMap<Permission, bool> granted;
    QMap<Permission, QString> causes;
    Outcome check(Permission permission) override {
        const bool ok = granted.value(permission, false);
        return {ok, ok ? QString() : causes.value(permission, QStringLiteral("not found"))};
    }
};

// A first-run guide over private settings and a fake probe; the relaunch
// and the browser are recorded instead of run.
struct OnboardingFixture {
    QTemporaryDir dir;
    std::shared_ptr<FakePermissionProbe> probe = std::make_shared<FakePermissionProbe>();
    PermissionsManager permissions{probe};
    SettingsModel settings{dir.path() + "/q.conf", nullptr, dir.path() + "/autostart"};
    QList<QUrl> openedUrls;
    int relaunchStarts = 0;
    int quits = 0;
    int doneCalls = 0;
    std::unique_ptr<OnboardingView> view;

    explicit OnboardingFixture(const QString &serviceBase = QStringLiteral("https://quibra.test")) {
        permissions.setRelaunchHooks(
            [this] {
                ++relaunchStarts;
                return true;
            },
            [this] { ++quits; });
        OnboardingServices services{permissions, settings, AccountPages::fromBaseURL(serviceBase),
                                    [this](const QUrl &url) { openedUrls << url; }};
        view = std::make_unique<OnboardingView>(services, [this] { ++doneCalls; });
    }

    void grant(std::initializer_list<Permission> list) {
        for (Permission p : allPermissions()) probe->granted[p] = false;
        for (Permission p : list) probe->granted[p] = true;
        permissions.refresh();
    }

    // Shows the view and waits until it is on screen.
    bool show() {
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
    bool settle() {
        return QTest::qWaitFor([this] { return !view->isSliding(); }, 3000);
    }
};
