#include "app/WindowCoordinator.h"

#include "support/AppLog.h"
#include "app/CaptureVaultWindow.h"
#include "core/PermissionsSource.h"
#include "app/ShellGeometry.h"
#include "app/ShellWindow.h"
#include "app/WindowContentFactory.h"
#include "platform/WindowSystem.h"
#include "ui/FontDatabaseWarmUp.h"
#include "ui/VisualEffectView.h"
#include "ui/WindowRoom.h"
#include "app/WindowFrameFit.h"
#include "app/WindowStepAside.h"

#include <QApplication>
#include <QCursor>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QRect visibleFrameUnderPointer() {
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

// A window's minimum size on the pointer's monitor: what fits there with
// the window manager's frame. A minimum as large as the whole free area
// pushes the window's bottom edge off the screen each time it is shown
// again, and the frame fit only runs when a window is first framed.
QSize minimumThatFits(const QSize &wanted) {
    return wanted.boundedTo(WindowRoom::forContent(visibleFrameUnderPointer().size()));
}

void setContent(QWidget *window, QWidget *content) {
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void centre(QWidget *window) {
    const QRect area = visibleFrameUnderPointer();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

QWidget *firstChild(QWidget *window) {
    QLayout *layout = window ? window->layout() : nullptr;
    return layout && layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
}

// The first widget Tab reaches in `window`, as Qt picks it when a window is
// activated without a focus widget.
QWidget *firstTabStop(QWidget &window) {
    for (QWidget *widget = window.nextInFocusChain(); widget && widget != &window; widget = widget->nextInFocusChain())
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&window) && widget->isEnabled())
            return widget;
    return nullptr;
}

}  // namespace

void WindowCoordinator::front(QWidget *window) {
    // Kept off the screen for a take: the user asked to see it.
    WindowStepAside::bringBack(window);
    const bool wasShown = window->isVisible();  // mapped before, perhaps minimised since
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // Qt's request names the application as its source, which window
    // managers may refuse, and does nothing for a minimised window; this one
    // is made on the user's behalf. A window shown just now gets the focus
    // from Qt once it is mapped.
    if (wasShown) WindowSystem::current().activate(window->winId());
    // Its title bar and edges stay on screen once the window manager has
    // framed it (frameless windows are left as they are).
    if (!wasShown) WindowFrameFit::keepOnScreen(window);
}

void WindowCoordinator::setShellMenuShown(bool shown) {
    m_shellMenuShown = shown;
    if (m_historyWindow) m_contents.setShellMenu(firstChild(m_historyWindow), shown ? m_shellMenu : nullptr);
}

WindowCoordinator::WindowCoordinator(RecorderState &recorder, PermissionsSource &permissions,
                                     WindowContentFactory &contents, QObject *parent)
    : QObject(parent), m_recorder(recorder), m_permissions(permissions), m_contents(contents) {}

WindowCoordinator::~WindowCoordinator() {
    // Windows outlive nothing of ours: their close hooks refer to this object.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<ShellWindow *>(widget)) {
            window->willClose = nullptr;
            window->shouldClose = nullptr;
        }
    }
    delete m_onboardingWindow.data();
    delete m_historyWindow.data();
}

ShellWindow *WindowCoordinator::findWindow(const QString &identifier) {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<ShellWindow *>(widget);
        if (window && !window->isReleased() && window->identifier() == identifier) return window;
    }
    return nullptr;
}

void WindowCoordinator::insertDockWindow(const QString &identifier) {
    m_dockWindowIDs.insert(identifier);
    m_regularPolicy = true;
}

void WindowCoordinator::dockWindowDidClose(const QString &identifier) {
    m_dockWindowIDs.remove(identifier);
    if (m_dockWindowIDs.isEmpty()) m_regularPolicy = false;
}

void WindowCoordinator::showEditorWindow(const QImage &image) {
    insertDockWindow(QStringLiteral("editor"));
    ShellWindow *window = findWindow(QStringLiteral("editor"));
    if (!window) {
        window = new ShellWindow(QStringLiteral("editor"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Quibra Editor"));
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
        window->resize(800, 600);
        setContent(window, m_contents.editorContent());
    }
    window->shouldClose = [this] { return m_recorder.editorShouldClose ? m_recorder.editorShouldClose() : true; };
    window->willClose = [this] {
        m_recorder.editorShouldClose = nullptr;
        m_recorder.setEditorOpen(false);
        dockWindowDidClose(QStringLiteral("editor"));
    };
    if (!image.isNull()) {
        const QSizeF size = image.deviceIndependentSize();
        const EditorWindowFit fit = fitEditorWindow(size, visibleFrameUnderPointer());
        logg(LogArea::editor, QStringLiteral("editor window %1×%2 for image %3×%4pt @%5x")
                                  .arg(fit.contentSize.width())
                                  .arg(fit.contentSize.height())
                                  .arg(size.width(), 0, 'f', 0)
                                  .arg(size.height(), 0, 'f', 0)
                                  .arg(fit.scale, 0, 'f', 2));
        window->resize(fit.contentSize);
        centre(window);
    }
    front(window);
}

void WindowCoordinator::configureCaptureHistoryWindow(ShellWindow *window) {
    insertDockWindow(QStringLiteral("history"));
    window->setMinimumSize(minimumThatFits(QSize(1040, 620)));
    window->willClose = [this] { dockWindowDidClose(QStringLiteral("history")); };
}

void WindowCoordinator::showCaptureHistoryWindow() {
    QElapsedTimer requested;
    requested.start();
    if (ShellWindow *window = findWindow(QStringLiteral("history"))) {
        configureCaptureHistoryWindow(window);
        front(window);
        return;
    }
    // Kept when closed (and hidden, not deleted): reopening brings back the
    // same window with its selection, search, filter and scroll position.
    auto *window = new CaptureVaultWindow;
    m_historyWindow = window;
    window->setWindowTitle(QStringLiteral("Capture Vault"));
    window->resize(QSize(1120, 700).boundedTo(visibleFrameUnderPointer().size()));
    configureCaptureHistoryWindow(window);
    // The window maps first, in the content's colours, and the content is
    // built while the window manager frames and maps it: the two waits
    // overlap instead of adding up. The build runs at the next turn of the
    // event loop, once the map request has gone to the X server.
    setContent(window, m_contents.captureVaultPlaceholder(window->height()));
    VisualEffectView::prepareWindow(window);
    centre(window);
    front(window);
    // Its texts wait for the font database when a worker is filling it (at
    // start), and its list for the vault's index when it is still being read:
    // the window stays answering meanwhile.
    QTimer::singleShot(0, window, [this, window, requested] {
        FontDatabaseWarmUp::whenReady(window, [this, window, requested] {
            m_contents.whenCaptureVaultReady(
                window, [this, window, requested] { fillCaptureHistoryWindow(*window, requested); });
        });
    });
}

void WindowCoordinator::fillCaptureHistoryWindow(ShellWindow &window, const QElapsedTimer &requested) {
    QWidget *placeholder = firstChild(&window);
    QWidget *content = m_contents.captureVaultContent(requested);
    delete window.layout()->replaceWidget(placeholder, content);
    delete placeholder;
    // Shown at once, so the window's first paint of it is its whole content.
    content->show();
    if (m_shellMenuShown) m_contents.setShellMenu(content, m_shellMenu);
    // The window may have been activated while it was empty: the focus goes
    // where it would have gone had the content been there.
    if (window.isActiveWindow() && !window.focusWidget())
        if (QWidget *first = firstTabStop(window)) first->setFocus(Qt::ActiveWindowFocusReason);
}

void WindowCoordinator::showTrimWindow() {
    if (!m_recorder.pendingRecording()) return;
    insertDockWindow(QStringLiteral("trim"));
    if (m_trimWindow) {
        front(m_trimWindow);
        return;
    }
    auto *window = new ShellWindow(QStringLiteral("trim"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Trim Recording"));
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->setMinimumSize(minimumThatFits(QSize(720, 640)));
    window->resize(QSize(780, 760).boundedTo(visibleFrameUnderPointer().size()));
    setContent(window, m_contents.trimContent(*m_recorder.pendingRecording()));
    window->shouldClose = [this] { return m_recorder.trimShouldClose ? m_recorder.trimShouldClose() : true; };
    window->willClose = [this] {
        m_recorder.trimShouldClose = nullptr;
        // Closing the trim window before the take was committed keeps the
        // whole recording.
        if (m_recorder.pendingRecording()) m_recorder.useFullRecording();
        dockWindowDidClose(QStringLiteral("trim"));
        m_trimWindow = nullptr;
    };
    m_trimWindow = window;
    centre(window);
    front(window);
}

void WindowCoordinator::closeTrimWindow() {
    if (m_trimWindow) m_trimWindow->closeFromApp();
}

void WindowCoordinator::showRecorderWindow() {
    if (!screenAskedPerCapture && !m_permissions.screenRecordingGranted()) {
        logg(LogArea::app, QStringLiteral("capture blocked — Screen Recording not granted"));
        m_permissions.refreshInBackground();
        showOnboardingWindow();
        return;
    }
    m_permissions.wantSoundCheck();
    m_recorder.refreshDevices();
    if (ShellWindow *window = findWindow(QStringLiteral("recorder"))) {
        front(window);
        return;
    }
    const std::optional<QRect> anchor = statusAnchor ? statusAnchor() : std::nullopt;
    QScreen *screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        logg(LogArea::app, QStringLiteral("recorder panel not shown — no screen attached"));
        return;
    }
    auto *window = new ShellWindow(QStringLiteral("recorder"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlags(
        WindowSystem::placedWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    // The panel draws its own rounded, translucent background.
    VisualEffectView::prepareWindow(window);
    window->willClose = [this] { m_recorder.setRecorderOpen(false); };
    QWidget *content = m_contents.recorderPanelContent();
    setContent(window, content);
    const QRect target = recorderPanelFrame(anchor, screen->availableGeometry(), content->sizeHint());
    window->setGeometry(target.translated(0, -8));
    window->setWindowOpacity(0);
    front(window);
    m_recorder.setRecorderOpen(true);
    // Fade in while sliding down 8 pixels into place.
    auto *fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(160);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    auto *slide = new QPropertyAnimation(window, "pos", window);
    slide->setDuration(160);
    slide->setEndValue(target.topLeft());
    slide->setEasingCurve(QEasingCurve::OutCubic);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void WindowCoordinator::showOnboardingWindow() {
    if (m_onboardingWindow) {
        front(m_onboardingWindow);
        return;
    }
    // Kept after closing, so it shows again as the user left it.
    auto *window = new ShellWindow(QStringLiteral("onboarding"));
    window->setWindowTitle(QStringLiteral("Welcome to Quibra"));
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->resize(520, 560);
    QPointer<ShellWindow> weak(window);
    setContent(window, m_contents.onboardingContent([weak] {
        if (weak) weak->close();
    }));
    m_onboardingWindow = window;
    centre(window);
    front(window);
}

void WindowCoordinator::showSimpleWindow(const QString &identifier, const QString &title, int width, int height,
                                         const std::function<QWidget *()> &content) {
    ShellWindow *window = findWindow(identifier);
    if (window) {
        front(window);
        return;
    }
    window = new ShellWindow(identifier);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(QSize(width, height).boundedTo(visibleFrameUnderPointer().size()));
    setContent(window, content());
    centre(window);
    insertDockWindow(identifier);
    window->willClose = [this, identifier] { dockWindowDidClose(identifier); };
    front(window);
}

void WindowCoordinator::showAboutWindow() {
    showSimpleWindow(QStringLiteral("about"), QStringLiteral("About Quibra"), 460, 600,
                     [this] { return m_contents.aboutContent(); });
}

void WindowCoordinator::showSettingsWindow(const QString &tab) {
    // The tab goes to the content both when the window is made and when it
    // is already open, so the named tab is always the one shown.
    if (ShellWindow *window = findWindow(QStringLiteral("settings"))) {
        if (!tab.isEmpty() && window->layout() && window->layout()->count() > 0) {
            m_contents.selectSettingsTab(window->layout()->itemAt(0)->widget(), tab);
        }
    }
    const bool existed = findWindow(QStringLiteral("settings")) != nullptr;
    showSimpleWindow(QStringLiteral("settings"), QStringLiteral("Preferences"), 620, 480,
                     [this, tab] { return m_contents.settingsContent(tab); });
    // The content fixes its own size; the window takes it and keeps it.
    ShellWindow *window = findWindow(QStringLiteral("settings"));
    if (!existed && window && window->layout()) window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool WindowCoordinator::handleReopen() {
    if (m_shellMenuShown) {
        showCaptureHistoryWindow();
        return true;
    }
    if (!m_regularPolicy) return false;
    QList<QWidget *> candidates;
    if (QWidget *active = QApplication::activeWindow()) candidates.append(active);
    candidates.append(QApplication::topLevelWidgets());
    for (QWidget *widget : candidates) {
        auto *window = qobject_cast<ShellWindow *>(widget);
        if (window && !window->isReleased() && window->isVisible() && m_dockWindowIDs.contains(window->identifier())) {
            front(window);
            return true;
        }
    }
    showCaptureHistoryWindow();
    return true;
}
