#include "app/Application.h"

#include "app/AppDelegate.h"
#include "app/CoreServices.h"
#include "app/EditorAssembly.h"
#include "app/PendingStartupServices.h"
#include "app/RecordingAssembly.h"
#include "app/ScrollSnipAssembly.h"
#include "app/CaptureCommands.h"
#include "app/ShellAssembly.h"
#include "app/ShellWindow.h"
#include "app/SingleInstance.h"
#include "app/StillCaptureAssembly.h"
#include "app/UploadServices.h"
#include "app/VideoUploadProgressSource.h"
#include "app/WindowContentsAssembly.h"
#include "app/WindowCoordinator.h"
#include "capture/ScreenshotManager.h"
#include "capture/CaptureSource.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "cloud/CloudManager.h"
#include "cloud/MetadataSyncManager.h"
#include "core/NotificationManager.h"
#include "core/SettingsModel.h"
#include "core/UpdateManager.h"
#include "editor/window/EditorSession.h"
#include "platform/ScreenGrabber.h"
#include "platform/desktop/TerminationSignalWatcher.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/portal/PortalRequest.h"
#include "recording/session/LeftoverTakeRecovery.h"
#include "recording/session/RecorderManager.h"
#include "support/ImageFormatPlugins.h"
#include "support/AppLog.h"
#include "support/MainThreadWatchdog.h"
#include "support/StallLogFile.h"
#include "support/IdleMemoryTrim.h"
#include "support/LargeBlockAllocation.h"
#include "support/SerialQueue.h"
#include "ui/FontDatabaseWarmUp.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

namespace {

// Ends every event loop once `saving` answers false, or 30 s after `since`.
void exitOnceSaved(QCoreApplication *app, const std::function<bool()> &saving, const QElapsedTimer &since) {
    if (saving() && since.elapsed() < 30'000) {
        QTimer::singleShot(100, app, [app, saving, since] { exitOnceSaved(app, saving, since); });
        return;
    }
    QCoreApplication::exit(0);
}

// Quits (closing the windows as the menu's quit does) once no full snip is
// in flight, or after 10 s: a grab that never answers doesn't hold the end.
void quitOnceSnipped(const std::function<bool()> &snipping, const QElapsedTimer &since) {
    if (snipping() && since.elapsed() < 10'000) {
        QTimer::singleShot(50, qApp, [snipping, since] { quitOnceSnipped(snipping, since); });
        return;
    }
    QApplication::quit();
}

}  // namespace

Application::Application(int &argc, char **argv) : m_app(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Quibra"));
    QApplication::setOrganizationName(QStringLiteral("Quibra"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.dervan.quibra"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Libraries' debug chatter is not for users (Qt Multimedia's FFmpeg
    // backend prints its codec listing at every start); the application
    // writes its own log. QT_LOGGING_RULES still turns it back on.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

// Members go in reverse order of declaration: the shell first, then the
// subsystems, then the services. Each service's destructor withdraws it as
// its type's shared instance.
Application::~Application() {
    // The editor window's content refers to the editor's services, which go
    // before the application object that would delete the window.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<ShellWindow *>(widget);
        if (window && window->identifier() == QLatin1String("editor")) delete window;
    }
}

int Application::run() {
    m_commandLine = parseCommandLine(QApplication::arguments().mid(1));
    if (m_commandLine.mode == CommandLine::Mode::invalid) {
        std::fprintf(stderr, "quibra: %s\n", qPrintable(m_commandLine.error));
        return 2;
    }

    // One instance per user: a launch that raced the check in main() still
    // hands its request over and ends here.
    m_instance = std::make_unique<SingleInstance>();
    QString instanceError;
    switch (m_instance->start(m_commandLine.request, &instanceError)) {
        case SingleInstance::Role::forwarded:
            return 0;
        case SingleInstance::Role::failed:
            std::fprintf(stderr, "quibra: cannot reach or become the running instance (%s)\n",
                         qPrintable(instanceError));
            return 1;
        case SingleInstance::Role::primary:
            break;
    }

    // Scroll Snips can be far taller than Qt's default image size limit.
    QImageReader::setAllocationLimit(2048);
    // Frames and pictures freed after a take or a snip go back to the
    // system instead of staying in the threads' heaps.
    LargeBlockAllocation::keepLargeBlocksMapped();
    // Qt's pool threads end after the same short quiet spell as our queues'
    // workers: an idle app keeps only the threads of Qt's display and bus
    // connections and GLib's.
    QThreadPool::globalInstance()->setExpiryTimeout(int(SerialQueue::kIdleEnd.count()));
    m_memoryTrim = std::make_unique<IdleMemoryTrim>();
    // Debug builds log every stretch over 250 ms in which the main thread
    // kept the windows from answering, with where it was stuck (also into
    // $QUIBRA_STALL_LOG when set, which test runs read).
    if (MainThreadWatchdog::enabledHere()) {
        m_watchdog = std::make_unique<MainThreadWatchdog>(
            [heading = QStringLiteral("quibra %1").arg(QCoreApplication::applicationPid()),
             file = StallLogFile::pathFromEnvironment()](const MainThreadWatchdog::Stall &stall) {
                logg(LogArea::app, MainThreadWatchdog::logText(stall));
                StallLogFile::append(file, heading, stall);
            },
            MainThreadWatchdog::thresholdHere());
    }

    assemble();
    wireApplicationEvents();
    prepareCaptureWhenIdle();
    AppDelegate &delegate = *m_shell->delegate;
    delegate.applicationDidFinishLaunching();
    // Start-up ran much code once: what it leaves goes back once it is quiet.
    m_memoryTrim->launchDone();

    // This launch's own link or action runs once start-up is through.
    if (m_commandLine.request.kind != InstanceRequest::Kind::reopen) {
        QMetaObject::invokeMethod(
            &delegate, [this, &delegate] { delegate.handleRequest(m_commandLine.request); }, Qt::QueuedConnection);
    }
    // For start-up measurements: quit once the first turns of the event
    // loop (the tray icon, the initial state of every subscription) are done.
    if (qEnvironmentVariableIsSet("QUIBRA_QUIT_WHEN_READY")) {
        QTimer::singleShot(0, &m_app, [] { QTimer::singleShot(0, qApp, &QApplication::quit); });
    }

    const int status = QApplication::exec();
    if (m_vault) {
        // Captures still being written when the loop ended keep their file
        // and their record; then the last index save reaches the disk.
        m_vault->finishPendingWrites();
        m_vault->flush();
    }
    return status;
}

// The subsystems in dependency order; each takes the store and the update
// service through an accessor, as they open after the first turn of the
// event loop.
void Application::assemble() {
    const auto vault = [this] { return m_vault.get(); };
    const auto updates = [this] { return m_updates.get(); };
    m_core = std::make_unique<CoreServices>(m_loader);
    m_uploads = std::make_unique<UploadServices>(*m_core, vault);
    m_still = std::make_unique<StillCaptureAssembly>(m_loader, *m_core, *m_uploads->snipUploader, vault);
    m_scroll = std::make_unique<ScrollSnipAssembly>(m_loader, *m_core);
    m_recording = std::make_unique<RecordingAssembly>(
        RecordingAssembly::Needs{m_loader, *m_core, *m_uploads->videoProgress, *m_scroll->selection, vault, [this] {
                                     if (m_shell) m_shell->windows->showTrimWindow();
                                 }});
    m_startup = startupSteps();
    m_editor = std::make_unique<EditorAssembly>(*m_core, *m_recording->recorder, *m_uploads->snipUploader,
                                                *m_still->pins, vault);
    m_shell = std::make_unique<ShellAssembly>(ShellAssembly::Needs{m_loader, *m_core, *m_uploads, *m_still, *m_scroll,
                                                                   *m_recording, *m_startup, vault, updates});
    m_windowContents = std::make_unique<WindowContentsAssembly>(
        WindowContentsAssembly::Needs{*m_core, *m_uploads, *m_recording, *m_editor, *m_shell, vault, updates});
}

std::unique_ptr<PendingStartupServices> Application::startupSteps() {
    auto startup = std::make_unique<PendingStartupServices>(
        [this] {
            m_updates = std::make_unique<UpdateManager>(m_core->settings->store());
            UpdateManager::setShared(m_updates.get());
        },
        [this] { openVault(); }, [this] { m_core->captureSource->beginTracking(); });
    startup->resumeSyncQueueHook = [this](const QString &key) { m_uploads->metadataSync->resume(key); };
    startup->syncQueueHasJobsHook = [this] { return !m_uploads->metadataSync->jobs().empty(); };
    startup->sweepOrphanedUploadBodiesHook = [] { CloudManager::sweepOrphanedUploadBodies(); };
    return startup;
}

void Application::openVault() {
    m_vault = std::make_unique<CaptureHistoryManager>(*m_core->vaultSettings, m_core->notifications.get());
    m_vault->setSharingServices(m_core->clipboard.get(), m_uploads->snipUploader);
    m_vault->setMetadataSyncHook([this](const CaptureHistoryRecord &record) {
        m_uploads->metadataSync->enqueueRecord(record, m_core->settings->licenseKey());
    });
    CaptureHistoryManager::setShared(m_vault.get());
    // A take saved, its text recognised, a trim or an edit stored.
    QObject::connect(m_vault.get(), &CaptureHistoryManager::recordsChanged, m_memoryTrim.get(),
                     &IdleMemoryTrim::workDone);
    // Takes recovered at launch join the vault like finished ones.
    if (m_recording->recovery) {
        RecorderManager *session = m_recording->session;
        m_recording->recovery->whenDone(
            m_vault.get(), [session](const QList<PendingRecording> &takes) { session->adoptRecoveredTakes(takes); });
    }
}

// A moment after the tray icon is up, the first area selection's one-time
// work is done ahead of it, on the main thread where windows are made, and
// out of the way of start-up (see ScreenshotManager::prepareSelection).
void Application::prepareCaptureWhenIdle() {
    constexpr int kAfterStartMs = 500;
    // The selection's size label loads fonts: the font database is filled
    // on a worker first (from now on), not by the label on this thread.
    FontDatabaseWarmUp::start();
    // The vault's thumbnails and probes read image files on workers from
    // the first seconds on: Qt's image format plugins are loaded ahead of
    // them, once, with thread starts kept out of the load's way.
    ImageFormatPlugins::loadInBackground();
    QTimer::singleShot(kAfterStartMs, &m_app, [this] {
        FontDatabaseWarmUp::whenReady(&m_app, [this] { m_still->screenshots->prepareSelection(); });
    });
}

// Requests from later launches, the application becoming active, and the
// end of the session.
void Application::wireApplicationEvents() {
    AppDelegate *delegate = m_shell->delegate.get();
    QObject::connect(m_instance.get(), &SingleInstance::requestReceived, delegate, &AppDelegate::handleRequest);
    QObject::connect(&m_app, &QGuiApplication::applicationStateChanged, delegate,
                     [delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate->applicationDidBecomeActive();
                     });

    // Logging out, `systemctl --user stop` or `kill` ends the app through the
    // same quit as the menu, but nobody is there to answer a prompt: the
    // editor stores its unsaved edits with the capture first and closes
    // without asking, and should any other window still ask, the app ends
    // regardless a moment later.
    m_signals = std::make_unique<TerminationSignalWatcher>();
    QObject::connect(m_signals.get(), &TerminationSignalWatcher::terminationRequested, &m_app, [this](int signal) {
        logg(LogArea::app, "termination signal " + QString::number(signal) + QStringLiteral(" \u2014 quitting"));
        m_editor->session->endForTermination();
        // A take being saved is waited for (as long as the recorder itself
        // waits at quit): exiting every event loop would cut its file short.
        QElapsedTimer since;
        since.start();
        RecorderManager *session = m_recording->session;
        const std::function<bool()> saving = [session] {
            return session->isRecording() || session->isStartingRecording() || session->isStoppingRecording();
        };
        // So is a full snip asked for just before (a shortcut, then the
        // session's end): its picture is taken and handed to the vault,
        // which writes it out after the loop ends.
        CaptureCommands *commands = m_shell->commands.get();
        const std::function<bool()> snipping = [commands] { return commands->fullSnipInFlight(); };
        const std::function<bool()> busy = [saving, snipping] { return saving() || snipping(); };
        QTimer::singleShot(1500, &m_app, [this, busy, since] { exitOnceSaved(&m_app, busy, since); });
        // Queued: a request the instance took in before the signal (it is
        // queued too) starts its snip first.
        QMetaObject::invokeMethod(
            &m_app, [snipping, since] { quitOnceSnipped(snipping, since); }, Qt::QueuedConnection);
    });
    // A window left is the end of work whose threads free memory into their
    // heaps (so is a capture added or changed, see openVault()): it goes
    // back once things are quiet.
    QObject::connect(&m_app, &QGuiApplication::focusWindowChanged, m_memoryTrim.get(), &IdleMemoryTrim::workDone);
    QObject::connect(&m_app, &QApplication::aboutToQuit, [] {
        logg(LogArea::app, QStringLiteral("quit"));
        // Text recognition under way would hold the quit up for as long as
        // a long Scroll Snip takes; its record is recognised again next time.
        OcrEngine::cancelAll();
        // A grab waiting on a portal that does not answer would hold the
        // quit up until the portal's deadline.
        PortalRequest::abandonAll();
        AppLog::shared().flush();
    });
}
