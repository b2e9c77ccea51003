// Active-window tracking for real, on the test display: the test acts as the
// window manager, creating windows with _NET_WM_PID, _NET_WM_NAME / WM_NAME
// and WM_CLASS and setting _NET_ACTIVE_WINDOW on the root itself; a real
// window of this process is activated by the session's window manager.
#include "capture/CaptureSource.h"
#include "testing/OptionalStringMetaType.h"
#include "platform/desktop/DesktopAppNames.h"
#include "platform/x11/EwmhActiveWindowSource.h"
#include "testing/LogCapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A second X client that plays the window manager and other applications.
class FakeDesktop {
public:
    // Connects to the default display and notes the root of its first screen. It then saves the
    // window that _NET_ACTIVE_WINDOW names, so that the destructor can put it back.
    FakeDesktop() {
        c = xcb_connect(nullptr, nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        // One window id is 4 bytes. If the property is missing the length is 0, and wasActive
        // stays 0, which stands for no active window.
        if (reply && xcb_get_property_value_length(reply) == 4) {
            wasActive = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
        }
        // An xcb reply belongs to the caller and comes from malloc; freeing a null one does
        // nothing.
        std::free(reply);
    }
    // Leaves the display as the window manager had it.
    ~FakeDesktop() {
        // Done before the windows go, so that the root stops naming one of them while it still
        // exists.
        activate(wasActive);
        for (xcb_window_t w : created) xcb_destroy_window(c, w);
        xcb_flush(c);
        xcb_disconnect(c);
    }
    bool ok() const { return xcb_connection_has_error(c) == 0; }

    // Gives the number the server uses for a name. The 0 argument (not "only if it exists") makes
    // the server create an unknown atom, so a property can be set even if no program has used its
    // name yet. A failed request gives 0.
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    }
    // An unmapped top-level window: the real window manager leaves it alone.
    xcb_window_t window(std::optional<quint32> pid, const QByteArray &netName, const QByteArray &wmClass,
                        const QByteArray &wmName = {}) {
        // A null argument leaves its property off the window, which is how a test makes the source
        // fall back to another one. Null is not the same as empty or blank: a name of three spaces
        // is still set.
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid) set(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &*pid, 1);
        if (!netName.isNull()) setName(w, netName);
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte. The explicit
        // size keeps the zero between them, where a C string would stop.
        if (!wmClass.isNull()) set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.constData(), wmClass.size());
        if (!wmName.isNull()) set(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, wmName.constData(), wmName.size());
        created.push_back(w);
        // The id is handed out only once the server has the window with its properties, because
        // the source reads them over a connection of its own.
        sync();
        return w;
    }
    void setName(xcb_window_t w, const QByteArray &name) {
        set(w, "_NET_WM_NAME", atom("UTF8_STRING"), 8, name.constData(), name.size());
    }
    // Keeps the order of the list, since the property states the types by preference.
    void setTypes(xcb_window_t w, const std::vector<const char *> &types) {
        std::vector<xcb_atom_t> atoms;
        for (const char *type : types) atoms.push_back(atom(type));
        set(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, atoms.data(), int(atoms.size()));
    }
    // Only writes the root property, as a window manager would; no window is raised or given the
    // focus. 0 means that no window is active.
    void activate(xcb_window_t w) { set(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &w, 1); }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(c, w);
        // Forgotten here, so that the destructor does not destroy the same window a second time.
        std::erase(created, w);
        sync();
    }
    // A round trip: the server handles the requests of a connection in order, so once this reply
    // is here, all sent before it has taken effect. The focus itself is of no interest.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t wasActive = 0;
    std::vector<xcb_window_t> created;

private:
    void set(xcb_window_t w, const char *property, xcb_atom_t type, uint8_t format, const void *data, int count) {
        set(w, atom(property), type, format, data, count);
    }
    void set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint8_t format, const void *data, int count) {
        // The count is in items of the given format, not in bytes: one process id is 1 item of 32
        // bits, a name is as many items of 8 bits as it has bytes.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, uint32_t(count), data);
        sync();
    }
};

// A process id that no process has (beyond the kernel's largest).
constexpr quint32 kGonePid = 0x7ffffff0;

}  // namespace

// Each test makes a FakeDesktop, listens to a source on the same display, changes the active
// window and waits for the signal. The process id of a fake window decides its role: the parent's
// is a running foreign application, kGonePid one that has ended, and our own marks a window as
// ours.
class TestCaptureSourceX11 : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    // Built once in initTestCase() and shared by the sources of all tests.
    std::shared_ptr<DesktopAppNames> m_names;

    std::unique_ptr<EwmhActiveWindowSource> makeSource() {
        auto source = std::make_unique<EwmhActiveWindowSource>(QByteArray(), m_names);
        return source;
    }
    // Looks through all signals recorded so far, not just the next one, so an activation that came
    // before the call counts too. For the same reason it can't tell a second activation of a
    // window from its first. Gives false after 5 seconds.
    static bool waitFor(QSignalSpy &spy, quint32 window) {
        return QTest::qWaitFor(
            [&] {
                for (const auto &args : spy) {
                    if (args.at(0).toUInt() == window) return true;
                }
                return false;
            },
            5000);
    }

private Q_SLOTS:
    void initTestCase() {
        QDir(m_data.path()).mkpath("applications");
        QFile entry(m_data.filePath("applications/org.example.Writer.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Example Writer\nStartupWMClass=examplewriter\n");
        // Closed first, so that the buffered text is on disk when the names are looked up.
        entry.close();
        m_names = std::make_shared<DesktopAppNames>(QStringList{m_data.path()}, QStringLiteral("en_US"));
    }

    void readsTheFactsOfEachActiveWindow() {
        FakeDesktop desktop;
        QVERIFY(desktop.ok());
        // The parent is a process that surely isn't ours and has a name to read.
        const quint32 parent = quint32(::getppid());
        // Its instance name matches StartupWMClass of the entry written in initTestCase(), so the
        // application name expected below is the entry's "Example Writer", not the class
        // "ExampleWriter".
        const xcb_window_t writer =
            desktop.window(parent, "Report.odt — Example Writer", QByteArray("examplewriter\0ExampleWriter\0", 29));
        // Without _NET_WM_NAME the title has to come from WM_NAME, whose STRING type is Latin-1:
        // the single byte e9 is é. No desktop entry matches, so the class, the second string,
        // names the application.
        const xcb_window_t classOnly =
            desktop.window(kGonePid, {}, QByteArray("someapp\0SomeApp\0", 16), QByteArray("Latin-1 caf\xe9"));
        // Neither a usable title nor a class: only the process is left to name the application.
        const xcb_window_t bare = desktop.window(parent, "   ", {});
        desktop.activate(writer);

        auto source = makeSource();
        // Connected before start(), which may already report the active window.
        QSignalSpy spy(source.get(), &ActiveWindowSource::activated);
        source->start();
        QVERIFY(waitFor(spy, writer));  // the window active at start
        std::optional<ActiveWindow> info = source->window(writer);
        QVERIFY(info);
        QCOMPARE(info->pid, std::optional<qint64>(parent));
        QVERIFY(!info->isOwnProcess);
        QCOMPARE(info->title, std::optional<QString>("Report.odt — Example Writer"));
        QCOMPARE(info->appName, QStringLiteral("Example Writer"));

        desktop.activate(classOnly);
        QVERIFY(waitFor(spy, classOnly));
        info = source->window(classOnly);
        QCOMPARE(info->title, std::optional<QString>(QString::fromUtf8("Latin-1 café")));  // WM_NAME
        QCOMPARE(info->appName, QStringLiteral("SomeApp"));

        desktop.activate(bare);
        QVERIFY(waitFor(spy, bare));
        info = source->window(bare);
        QCOMPARE(info->title, std::optional<QString>());  // blank is no title
        QCOMPARE(info->appName, *DesktopAppNames::processName(parent));

        // The title follows the window; a closed window's application lives on
        // while its process does.
        desktop.setName(writer, "Letter.odt — Example Writer");
        // Retried, because the change reaches the source as an event; the sync in setName() only
        // ensures that the server has it.
        QTRY_COMPARE(source->window(writer)->title, std::optional<QString>("Letter.odt — Example Writer"));
        desktop.destroy(writer);
        // The parent process still runs, so the entry stays, marked as closed and without a title.
        QTRY_VERIFY(!source->window(writer)->isOpen);
        QCOMPARE(source->window(writer)->title, std::optional<QString>());
        desktop.destroy(classOnly);
        // Here the process is gone as well, so nothing is left to report.
        QTRY_VERIFY(!source->window(classOnly));

        desktop.activate(0);
        QVERIFY(waitFor(spy, 0));
    }

    // Titles come from other programs: a long one is read only so far.
    void longTitlesAreCut() {
        FakeDesktop desktop;
        const QByteArray huge = QByteArray("\xc3\xa9").repeated(6000);  // 12 000 bytes of é
        const xcb_window_t w = desktop.window(kGonePid, huge, {});
        auto source = makeSource();
        QSignalSpy spy(source.get(), &ActiveWindowSource::activated);
        source->start();
        desktop.activate(w);
        QVERIFY(waitFor(spy, w));
        const QString title = *source->window(w)->title;
        // The limit counts bytes, not characters: the 12 000 bytes are 6000 letters, and the
        // expected title is what the first kMaxPropertyBytes bytes decode to.
        QCOMPARE(title, QString::fromUtf8(huge.left(EwmhActiveWindowSource::kMaxPropertyBytes)));
    }

    // The test sets our own window active: captures are named after the
    // application the user was in before.
    void ourOwnWindowMeansTheLastOtherApplication() {
        LogCapture log;
        FakeDesktop desktop;
        const xcb_window_t first = desktop.window(kGonePid, "Inbox — Mail", QByteArray("mail\0Mail\0", 10));
        const xcb_window_t second = desktop.window(quint32(::getppid()), "Budget.ods", QByteArray("calc\0Calc\0", 10));
        // The process id makes this window ours; its title and class play no part in the check
        // below.
        const xcb_window_t ours =
            desktop.window(quint32(::getpid()), "Capture Vault", QByteArray("quibra\0Quibra\0", 14));
        desktop.activate(first);

        auto windows = makeSource();
        // The capture source takes ownership, so this pointer is good only as long as that object
        // lives.
        EwmhActiveWindowSource *raw = windows.get();
        QSignalSpy spy(raw, &ActiveWindowSource::activated);
        CaptureSource source(std::move(windows));
        source.beginTracking();
        QVERIFY(waitFor(spy, first));
        // Each activation is awaited before the next, so that the source has followed this window
        // before ours comes to the front.
        desktop.activate(second);
        QVERIFY(waitFor(spy, second));
        desktop.activate(ours);
        QVERIFY(waitFor(spy, ours));
        QVERIFY(raw->window(ours)->isOwnProcess);
        // The second window, not the first: the last foreign one counts.
        QCOMPARE(source.snapshot(), std::optional<CaptureSource::Snapshot>({"Calc", QString("Budget.ods")}));
        QCOMPARE(log.take().last(),
                 QStringLiteral("source captured — window title available, via last foreground app"));
    }

    // A notice of the notification daemon (another process, its window of
    // type notification) in front: the capture is named after the
    // application before it; a normal window of another process is a source.
    void desktopNoticeIsNoSource() {
        FakeDesktop desktop;
        const xcb_window_t editor = desktop.window(quint32(::getppid()), "Budget.ods", QByteArray("calc\0Calc\0", 10));
        // Both windows carry the same foreign process id, so only the window type can tell the
        // notice from the application.
        const xcb_window_t notice =
            desktop.window(quint32(::getppid()), "Recording Started", QByteArray("notifyd\0Notifyd\0", 16));
        desktop.setTypes(notice, {"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
        // Preference order: the first standard type counts.
        desktop.setTypes(editor, {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_NOTIFICATION"});
        desktop.activate(editor);
        auto windows = makeSource();
        EwmhActiveWindowSource *raw = windows.get();
        QSignalSpy spy(raw, &ActiveWindowSource::activated);
        CaptureSource source(std::move(windows));
        source.beginTracking();
        QVERIFY(waitFor(spy, editor));
        desktop.activate(notice);
        QVERIFY(waitFor(spy, notice));
        QVERIFY(raw->window(notice)->isDesktopSurface);
        QVERIFY(!raw->window(notice)->isOwnProcess);
        // Its list is override, normal, notification: the first is no standard type, the second
        // decides, and the notification after it has no effect.
        QVERIFY(!raw->window(editor)->isDesktopSurface);
        QCOMPARE(source.snapshot(), std::optional<CaptureSource::Snapshot>({"Calc", QString("Budget.ods")}));
    }

    // A real window of this process, activated by the session's window manager.
    void realWindowOfOursIsRecognizedAsOurs() {
        FakeDesktop desktop;
        const xcb_window_t other = desktop.window(quint32(::getppid()), "Terminal", QByteArray("term\0Term\0", 10));
        desktop.activate(other);
        auto windows = makeSource();
        EwmhActiveWindowSource *raw = windows.get();
        QSignalSpy spy(raw, &ActiveWindowSource::activated);
        CaptureSource source(std::move(windows));
        source.beginTracking();
        // The foreign window must have been followed before ours appears, or there would be no
        // earlier application to name.
        QVERIFY(waitFor(spy, other));

        QWidget widget;
        widget.setWindowTitle(QStringLiteral("Quibra test window"));
        widget.resize(200, 120);
        widget.show();
        widget.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const quint32 ours = quint32(widget.winId());
        // The fake desktop does not activate this window; the session's window manager has to.
        // Without one the property never names it, the wait runs out, and the test is skipped
        // rather than failed.
        if (!waitFor(spy, ours)) QSKIP("no window manager activates windows on this display");
        QVERIFY(raw->window(ours)->isOwnProcess);
        QCOMPARE(source.snapshot(), std::optional<CaptureSource::Snapshot>({"Term", QString("Terminal")}));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureSourceX11)
#include "tst_capture_source_x11.moc"
