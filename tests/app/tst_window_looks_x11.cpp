// Every window of the app as a user meets it on a small laptop screen
// (1366×768) and on a scaled desktop (device scale 2), in a light and a dark
// theme: CTest runs this program on a display of each kind of its own
// (scripts/own-display). Each window is opened as the app opens it, grabbed
// to build/screens/ for a look, and checked: it fits the screen, no text is
// cut (labels, buttons, every entry of each drop-down), and its known texts
// read at 4.5:1 or better on what lies behind them.
#include "ShellFakes.h"
#include "app/CaptureWindowContents.h"
#include "app/FloatingCards.h"
#include "app/ShellWindow.h"
#include "app/WindowCoordinator.h"
#include "capture/DelayedTaskScheduler.h"
#include "capture/PinnedSnipWindow.h"
#include "cloud/UploadCenter.h"
#include "editor/inspector/EditorInspectorParts.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorToolRail.h"
#include "editor/window/EditorView.h"
#include "editor/window/EditorWindowFakes.h"
#include "editor/window/StyleBarSlot.h"
#include "editor/window/ToolRailScrollHint.h"
#include "platform/audio/AudioCaptureBackend.h"
#include "recording/overlays/RecordingBarController.h"
#include "recording/panel/RecorderControlPanel.h"
#include "recording/session/RecorderManager.h"
#include "recording/session/RecordingAreaPicker.h"
#include "recording/session/RecordingDevices.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/TakeEngine.h"
#include "recording/session/TakeLibrary.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "testing/ContrastCheck.h"
#include "testing/FfmpegFixtures.h"
#include "testing/LayoutCheck.h"
#include "testing/ThemePalettes.h"
#include "testing/X11TestSession.h"
#include "windows/onboarding/OnboardingView.h"
#include "windows/preferences/PreferencesFixture.h"
#include "windows/preferences/SettingsTab.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// "1366x768@1" or "1920x1080@2": the screen the pictures were taken on.
QString screenTag() {
    // geometry() is in device-independent pixels, so the ratio is multiplied back in: 960x540 at
    // ratio 2 reads 1920x1080@2.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    return QStringLiteral("%1x%2@%3").arg(pixels.width()).arg(pixels.height()).arg(screen->devicePixelRatio());
}

// Stands for the screenshot in the editor, the snip card and the pin. The fill is needed because a
// new QImage starts with uninitialized pixels.
QImage capture() {
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(246, 247, 250));
    return image;
}

// The recorder's outside world for its set-up panel: devices to list and
// nothing that records.
class ListedDevices : public RecordingDevices {
public:
    // One primary monitor that takes its geometry from the screen the test runs on.
    MonitorList displays() override {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return {{QStringLiteral("DP-1"), screen, true}};
    }
    QList<ClientWindow> windows() override { return {}; }
    QList<PulseSourceList::Source> microphones() override {
        return {{QStringLiteral("mic"), QStringLiteral("Built-in Audio Analog Stereo")}};
    }
    QList<VideoDeviceProbe::CaptureDevice> cameras() override {
        return {{QStringLiteral("/dev/video0"), QStringLiteral("Integrated Camera")}};
    }
};

// The completions and failure handlers are dropped without a call, so a take started on this
// engine would never hear back from it. It suits windows that are only looked at.
class IdleEngine : public TakeEngine {
public:
    void startCapture(const RecordingRequest &, RecordingEngine::StartCompletion,
                      RecordingEngine::RuntimeFailure) override {}
    void pause() override {}
    void resume() override {}
    void stopCapture(RecordingEngine::StopCompletion) override {}
    void setSourceLostHandler(RecordingEngine::SourceLost) override {}
    void primeSystemAudio() override {}
    void primeScreen(const CaptureTarget &, bool, RecordingEngine::PrimeFailure) override {}
};

// The countdown's callback is dropped too, so whatever waits for the countdown to end does not go
// on.
class NoOverlays : public RecordingOverlays {
public:
    void runCountdown(int, std::function<void()>) override {}
    void showRecordingBar() override {}
    void hideRecordingBar() override {}
    void startClickMonitoring() override {}
    void stopClickMonitoring() override {}
    void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &) override {}
    void hideWebcamBubble() override {}
};

// The completion is not called at all, not even with an empty optional, so a pick stays
// unanswered.
class NoPicker : public RecordingAreaPicker {
public:
    void pick(const QString &, std::function<void(std::optional<QRect>)>) override {}
};

class NoLibrary : public TakeLibrary {
public:
    void insert(const CaptureHistoryRecord &) override {}
    void applyTrim(const QUuid &, qint64) override {}
    void upload(const QString &, const QString &, const QString &, int, qint64) override {}
};

// A microphone that opens and stays silent: the meter shows no level.
class SilentMicrophone : public AudioCaptureBackend {
public:
    // Returning a stream rather than null makes the opening succeed. The chunk handler is
    // discarded, so no sound data arrives, and the error argument is left untouched.
    std::unique_ptr<AudioCaptureStream> open(const QString &, ChunkHandler, FailureHandler,
                                             AudioCaptureError *) override {
        return std::make_unique<AudioCaptureStream>();
    }
};

// Keeps the recorder's fakes in one member, so that App can declare them all ahead of the manager
// built from them.
struct RecorderWorld {
    ListedDevices devices;
    IdleEngine engine;
    NoOverlays overlays;
    NoPicker picker;
    NoLibrary library;
};

// The app's windows over test services: the preferences, the first-run
// guide, About, the Capture Vault, the editor, the recorder's windows and
// the floating cards.
struct App {
    // The order of these members matters: they are constructed from top to bottom, and later ones
    // are built from earlier ones (the recorder from prefs and world, windows from recorder,
    // permissions and contents). They are destroyed in reverse, so the recorder goes before its
    // engine and devices.
    PreferencesFixture prefs;
    RecorderWorld world;
    RecorderManager recorder{{prefs.settings(), prefs.vault.notifier, world.engine, world.devices, world.overlays,
                              world.picker, world.library},
                             {}};
    FakePermissions permissions;
    FakeQuickAccess quickAccess;
    EditorServicesFixture editorServices;
    FakeEditorSession editorSession;
    CaptureWindowContents contents{quickAccess, prefs.settings(), prefs.events};
    WindowCoordinator windows{recorder, permissions, contents};
    TimerTaskScheduler scheduler;
    UploadCenter uploadCenter{scheduler};
    FakeUploads uploads;
    FloatingCards cards{prefs.settings(), uploads, quickAccess, contents};
    RecordingBarController bar{{recorder, {}, {}, {}}};

    // Supplies what the windows ask for once they open: a vault, permission answers, and factories
    // for the recorder panel and the editor. Several lambdas capture this and contents is given
    // addresses of members, so an App must stay where it was built and outlive its windows.
    App() {
        prefs.vault.open();
        // All permissions but the camera's are granted, so the windows have both a granted and a
        // missing one to show, the latter with its cause.
        for (Permission p : allPermissions()) prefs.probe->granted[p] = p != Permission::camera;
        prefs.probe->causes[Permission::camera] = QStringLiteral("no video device");
        // Comes after the probe has been filled in, so that the refresh reads these answers and
        // not the earlier ones.
        prefs.permissions.refresh();
        contents.setPreferencesServices(prefs.services);
        contents.setOnboardingServices(
            OnboardingServices{prefs.permissions, prefs.settings(),
                               AccountPages::fromBaseURL(QStringLiteral("https://quibra.test")), [](const QUrl &) {}});
        contents.makeAboutServices = [] { return AboutServices{}; };
        CaptureWindowContents::VaultWindowServices vault;
        // Looks the vault up at the time of the call instead of keeping a pointer taken here.
        vault.history = [this] { return prefs.vault.vault.get(); };
        contents.setVaultWindowServices(std::move(vault));
        contents.uploads = &uploadCenter;
        contents.trimRecorder = &recorder;
        contents.makeRecorderPanel = [this]() -> QWidget * {
            return new RecorderControlPanel(RecorderControlPanel::Services{recorder,
                                                                           prefs.settings(),
                                                                           prefs.vault.notifier,
                                                                           prefs.events,
                                                                           {},
                                                                           std::make_shared<SilentMicrophone>()});
        };
        contents.makeEditor = [this]() -> QWidget * {
            // The session must be handed its image first, because the host on the next line is
            // built from editorSession.current. Each call uses a fresh id.
            editorSession.hand(capture(), QUuid::createUuid(), std::nullopt);
            return new EditorHost(editorSession.current, editorSession, editorServices.services,
                                  editorInspectorParts());
        };
    }
};

// A short take (H.264 and AAC, as the recorder writes), made once.
QString takeFile() {
    // Static, so the directory and the take in it last until the program ends: the dark row of the
    // trim window reuses the file that the light row made.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mp4"));
    if (!QFile::exists(path)) {
        FfmpegFixtures::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i", "sine=frequency=440", "-t",
             "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
            path);
    }
    return path;
}

// An empty list means no fault. The checkers share this form so that their lists can be added
// together and printed as one.
QStringList fitFaults(const QWidget *window) {
    // The native window's frame: the window manager's decoration included.
    const QRect frame = window->windowHandle() ? window->windowHandle()->frameGeometry() : window->frameGeometry();
    // The available area leaves out what desktop panels reserve. The whole frame must lie inside
    // it, so a window one pixel past an edge is already a fault.
    const QRect room = window->screen()->availableGeometry();
    if (room.contains(frame)) return {};
    // arg() fills the lowest numbered marker first, whatever its place in the text. The name and
    // the shown state are therefore %7 and %8, and come last in the chain although they are
    // printed first.
    return {QStringLiteral("window %7 (%8) %1,%2 %3x%4 does not fit the screen's %5x%6")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(room.width())
                .arg(room.height())
                .arg(window->objectName())
                .arg(window->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))};
}

// The tool rail shows every tool, or shows that it scrolls to the rest.
QStringList railFaults(const QWidget *window) {
    // A missing rail is itself a fault; otherwise a window without one would pass unnoticed.
    const auto *rail = window->findChild<EditorToolRail *>();
    if (!rail) return {QStringLiteral("no tool rail")};
    const QScrollBar *bar = rail->verticalScrollBar();
    // With no scroll range the whole rail is in view, so neither hint is called for.
    if (bar->maximum() == 0) return {};
    QStringList faults;
    // Each end is judged on its own. With a range of 0 to 50, the hint below is required at 0, the
    // hint above at 50, and both at 20.
    if (bar->value() < bar->maximum() && !rail->moreBelow()->isVisible())
        faults << QStringLiteral("tools below the rail's end, and nothing shows it");
    if (bar->value() > bar->minimum() && !rail->moreAbove()->isVisible())
        faults << QStringLiteral("tools above the rail's top, and nothing shows it");
    return faults;
}

// Deletes every top-level widget (one may own another).
void closeAll() {
    // Deleting one widget may delete others still in this list. Their QPointers then become null,
    // and deleting null does nothing, whereas plain pointers would be deleted a second time.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) windows << w;
    for (const QPointer<QWidget> &w : windows) delete w.data();
}

// With each tool, the floating style bar lies wholly over the canvas, as
// wide as its content asks (a bar wider than a small screen's canvas was
// cut through its first swatch, its rounded ends off the canvas).
QStringList styleBarFaults(const QWidget *window) {
    // Unlike the other checkers, this one acts on the window: it switches the editor through the
    // tools and lets the event loop run while it waits for each bar.
    auto *host = window->findChild<EditorHost *>();
    if (!host) return {QStringLiteral("no editor")};
    StyleBarSlot *slot = host->view()->styleBarSlot();
    QStringList faults;
    for (EditorTool tool : EditorTools::allCases()) {
        if (tool == EditorTool::select) continue;
        host->model().setTool(tool);
        // The bar is measured only once it is visible and stands at y 12. A tool whose bar does
        // not get there within 3 seconds is noted, and the loop goes on, so one run reports every
        // tool at fault.
        if (!QTest::qWaitFor([&] { return slot->isVisible() && slot->y() == 12; }, 3000)) {
            faults << QStringLiteral("%1: no style bar").arg(EditorTools::label(tool));
            continue;
        }
        // The slot's geometry is in its parent's coordinates, so it is compared with the parent's
        // own rect, which starts at 0,0. A slot at x 10 and 700 wide fails on a canvas 690 wide;
        // one squeezed below its minimum size hint fails even when it lies inside.
        const QRect room = slot->parentWidget()->rect();
        if (!room.contains(slot->geometry()) || slot->width() < slot->minimumSizeHint().width())
            faults << QStringLiteral("%1: style bar %2,%3 %4 wide (needs %5) over a canvas %6 wide")
                          .arg(EditorTools::label(tool))
                          .arg(slot->x())
                          .arg(slot->y())
                          .arg(slot->width())
                          .arg(slot->minimumSizeHint().width())
                          .arg(room.width());
    }
    // Leaves a fixed tool selected, so the picture saved after the checks shows the rectangle's
    // style bar and not that of whichever tool came last.
    host->model().setTool(EditorTool::rectangle);
    return faults;
}

}  // namespace

// Works from a table of windows. Each entry of looks() can open its window from a fresh App, lists
// the texts whose contrast is measured, and may add a check of its own. The data function crosses
// the table with both themes, and the test opens the window, repeats the checks until they pass or
// time runs out, and saves a picture. The question about unsaved edits has a test of its own,
// because a modal dialog blocks its caller and must be answered from a timer.
class TestWindowLooksX11 : public QObject {
    Q_OBJECT

    struct Look {
        // Used in both the test row's name and the picture's file name, so it has to be unique in
        // the table.
        QString name;
        // Opens the window in the given App and returns it; a null result fails the row.
        std::function<QWidget *(App &)> open;
        // Texts handed to the contrast check; the list may be empty.
        QStringList known;
        // Checks for this window alone. An entry without any leaves the function empty, so it must
        // be tested before it is called.
        std::function<QStringList(const QWidget *)> more;
    };

    // Builds the table anew on each call. Test rows refer to entries by index, so every call must
    // give the same entries in the same order.
    static QList<Look> looks() {
        QList<Look> list;
        for (SettingsTab tab : allSettingsTabs()) {
            // The lower-case form serves three ends: the row's name, the picture's name and the
            // section asked for when the window opens.
            const QString raw = settingsTabRawValue(tab).toLower();
            QStringList known{settingsTabTitle(tab), settingsTabSubtitle(tab), QStringLiteral("Save Settings")};
            // The section comes a turn after the window's first paint: a
            // text of its first card is waited for, so the section is looked at.
            if (tab == SettingsTab::general) known << QStringLiteral("PERMISSIONS");
            if (tab == SettingsTab::capture) known << QStringLiteral("AFTER CAPTURE");
            if (tab == SettingsTab::recording) known << QStringLiteral("QUALITY");
            if (tab == SettingsTab::account) known << QStringLiteral("Sign Out") << QStringLiteral("API KEY");
            list << Look{QStringLiteral("preferences-") + raw,
                         [raw, tab](App &app) -> QWidget * {
                             // Set before the window opens, so that the account section has a key
                             // to show. This tab's known texts, Sign Out and API KEY, are expected
                             // on that footing.
                             if (tab == SettingsTab::account)
                                 app.prefs.settings().setLicenseKey("qb_live_5f2c9e1d7a4b3c8e0f6a2d9b");
                             app.windows.showSettingsWindow(raw);
                             return WindowCoordinator::findWindow(QStringLiteral("settings"));
                         },
                         known,
                         {}};
        }
        list << Look{QStringLiteral("about"),
                     [](App &app) -> QWidget * {
                         app.windows.showAboutWindow();
                         return WindowCoordinator::findWindow(QStringLiteral("about"));
                     },
                     {},
                     {}};
        list << Look{QStringLiteral("onboarding"),
                     [](App &app) -> QWidget * {
                         app.windows.showOnboardingWindow();
                         return app.windows.onboardingWindow();
                     },
                     {},
                     {}};
        list << Look{QStringLiteral("vault"),
                     [](App &app) -> QWidget * {
                         app.windows.showCaptureHistoryWindow();
                         return WindowCoordinator::findWindow(QStringLiteral("history"));
                     },
                     {},
                     {}};
        list << Look{QStringLiteral("editor"),
                     [](App &app) -> QWidget * {
                         app.windows.showEditorWindow(capture());
                         return WindowCoordinator::findWindow(QStringLiteral("editor"));
                     },
                     {},
                     [](const QWidget *window) { return railFaults(window) + styleBarFaults(window); }};
        list << Look{QStringLiteral("trim"),
                     [](App &app) -> QWidget * {
                         // The take is handed over before the window is asked for, so that it
                         // opens with something to trim. The 30 and 4 agree with the frame rate
                         // and length that takeFile() gives ffmpeg.
                         app.recorder.setPendingRecording(PendingRecording{takeFile(), "1080p", 30, 4});
                         app.windows.showTrimWindow();
                         return app.windows.trimWindow();
                     },
                     {QStringLiteral("Trim Recording")},
                     {}};
        list << Look{QStringLiteral("snip-card"),
                     [](App &app) -> QWidget * {
                         // The cards are not opened directly: the sync call brings them in line
                         // with the current state, so the snip has to be set before it.
                         app.quickAccess.set(capture());
                         app.cards.syncQuickAccessWindow();
                         return app.cards.quickAccessWindow();
                     },
                     {},
                     {}};
        list << Look{QStringLiteral("upload-card"),
                     [](App &app) -> QWidget * {
                         // The upload centre holds the entry, here at 40 percent, while the fake's
                         // active flag is separate state. Both are set before the sync.
                         const QUuid id = app.uploadCenter.begin(UploadKind::snip, QStringLiteral("Snip 12.png"));
                         app.uploadCenter.update(id, 0.4);
                         app.uploads.active = true;
                         app.cards.syncUploadProgressWindow();
                         return app.cards.uploadWindow();
                     },
                     {},
                     {}};
        // A notice the desktop had no server for, shown on the upload card.
        list << Look{QStringLiteral("notice-card"),
                     [](App &app) -> QWidget * {
                         app.uploadCenter.showNotice(QStringLiteral("Recording Interrupted"),
                                                     QStringLiteral("Capture stopped unexpectedly. Quibra will save "
                                                                    "anything recoverable."));
                         app.uploads.active = true;
                         app.cards.syncUploadProgressWindow();
                         return app.cards.uploadWindow();
                     },
                     // Drawn by the card itself, not by labels: looked at in the grab.
                     {},
                     {}};
        list << Look{QStringLiteral("pinned-snip"),
                     [](App &) -> QWidget * {
                         // A pin as wide as a third of the screen, where a snip was taken.
                         const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
                         // Dividing by 3 and by 4.8 keeps the 1.6 proportion of the 1600x1000
                         // capture: a room 1366 wide gives a pin of about 455 by 285.
                         const QRectF frame(room.x() + 80, room.y() + 80, room.width() / 3.0, room.width() / 4.8);
                         // Made without a parent, so it is a top-level widget and closeAll()
                         // deletes it at the end of the row.
                         auto *pin = new PinnedSnipWindow(capture(), frame, {});
                         pin->show();
                         return pin;
                     },
                     {},
                     {}};
        list << Look{
            QStringLiteral("recorder"),
            [](App &app) -> QWidget * {
                app.windows.showRecorderWindow();
                return WindowCoordinator::findWindow(QStringLiteral("recorder"));
            },
            {QStringLiteral("Start Recording"), QStringLiteral("Screen Recorder"), QStringLiteral("Screenshot"),
             QStringLiteral("Settings")},
            // A fixed-width panel: its controls give way, none runs off its edge.
            [](const QWidget *window) { return LayoutCheck::outside(window, LayoutCheck::shownControls(window)); }};
        list << Look{QStringLiteral("recording-bar"),
                     [](App &app) -> QWidget * {
                         app.bar.show();
                         return app.bar.window();
                     },
                     {},
                     {}};
        list << Look{QStringLiteral("scroll-snip-panel"),
                     [](App &) -> QWidget * {
                         const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
                         // Has no parent either, and is likewise left to closeAll().
                         auto *panel = new ScrollCaptureControlPanel;
                         panel->position(room.topLeft() + QPoint(80, 80));
                         panel->show();
                         return panel;
                     },
                     {QStringLiteral("Scroll Snip"), ScrollCaptureControlPanel::kWaitingStatus,
                      QStringLiteral("Start Capture"), QStringLiteral("Cancel")},
                     {}};
        return list;
    }

private Q_SLOTS:
    void initTestCase() {
        X11TestSession::installWindowSystem();
        // Made up front because saving a picture does not create missing directories; it would
        // return false and fail the row.
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        qInfo().noquote() << "screen" << screenTag();
    }

    // Qt Test runs this after each row, including one that stopped at a failed check.
    void cleanup() { closeAll(); }

    void everyWindowFitsAndReads_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("look");
        const int count = int(looks().size());
        for (const bool dark : {false, true}) {
            for (int i = 0; i < count; ++i) {
                // Gives names such as "vault dark", by which a single row can be run. The row
                // carries an index into looks(), which needs no metatype of its own as a Look
                // would.
                const QString row = looks()[i].name + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"));
                QTest::newRow(qPrintable(row)) << dark << i;
            }
        }
    }
    void everyWindowFitsAndReads() {
        QFETCH(bool, dark);
        QFETCH(int, look);
        // Comes before App and its windows are made, so that they are built under the theme they
        // are checked in.
        ThemePalettes::apply(dark);
        const Look spec = looks()[look];
        App app;
        // The windows go before the services they were made with.
        struct CloseWindows {
            // Locals are destroyed in reverse order, so this guard, declared after app, runs
            // first. It also runs when a failed QVERIFY returns early from the test.
            ~CloseWindows() { closeAll(); }
        } closeFirst;
        QWidget *window = spec.open(app);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Each call grabs the window afresh, because contrast is measured on the picture's pixels
        // and an earlier grab would miss what has changed since.
        const auto faults = [&] {
            const QImage picture = window->grab().toImage();
            QStringList all = fitFaults(window) + LayoutCheck::clippedTexts(window) +
                              ContrastCheck::lowContrast(window, picture, spec.known);
            if (spec.more) all += spec.more(window);
            return all;
        };
        // Windows fill in as their checks answer: the layout settles a few
        // turns later. A fault that stays fails here, with its list.
        const bool settled = QTest::qWaitFor([&] { return faults().isEmpty(); }, 6000);
        // Theme and screen are part of the name, so runs on different displays do not overwrite
        // each other's pictures.
        const QString name = QStringLiteral("%1/looks-%2-%3-%4.png")
                                 .arg(QStringLiteral(QUIBRA_SCREENS_DIR), spec.name,
                                      dark ? QStringLiteral("dark") : QStringLiteral("light"), screenTag());
        // Saved before the verdict below, so a row that fails leaves its picture as well.
        QVERIFY(window->grab().save(name));
        QVERIFY2(settled, qPrintable(faults().join(QLatin1Char('\n'))));
    }

    // The editor's question before closing with unsaved edits, drawn at the
    // screen's scale: its icon is as sharp as its text.
    void keepEditsQuestionIsDrawnAtTheScreensScale() {
        ThemePalettes::apply(false);
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QPixmap icon;
        // Answers the question once it shows, with a look at it first.
        QTimer answer;
        // askKeepEdits() does not return until the question is closed, so the answer has to come
        // from a timer started beforehand, which fires inside the dialog's own event loop.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The dialog may not be up at the first ticks; the timer then simply tries again 20 ms
            // later.
            if (!box || !box->isVisible()) return;
            answer.stop();
            // Copied out while the box still exists, since the checks run after the question has
            // closed.
            icon = box->iconPixmap();
            box->grab().save(QStringLiteral("%1/looks-keep-edits-%2.png").arg(QUIBRA_SCREENS_DIR, screenTag()));
            // Dismisses the question without choosing a button, which must be reported as cancel.
            box->reject();
        });
        answer.start(20);
        QtEditorDialogs dialogs;
        QCOMPARE(dialogs.askKeepEdits(&parent, true), EditorDialogs::KeepEditsAnswer::cancel);
        // Also shows that the timer did meet the dialog: the pixmap stays null unless the handler
        // filled it.
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.devicePixelRatio(), parent.devicePixelRatioF());
        // Dividing and multiplying back must give the same pixels. An icon of 96 pixels at ratio 2
        // has a side of 48 and returns to 96; one of 97 would round to 49, return as 98 and fail.
        const QSize side = icon.size() / icon.devicePixelRatio();
        QCOMPARE(icon.size(), side * parent.devicePixelRatioF());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWindowLooksX11)
#include "tst_window_looks_x11.moc"
