/*
 * Runs the first-run guide: the pages sit together in a scroll area above a fixed navigation bar,
 * and one of them is visible at a time. Every change of step goes through setStep(), which
 * refreshes the bar and then swaps the pages at once or slides them with an overlay that paints
 * two pixmaps. Signals from the permissions manager and the settings lead to updatePages(), which
 * hands the pages their current state. Closing the view resets it to the first step.
 */
#include "windows/onboarding/OnboardingView.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "core/PermissionsManager.h"
#include "core/SettingsModel.h"
#include "windows/onboarding/CapturePage.h"
#include "windows/onboarding/OnboardingPages.h"
#include "windows/onboarding/OnboardingStyle.h"
#include "windows/preferences/SettingsStyle.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

// Paints the outgoing and the incoming page while they slide: the old one
// leaves towards the leading edge moving forward (the trailing edge moving
// back) and fades out, the new one comes in from the other side and fades
// in. It covers the content area only, so the pages never slide over the
// divider or the navigation bar.
class OnboardingView::SlideOverlay : public QWidget {
public:
    using QWidget::QWidget;

    QPixmap from;
    // Top-left corner of the old page in viewport coordinates; its y can be negative when that
    // page was scrolled down.
    QPoint fromAt;
    QPixmap to;
    QPoint toAt;
    bool forward = true;
    qreal progress = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The incoming page is already showing underneath, so the background has to cover it until
        // the slide ends.
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const qreal direction = forward ? 1.0 : -1.0;
        const qreal travel = width();
        painter.setOpacity(1.0 - progress);
        // With a width of 520, moving forward at progress 0.25, the old page is 130 pixels left of
        // its place at opacity 0.75 and the new one 390 pixels right of its place at 0.25.
        painter.drawPixmap(QPointF(fromAt.x() - direction * travel * progress, fromAt.y()), from);
        painter.setOpacity(progress);
        painter.drawPixmap(QPointF(toAt.x() + direction * travel * (1.0 - progress), toAt.y()), to);
    }
};

OnboardingView::OnboardingView(OnboardingServices services, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_onDone(std::move(onDone)) {
    // The fallback opens web addresses only and drops other schemes silently. It must be set
    // before AccountPage is built, since that page receives its own copy of the function.
    if (!m_services.openUrl) {
        m_services.openUrl = [](const QUrl &url) {
            const QString scheme = url.scheme().toLower();
            if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) QDesktopServices::openUrl(url);
        };
    }
    setMinimumSize(520, 560);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The stage follows the viewport's width, so long texts wrap and only vertical scrolling is
    // needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stage = new QWidget;
    m_stage->setAutoFillBackground(false);
    auto *stage = new QVBoxLayout(m_stage);
    stage->setContentsMargins(28, 28, 28, 28);
    m_welcome = new WelcomePage;
    m_capture = new CapturePage(m_services.permissions);
    m_capture->onToggleGuide = [this](Permission permission) { toggleGuide(permission); };
    m_account = new AccountPage(m_services.accountPages, m_services.openUrl);
    m_done = new DonePage;
    for (OnboardingStep step : allOnboardingSteps()) {
        // All pages stay in the layout for good; changing step only shows and hides them.
        stage->addWidget(page(step));
        page(step)->setVisible(step == m_step);
    }
    m_scroll->setWidget(m_stage);
    root->addWidget(m_scroll, 1);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    PaintKit::setTextColor(divider, PaintKit::textColor(palette(), 0.12));
    m_divider = divider;
    root->addWidget(m_divider);
    m_navBar = buildNavigationBar();
    root->addWidget(m_navBar);

    // A child of the viewport but in no layout, so slideFrom() sets its geometry itself.
    m_overlay = new SlideOverlay(m_scroll->viewport());
    m_overlay->hide();

    PermissionsManager *permissions = &m_services.permissions;
    connect(permissions, &PermissionsManager::grantedChanged, this, &OnboardingView::updatePages);
    connect(permissions, &PermissionsManager::needsRelaunchChanged, this, &OnboardingView::updatePages);
    connect(permissions, &PermissionsManager::settingsGuideRequested, this, &OnboardingView::showGuide);
    // The navigation bar is refreshed as well, because the account step's forward title depends on
    // being signed in.
    connect(&m_services.settings, &SettingsModel::licenseKeyChanged, this, [this] {
        updatePages();
        updateNavigation();
    });
    updatePages();
    updateNavigation();
}

OnboardingView::~OnboardingView() {
    // Ends the ticks while the overlay and the members they use still exist.
    if (m_slide) m_slide->stop();
}

QWidget *OnboardingView::buildNavigationBar() {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 14, 18, 14);
    m_back = new QPushButton(QStringLiteral("Back"));
    m_back->setMinimumHeight(30);
    m_back->setMinimumWidth(80);
    connect(m_back, &QPushButton::clicked, this, [this] { move(false); });
    row->addWidget(m_back);
    row->addStretch(1);
    m_dots = new StepDots(int(allOnboardingSteps().size()));
    row->addWidget(m_dots);
    row->addStretch(1);
    m_forwardButton = new QPushButton;
    m_forwardButton->setDefault(true);
    m_forwardButton->setMinimumHeight(30);
    m_forwardButton->setMinimumWidth(120);
    OnboardingStyle::makeProminent(m_forwardButton);
    connect(m_forwardButton, &QPushButton::clicked, this, &OnboardingView::goForward);
    row->addWidget(m_forwardButton);
    // The back button keeps its place while hidden, so the dots stay centred.
    QSizePolicy keep = m_back->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keep);
    return bar;
}

// Needs the four page members to be set. Having no default case lets the compiler warn when a new
// step is not handled.
QWidget *OnboardingView::page(OnboardingStep step) const {
    switch (step) {
        case OnboardingStep::welcome:
            return m_welcome;
        case OnboardingStep::capture:
            return m_capture;
        case OnboardingStep::account:
            return m_account;
        case OnboardingStep::done:
            return m_done;
    }
    return nullptr;
}

// Hides QWidget::move(). At either end there is no neighbour and nothing changes; otherwise the
// direction is stored first, because setStep() passes it to the slide.
void OnboardingView::move(bool forward) {
    const std::optional<OnboardingStep> target = neighbourStep(m_step, forward);
    if (!target) return;
    m_forward = forward;
    setStep(*target, true);
}

// On the last step this only reports completion and leaves the step as it is; the return to the
// start happens when the view is hidden.
void OnboardingView::goForward() {
    if (m_step == OnboardingStep::done) {
        if (m_onDone) m_onDone();
        return;
    }
    move(true);
}

// At most one guide is open: toggling the open one closes it, and toggling another switches to
// that one.
void OnboardingView::toggleGuide(Permission permission) {
    m_expandedGuide = m_expandedGuide == permission ? std::nullopt : std::optional<Permission>(permission);
    updatePages();
}

// Unlike toggleGuide(), this leaves a guide that is already open as it is. The direction follows
// the order of the steps: forward from welcome (0) to capture (1), back from account (2) or done
// (3).
void OnboardingView::showGuide(Permission permission) {
    m_expandedGuide = permission;
    updatePages();
    if (m_step != OnboardingStep::capture) {
        m_forward = int(OnboardingStep::capture) > int(m_step);
        setStep(OnboardingStep::capture, isVisible());
    }
}

// The running slide is ended first so that the overlay cannot stay over the welcome page. The
// pages are updated to close any open guide.
void OnboardingView::reset() {
    finishSlide();
    m_expandedGuide.reset();
    m_forward = true;
    updatePages();
    setStep(OnboardingStep::welcome, false);
}

bool OnboardingView::isSliding() const {
    return m_slide && m_slide->state() == QAbstractAnimation::Running;
}

void OnboardingView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Closed (not minimised): the next showing starts over.
    if (!event->spontaneous()) reset();
}

// The old page has to be looked up before m_step changes, while updateNavigation() and slideFrom()
// need the new value.
void OnboardingView::setStep(OnboardingStep step, bool animate) {
    QWidget *oldPage = page(m_step);
    m_step = step;
    QWidget *newPage = page(step);
    updateNavigation();
    if (oldPage != newPage) {
        if (animate && isVisible()) {
            slideFrom(oldPage, m_forward);
        } else {
            oldPage->hide();
            newPage->show();
        }
    }
    // Done after slideFrom() has recorded where the scrolled old page was; scrolling earlier would
    // make it jump to its top as the slide begins.
    m_scroll->verticalScrollBar()->setValue(0);
    // Sent even if the step stayed the same, and while a slide may still be running.
    Q_EMIT stepChanged();
}

// Takes pictures of both pages, leaves the new one showing beneath the overlay and animates the
// pictures. An unfinished slide is ended first, so only one runs at a time.
void OnboardingView::slideFrom(QWidget *oldPage, bool forward) {
    finishSlide();
    QWidget *viewport = m_scroll->viewport();
    m_overlay->from = oldPage->grab();
    m_overlay->fromAt = oldPage->mapTo(viewport, QPoint(0, 0));
    oldPage->hide();
    QWidget *newPage = page(m_step);
    newPage->show();
    // Applies the pending layout now, so the new page has its final size and place before it is
    // grabbed.
    m_stage->layout()->activate();
    m_overlay->to = newPage->grab();
    // Its place within the stage equals its viewport position once scrolled to the top, which
    // setStep() does right after.
    m_overlay->toAt = QPoint(newPage->x(), newPage->y());
    m_overlay->forward = forward;
    m_overlay->progress = 0;
    m_overlay->setGeometry(viewport->rect());
    m_overlay->raise();
    m_overlay->show();

    auto *slide = new QVariantAnimation(this);
    slide->setDuration(kSlideMs);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    // Settles quickly without overshooting, as a well-damped spring does.
    slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide, &QVariantAnimation::valueChanged, m_overlay, [this](const QVariant &value) {
        m_overlay->progress = value.toReal();
        m_overlay->update();
    });
    connect(slide, &QVariantAnimation::finished, this, &OnboardingView::finishSlide);
    m_slide = slide;
    // The animation deletes itself when it stops, so m_slide must not be relied on beyond that
    // point.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Serves both as the normal end of a slide and as a way to cut one short; with none running it
// just hides the overlay and frees the pictures.
void OnboardingView::finishSlide() {
    if (m_slide) {
        QVariantAnimation *slide = m_slide;
        // The pointer is cleared and the link back to this view cut before stop(), so stopping
        // cannot call this function again.
        m_slide = nullptr;
        slide->disconnect(this);
        slide->stop();
    }
    m_overlay->hide();
    m_overlay->from = QPixmap();
    m_overlay->to = QPixmap();
}

// Hidden pages are updated too, so a page is already current when it is grabbed for a slide. Of
// the permissions, only screen recording counts for the closing page.
void OnboardingView::updatePages() {
    const bool signedIn = m_services.settings.isSignedIn();
    m_capture->update(m_expandedGuide);
    m_account->update(signedIn);
    m_done->update(m_services.permissions.isGranted(Permission::screenRecording), signedIn);
}

// Must run after a change of either the step or the sign-in state, since the forward title depends
// on both.
void OnboardingView::updateNavigation() {
    m_back->setVisible(m_step != OnboardingStep::welcome);
    m_dots->setCurrent(int(m_step));
    m_forwardButton->setText(forwardTitle(m_step, m_services.settings.isSignedIn()));
}
