// The real program, driven as a user drives it on an X desktop with a panel:
// every click is a real pointer event (XTEST) at the place the control has
// on the screen, read from the program's windows through the accessibility
// bus as a screen reader reads it. Round after round: a capture's card opens
// the capture in the editor, which is resized, changes tools, has an arrow
// drawn and undone and closes with Esc; the Capture Vault is cleared from its
// window with its real dialog answered and the desktop clicked twice; with an image on the clipboard the
// panel's menu → Paste Snip opens a new editor, whose Pin button pins it; the
// pin stays a few seconds (the app's idle memory trim runs meanwhile) and is
// closed from its own Close button, and the editor closes with Esc. The
// program must come through and quit cleanly: under the sanitizers
// (`make test-asan`) a memory error anywhere on the way ends it with a report.

#include "StatusNotifierWatcherFake.h"
#include "testing/RunningProgram.h"
#include "testing/XcbDesk.h"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>

namespace {

// Output of a helper program run to its end; the event loop keeps running
// meanwhile (the clipboard this test holds is served from it).
struct HelperRun {
    int code = -1;
    QByteArray output;
};

HelperRun runHelper(const QString &program, const QStringList &arguments, int timeoutMs = 90000) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(program, arguments);
    if (!helper.waitForStarted(10000)) return {};
    (void)QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, timeoutMs);
    if (helper.state() != QProcess::NotRunning) {
        helper.kill();
        helper.waitForFinished(5000);
        return {-1, helper.readAll()};
    }
    return {helper.exitCode(), helper.readAll().trimmed()};
}

// A control of the program as the accessibility bus shows it.
class ProgramControls {
public:
    explicit ProgramControls(qint64 pid) : m_pid(pid) {}

    // Where the control named `name` is on screen, once it is there (see
    // tests/testing/accessible-place for `options`); empty when it did not come.
    QRect place(const QString &name, const QStringList &options = {},
                int timeoutS = 60 * RunningProgram::slowdown()) const {
        const HelperRun run = runHelper(
            QStringLiteral(QUIBRA_SOURCE_DIR "/tests/testing/accessible-place"),
            QStringList{"--pid", QString::number(m_pid), "--name", name, "--timeout", QString::number(timeoutS)} +
                options,
            (timeoutS + 60) * 1000);
        const QList<QByteArray> numbers = run.output.split(' ');
        if (run.code != 0 || numbers.size() != 4) {
            qWarning().noquote() << "no control" << name << options << "on screen:" << run.output;
            return {};
        }
        return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    }
    // Waits until no control named `name` is left.
    bool gone(const QString &name, const QStringList &options = {},
              int timeoutS = 60 * RunningProgram::slowdown()) const {
        return runHelper(QStringLiteral(QUIBRA_SOURCE_DIR "/tests/testing/accessible-place"),
                         QStringList{"--pid", QString::number(m_pid), "--name", name, "--gone", "--timeout",
                                     QString::number(timeoutS)} +
                             options,
                         (timeoutS + 60) * 1000)
                   .code == 0;
    }

private:
    qint64 m_pid;
};

bool xdotool(const QStringList &arguments) {
    const HelperRun run = runHelper(QStringLiteral("xdotool"), arguments);
    if (run.code != 0) qWarning().noquote() << "xdotool" << arguments << "failed:" << run.output;
    return run.code == 0;
}

// The program's top-level window titled `title` (its X id), once it is mapped.
QString windowTitled(qint64 pid, const QString &title) {
    const HelperRun run = runHelper(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--pid",
                                                                QString::number(pid), "--name", "^" + title + "$"});
    return run.code == 0 ? QString::fromLatin1(run.output.split('\n').first()) : QString();
}

// The program's editor window, activated as a click on it would (its X id),
// or empty. A window found may be gone by the time it is asked for (the
// toolkit may replace a native window while it shows): it is looked up again.
// A click on its title bar, as a user brings a window to the front.
QString activeEditor(XcbDesk &desk, qint64 pid) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString editor = windowTitled(pid, QStringLiteral("Quibra Editor"));
        if (!editor.isEmpty() && xdotool({"windowactivate", "--sync", editor})) {
            const QRect frame = desk.frame(editor.toUInt());
            const QPoint inside = desk.position(editor.toUInt());
            if (!frame.isEmpty() && inside.y() > frame.top() + 4) {
                desk.click(QPoint(frame.center().x(), (frame.top() + inside.y()) / 2));
                if (QTest::qWaitFor([&] { return desk.activeWindow() == editor.toUInt(); },
                                    10000 * RunningProgram::slowdown()))
                    return editor;
            }
        }
        QTest::qWait(200);
    }
    return {};
}

// Whether the program's popup menu is on screen: a window of the program
// the window manager does not manage (override-redirect), mapped.
bool menuShown(XcbDesk &desk, qint64 pid) {
    const HelperRun run =
        runHelper(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid), "."});
    for (const QByteArray &id : run.output.split('\n')) {
        const xcb_window_t window = id.toUInt();
        if (!window) continue;
        auto *attributes = xcb_get_window_attributes_reply(desk.connection,
                                                           xcb_get_window_attributes(desk.connection, window), nullptr);
        const bool popup =
            attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (popup && desk.frame(window).height() > 200) return true;
    }
    return false;
}

bool waitForMenu(XcbDesk &desk, qint64 pid, int timeoutMs = 30000) {
    return QTest::qWaitFor([&] { return menuShown(desk, pid); }, timeoutMs * RunningProgram::slowdown());
}

// The windows mapped on the screen that the window manager does not manage
// (popups), for a failure's message.
QString popupsOnScreen(XcbDesk &desk) {
    QStringList popups;
    auto *tree = xcb_query_tree_reply(desk.connection, xcb_query_tree(desk.connection, desk.root), nullptr);
    if (!tree) return {};
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto *attributes = xcb_get_window_attributes_reply(
            desk.connection, xcb_get_window_attributes(desk.connection, children[i]), nullptr);
        if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            const QRect frame = desk.frame(children[i]);
            popups << QStringLiteral("%1 %2,%3 %4x%5 pid %6 \"%7\"")
                          .arg(children[i])
                          .arg(frame.x())
                          .arg(frame.y())
                          .arg(frame.width())
                          .arg(frame.height())
                          .arg(desk.cardinal(children[i], "_NET_WM_PID", XCB_ATOM_CARDINAL).value_or(0))
                          .arg(QString::fromUtf8(desk.name(children[i])));
        }
        std::free(attributes);
    }
    std::free(tree);
    return popups.join(QStringLiteral("; "));
}

// A place where the desktop itself shows, no window above it, once there
// is one (null when every place tried stays covered).
QPoint desktopSpot(XcbDesk &desk) {
    const int width = desk.screen->width_in_pixels, height = desk.screen->height_in_pixels;
    QPoint found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QPoint spot : {QPoint(width - 30, height - 30), QPoint(30, height - 30), QPoint(width - 30, 30),
                                      QPoint(30, height / 2), QPoint(width / 2, height - 30)}) {
                xcb_warp_pointer(desk.connection, XCB_NONE, desk.root, 0, 0, 0, 0, int16_t(spot.x()),
                                 int16_t(spot.y()));
                auto *pointer =
                    xcb_query_pointer_reply(desk.connection, xcb_query_pointer(desk.connection, desk.root), nullptr);
                const bool bare = pointer && pointer->same_screen && pointer->child == XCB_NONE;
                if (pointer && !bare)
                    qDebug().noquote() << "desktop spot" << spot << "covered by window" << pointer->child
                                       << desk.frame(pointer->child) << desk.name(pointer->child);
                std::free(pointer);
                if (bare) {
                    found = spot;
                    return true;
                }
            }
            return false;
        },
        30000 * RunningProgram::slowdown());
    return found;
}

// What another application puts on the clipboard when an image is copied:
// PNG bytes, served by this process.
void copyImage(const QSize &size, const QColor &color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawRect(image.rect().adjusted(20, 20, -20, -20));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// A control that shows only while the pointer is over its window (a card's
// or a pin's): the pointer goes to its window first, then clicks it once it shows.
bool hoverAndClick(XcbDesk &desk, const ProgramControls &controls, const QString &name, const QStringList &options) {
    const QRect place = controls.place(name, options);
    if (place.isEmpty()) return false;
    const QPoint beside = place.center() + QPoint(-place.width(), place.height());
    xcb_warp_pointer(desk.connection, XCB_NONE, desk.root, 0, 0, 0, 0, int16_t(beside.x()), int16_t(beside.y()));
    desk.sync();
    const QRect shown = controls.place(name, options + QStringList{"--showing"});
    if (shown.isEmpty()) return false;
    desk.click(shown.center());
    return true;
}

// The Close control of a pin: straight in its window, beside Copy.
const QStringList kPinClose{"--sibling", "Copy", "--in-top-level"};
const QString kPin = QStringLiteral("Pin this snip above other windows");

// Esc in the editor (twice where the first only ends a selection) until it
// is gone.
bool closeEditorWithEscape(const ProgramControls &controls) {
    for (int press = 0; press < 3; ++press) {
        if (!xdotool({"key", "--clearmodifiers", "Escape"})) return false;
        if (controls.gone(kPin, {}, 15 * RunningProgram::slowdown())) return true;
    }
    return false;
}

// What the screen and the program's log showed when a step failed: the
// screen in the screens folder, the end of the log printed.
QString evidence(const RunningProgram &app, const QString &step) {
    static int failures = 0;
    const QString file = QStringLiteral(QUIBRA_SCREENS_DIR "/paste-pin-failure-%1.png").arg(++failures);
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    qWarning().noquote() << "the program's log:\n" << app.log().right(3000);
    return step + QStringLiteral(" (the screen: %1)").arg(file);
}

int occurrences(const QByteArray &log, const QByteArray &text) {
    return int(log.count(text));
}

}  // namespace

class TestPastePinAppX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pinOfAPastedSnipAfterTheVaultWasCleared();
};

void TestPastePinAppX11::pinOfAPastedSnipAfterTheVaultWasCleared() {
    // How many times slower the program runs (under a memory checker);
    // there the card stays until it is used.
    const int slow = RunningProgram::slowdown();
    RunningProgram app({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}, true,
                       slow > 1 ? QVariantMap{{QStringLiteral("quickAccessAutoDismissSeconds"), 0}} : QVariantMap());
    QVERIFY(app.started());
    const qint64 pid = app.process().processId();
    // The panel, started after the program (as after a log-in that starts
    // applications first): its status-notifier host, to which the program
    // then gives its own icon.
    StatusNotifierWatcherFake panel;
    QVERIFY(panel.start());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.items().isEmpty(), 30000 * slow);
    const QString item = panel.items().first().section(QLatin1Char('/'), 0, 0);
    ProgramControls controls(pid);
    XcbDesk desk;

    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        const QString at = QStringLiteral("round %1: ").arg(round);

        // A capture: its card opens it in the editor.
        int editors = occurrences(app.log(), "editor window ");
        if (!app.action(QStringLiteral("full-snip"))) QFAIL(qPrintable(evidence(app, at + "full-snip")));
        QTRY_VERIFY_WITH_TIMEOUT(app.vault().size() == 1, 60000 * slow);
        if (!hoverAndClick(desk, controls, QStringLiteral("Annotate"), {"--sibling", "Sign in"}))
            QFAIL(qPrintable(evidence(app, at + "the card's Annotate")));
        QTRY_VERIFY_WITH_TIMEOUT(occurrences(app.log(), "editor window ") > editors, 60000 * slow);
        QString editor = activeEditor(desk, pid);
        if (editor.isEmpty()) QFAIL(qPrintable(evidence(app, at + "the editor's window")));

        // Resized by the user, tools changed, an arrow drawn and undone, closed with Esc.
        QVERIFY(xdotool({"windowsize", "--sync", editor, QString::number(1240 + 60 * round), "780"}));
        QVERIFY(!controls.place(kPin, {"--showing"}).isEmpty());
        QVERIFY(xdotool({"key", "--clearmodifiers", "r", "a", "t", "p", "h", "a"}));
        const QRect frame = desk.frame(editor.toUInt());
        QVERIFY(!frame.isEmpty());
        desk.drag(frame.center() - QPoint(80, 40), frame.center() + QPoint(60, 50));
        QVERIFY(xdotool({"key", "--clearmodifiers", "ctrl+z"}));
        if (!closeEditorWithEscape(controls)) QFAIL(qPrintable(evidence(app, at + "the editor stays open")));

        // The vault is cleared from its window, its dialog answered.
        QVERIFY(app.action(QStringLiteral("capture-vault")));
        const QRect clear = controls.place(QStringLiteral("Clear entire vault"), {"--showing", "--sensitive"});
        if (clear.isEmpty()) QFAIL(qPrintable(evidence(app, at + "the vault's Clear")));
        desk.click(clear.center());
        const QRect move =
            controls.place(QStringLiteral("Move 1 Capture to Trash"), {"--showing", "--role", "push button"});
        if (move.isEmpty()) QFAIL(qPrintable(evidence(app, at + "the clearing's dialog")));
        desk.click(move.center());
        // Two clicks on the desktop, once the dialog has closed (the
        // pointer stays on its button until then: a click is only taken
        // where it ends).
        if (!controls.gone(QStringLiteral("Move 1 Capture to Trash"), {"--role", "push button"}))
            QFAIL(qPrintable(evidence(app, at + "the clearing's dialog stays open")));
        const QPoint desktop = desktopSpot(desk);
        if (desktop.isNull()) QFAIL(qPrintable(evidence(app, at + "no bare desktop")));
        desk.click(desktop);
        desk.click(desktop);
        // The window manager has taken them (the desktop has the focus)
        // before the menu opens: a focus change landing on an open menu
        // would close it.
        if (!QTest::qWaitFor([&] { return desk.activeWindow() == 0; }, 30000 * slow))
            QFAIL(qPrintable(evidence(app, at + "a window kept the focus after clicks on the desktop")));

        // Another application's image on the clipboard; the panel's menu →
        // Paste Snip opens it in a new editor.
        copyImage(QSize(1500 - 100 * round, 900), round % 2 ? Qt::darkCyan : Qt::lightGray);
        editors = occurrences(app.log(), "editor window ");
        QDBusMessage activate =
            QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        activate << 1700 << 24;
        QDBusConnection::sessionBus().asyncCall(activate);
        // The menu (a popup the accessibility bus does not list) takes the
        // keyboard: Paste Snip is its fourth entry, after New Snip, Select
        // Area and Scroll Snip.
        // The first request opens it: right after the clicks on the desktop
        // the toolkit's late report that our vault lost the focus used to
        // close the menu again (a few requests in a hundred).
        if (!waitForMenu(desk, pid)) {
            qWarning().noquote() << at + "popups on screen:" << popupsOnScreen(desk);
            QFAIL(qPrintable(evidence(app, at + "the panel's menu did not open")));
        }
        QVERIFY(xdotool({"key", "--clearmodifiers", "Down", "Down", "Down", "Down", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(occurrences(app.log(), "editor window ") > editors, 60000 * slow);

        // Its Pin button, clicked.
        const int pins = occurrences(app.log(), "pinned snip ");
        const QRect pin = controls.place(kPin, {"--showing"});
        if (pin.isEmpty()) QFAIL(qPrintable(evidence(app, at + "the editor's Pin")));
        desk.click(pin.center());
        if (!QTest::qWaitFor([&] { return occurrences(app.log(), "pinned snip ") > pins; }, 30000 * slow))
            QFAIL(qPrintable(evidence(app, at + "no pin after its button was clicked at " +
                                               QString::number(pin.center().x()) + "," +
                                               QString::number(pin.center().y()))));

        // The pin stays a few seconds: past the idle memory trim that runs
        // 3 s after the last window change, and the pin's own timers.
        QTest::qWait(3500 * slow);
        QVERIFY2(app.process().state() == QProcess::Running,
                 qPrintable(at + "the program ended: " + app.process().readAllStandardError().right(4000)));

        // Closed from its Close button, which shows while the pointer is over it.
        if (!hoverAndClick(desk, controls, QStringLiteral("Close"), kPinClose))
            QFAIL(qPrintable(evidence(app, at + "the pin's Close")));
        if (!controls.gone(QStringLiteral("Close"), kPinClose)) QFAIL(qPrintable(evidence(app, at + "pin still open")));

        // The editor closes with Esc; the clearing has ended.
        if (activeEditor(desk, pid).isEmpty()) QFAIL(qPrintable(evidence(app, at + "the editor's window")));
        if (!closeEditorWithEscape(controls)) QFAIL(qPrintable(evidence(app, at + "the editor stays open")));
        QTRY_VERIFY_WITH_TIMEOUT(app.vault().isEmpty(), 60000 * slow);
    }
    QVERIFY(app.quit());
    const QByteArray errors = app.process().readAllStandardError();
    QVERIFY2(!errors.contains("AddressSanitizer") && !errors.contains("runtime error:") &&
                 !errors.contains("ThreadSanitizer"),
             errors.right(4000));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPastePinAppX11)
#include "tst_paste_pin_app_x11.moc"
