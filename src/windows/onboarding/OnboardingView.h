#pragma once

#include "core/Permission.h"
#include "windows/onboarding/OnboardingStep.h"
#include "windows/preferences/AccountPages.h"

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AccountPage;
class CapturePage;
class DonePage;
class PermissionsManager;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class SettingsModel;
class StepDots;
class WelcomePage;

// What the first-run guide works with, handed in by the shell.
struct OnboardingServices {
    PermissionsManager &permissions;
    SettingsModel &settings;
    // The service's sign-in and registration pages (none without a service).
    AccountPages accountPages;
    // Opens a web page in the browser; the desktop's default when empty.
    std::function<void(const QUrl &)> openUrl;
};

// The first-run guide: welcome, the capture grants, the account and a
// closing summary, one step at a time with a navigation bar below. Moving
// on is never blocked; the last step says what is still missing. The pages
// follow the grants and the sign-in as they change. The content area scrolls
// when a page is taller than it (a guide picture open on the capture step),
// and never reaches over the navigation bar.
//
// The window is kept after it closes; each close starts the guide over at
// the welcome step, with no guide open.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 420;

    OnboardingView(OnboardingServices services, std::function<void()> onDone, QWidget *parent = nullptr);
    ~OnboardingView() override;

    OnboardingStep step() const { return m_step; }
    // The direction of the last step change.
    bool movedForward() const { return m_forward; }
    std::optional<Permission> expandedGuide() const { return m_expandedGuide; }

    // One step forward or back; nothing at the ends.
    void move(bool forward);
    // The forward button: the next step, or `onDone` on the last one.
    void goForward();
    // Opens a row's guide, closing any other; closes it when it is open.
    void toggleGuide(Permission permission);
    // The in-app guide for a grant: the capture step with that row's guide open.
    void showGuide(Permission permission);
    // Back to the welcome step with no guide open.
    void reset();

    bool isSliding() const;

    QScrollArea *contentArea() const { return m_scroll; }
    QWidget *divider() const { return m_divider; }
    QWidget *navigationBar() const { return m_navBar; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *forwardButton() const { return m_forwardButton; }
    StepDots *stepDots() const { return m_dots; }
    CapturePage *capturePage() const { return m_capture; }
    AccountPage *accountPage() const { return m_account; }
    DonePage *donePage() const { return m_done; }
    QWidget *page(OnboardingStep step) const;

Q_SIGNALS:
    void stepChanged();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildNavigationBar();
    void setStep(OnboardingStep step, bool animate);
    void slideFrom(QWidget *oldPage, bool forward);
    void finishSlide();
    void updatePages();
    void updateNavigation();

    OnboardingServices m_services;
    std::function<void()> m_onDone;
    OnboardingStep m_step = OnboardingStep::welcome;
    bool m_forward = true;
    std::optional<Permission> m_expandedGuide;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_stage = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_navBar = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forwardButton = nullptr;
    StepDots *m_dots = nullptr;
    WelcomePage *m_welcome = nullptr;
    CapturePage *m_capture = nullptr;
    AccountPage *m_account = nullptr;
    DonePage *m_done = nullptr;

    // The outgoing page's picture while the pages slide.
    class SlideOverlay;
    SlideOverlay *m_overlay = nullptr;
    QPointer<QVariantAnimation> m_slide;
};
