// The capture source over a fake active-window source: which application a
// capture is named after (ours in front means the last other one), the
// title rules, and the log lines.
#include "capture/CaptureSource.h"
#include "testing/OptionalStringMetaType.h"
#include "platform/ActiveWindowSource.h"
#include "platform/UnavailableActiveWindowSource.h"
#include "testing/LogCapture.h"

#include <QTest>

#include <map>

using Snapshot = CaptureSource::Snapshot;

// Windows the test declares; the window active at start is reported first.
class FakeActiveWindows : public ActiveWindowSource {
public:
    std::map<quint32, ActiveWindow> windows;
    quint32 activeAtStart = 0;
    // Set: the first reading comes only with activate() (a slow start).
    bool quietStart = false;

    void start() override {
        if (!quietStart) Q_EMIT activated(activeAtStart);
    }
    std::optional<ActiveWindow> window(quint32 id) const override {
        const auto it = windows.find(id);
        if (it == windows.end()) return std::nullopt;
        return it->second;
    }
    void add(quint32 id, const QString &app, std::optional<QString> title, bool own = false, bool surface = false) {
        windows[id] = ActiveWindow{id, 100 + id, own, std::move(title), app, true, surface};
    }
    void activate(quint32 id) { Q_EMIT activated(id); }
};

class TestCaptureSource : public QObject {
    Q_OBJECT

    FakeActiveWindows *m_windows = nullptr;
    std::unique_ptr<CaptureSource> m_source;

    CaptureSource &make(quint32 activeAtStart = 0, bool quietStart = false) {
        auto windows = std::make_unique<FakeActiveWindows>();
        m_windows = windows.get();
        m_windows->add(1, "Text Editor", QStringLiteral("notes.txt — ~/Documents"));
        m_windows->add(2, "Quibra", QStringLiteral("Capture Vault"), true);
        m_windows->add(3, "Files", std::nullopt);
        m_windows->activeAtStart = activeAtStart;
        m_windows->quietStart = quietStart;
        m_source = std::make_unique<CaptureSource>(std::move(windows));
        m_source->beginTracking();
        return *m_source;
    }

private Q_SLOTS:
    void foreignApplicationInFront() {
        LogCapture log;
        CaptureSource &source = make(1);
        const auto snapshot = source.snapshot();
        QCOMPARE(snapshot, std::optional<Snapshot>(Snapshot{"Text Editor", QString("notes.txt — ~/Documents")}));
        QCOMPARE(source.latest(), snapshot);
        QCOMPARE(log.take(), QStringList({"source: another application's window followed",
                                          "source captured — window title available"}));

        m_windows->activate(3);
        QCOMPARE(source.snapshot()->title(), std::optional<QString>("Files"));
        QCOMPARE(log.take(), QStringList({"source captured — window title unavailable"}));
    }

    // One of our windows in front: the application before it, flagged in the log.
    void ourWindowInFrontMeansTheLastOtherApplication() {
        LogCapture log;
        CaptureSource &source = make(1);
        m_windows->activate(2);
        QCOMPARE(source.snapshot(),
                 std::optional<Snapshot>(Snapshot{"Text Editor", QString("notes.txt — ~/Documents")}));
        QCOMPARE(log.take(), QStringList({"source: another application's window followed",
                                          "source captured — window title available, via last foreground app"}));
        // Its title changed meanwhile: the latest one is used.
        m_windows->windows[1].title = QStringLiteral("todo.txt — ~/Documents");
        QCOMPARE(source.snapshot()->windowTitle, std::optional<QString>("todo.txt — ~/Documents"));
        // Nothing in front (the desktop): still the last other one, not flagged.
        m_windows->activate(0);
        QVERIFY(source.snapshot());
        QCOMPARE(log.take().last(), QStringLiteral("source captured — window title available"));
    }

    // Which window names the capture, by the window in front: ours, the
    // notification daemon's notice (another process), and the desktop's
    // panel never do; the application before them does.
    void sourceByWindowInFront_data() {
        QTest::addColumn<quint32>("front");
        QTest::addColumn<QString>("app");
        QTest::newRow("another application") << quint32(3) << "Files";
        QTest::newRow("our own window") << quint32(2) << "Text Editor";
        QTest::newRow("a desktop notice") << quint32(4) << "Text Editor";
        QTest::newRow("the desktop's panel") << quint32(5) << "Text Editor";
        QTest::newRow("no window") << quint32(0) << "Text Editor";
    }
    void sourceByWindowInFront() {
        QFETCH(quint32, front);
        QFETCH(QString, app);
        CaptureSource &source = make();
        m_windows->add(4, "Notification Daemon", QStringLiteral("Recording Started"), false, true);
        m_windows->add(5, "Panel", QStringLiteral("Top Panel"), false, true);
        m_windows->activate(1);
        // Ours and the desktop's windows in between change nothing.
        m_windows->activate(4);
        m_windows->activate(2);
        m_windows->activate(5);
        m_windows->activate(front);
        const auto snapshot = source.snapshot();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->appName, app);
    }

    // A notice in front before any application was: no source at all.
    void noticeAloneIsNoSource() {
        CaptureSource &source = make();
        m_windows->add(4, "Notification Daemon", QStringLiteral("Recording Started"), false, true);
        m_windows->activate(4);
        QCOMPARE(source.snapshot(), std::optional<Snapshot>());
    }

    void noOtherApplicationSinceLaunch() {
        LogCapture log;
        CaptureSource &source = make(2);
        source.snapshot();
        m_windows->activate(1);
        QVERIFY(source.snapshot());
        m_windows->activate(2);
        m_windows->windows.erase(1);  // the editor quit
        QCOMPARE(source.snapshot(), std::optional<Snapshot>());
        QCOMPARE(source.latest(), std::optional<Snapshot>());  // the earlier snapshot does not linger
        QCOMPARE(log.take(), QStringList({"source: unknown", "source: another application's window followed",
                                          "source captured — window title available", "source: unknown"}));
    }

    // A closed window whose application still runs: the application, no title.
    void closedWindowLeavesTheApplication() {
        CaptureSource &source = make(1);
        m_windows->activate(2);
        m_windows->windows[1].isOpen = false;
        m_windows->windows[1].title.reset();
        QCOMPARE(source.snapshot(), std::optional<Snapshot>(Snapshot{"Text Editor", std::nullopt}));
    }

    void applicationWithoutNameIsUnknown() {
        LogCapture log;
        CaptureSource &source = make(1);
        m_windows->windows[1].appName.clear();
        QCOMPARE(source.snapshot(), std::optional<Snapshot>());
        QCOMPARE(log.take(), QStringList({"source: another application's window followed", "source: unknown"}));
    }

    void waylandHasNoSource() {
        LogCapture log;
        CaptureSource source(std::make_unique<UnavailableActiveWindowSource>(QStringLiteral("Wayland session")));
        source.beginTracking();
        QCOMPARE(source.snapshot(), std::optional<Snapshot>());
        QCOMPARE(log.take(), QStringList({"source: unknown"}));
    }

    // A capture asked for before the front window was first read waits for
    // that reading (bounded); afterwards, and without a source, it is
    // answered at once.
    void aCaptureRightAfterLaunchWaitsForTheFirstReading() {
        LogCapture log;
        CaptureSource &source = make(0, true);
        std::vector<std::optional<Snapshot>> answers;
        const auto note = [&](const std::optional<Snapshot> &s) { answers.push_back(s); };
        source.snapshotWhenRead(note);
        QVERIFY(answers.empty());
        m_windows->activate(1);
        QCOMPARE(answers.size(), size_t(1));
        QCOMPARE(answers[0], std::optional<Snapshot>(Snapshot{"Text Editor", QString("notes.txt — ~/Documents")}));
        source.snapshotWhenRead(note);
        QCOMPARE(answers.size(), size_t(2));

        // A first reading of "no window active" (a fresh session, the
        // desktop focused) answers at once too, without a source; it does
        // not leave the capture waiting out the bound.
        CaptureSource &empty = make(0, true);
        empty.snapshotWhenRead(note);
        m_windows->activate(0);
        QCOMPARE(answers.size(), size_t(3));
        QCOMPARE(answers[2], std::optional<Snapshot>());
        empty.snapshotWhenRead(note);
        QCOMPARE(answers.size(), size_t(4));

        CaptureSource wayland(std::make_unique<UnavailableActiveWindowSource>(QStringLiteral("Wayland session")));
        wayland.beginTracking();
        wayland.snapshotWhenRead(note);
        QCOMPARE(answers.size(), size_t(5));
        QCOMPARE(answers[4], std::optional<Snapshot>());

        // No reading at all: the capture goes on without a source.
        CaptureSource &silent = make(0, true);
        silent.snapshotWhenRead(note);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), size_t(6), CaptureSource::kFirstReadingWaitMs + 10000);
        QCOMPARE(answers[5], std::optional<Snapshot>());
        QCOMPARE(log.take().count("source: no reading of the active window yet"), 1);
    }

    void titles_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<std::optional<QString>>("window");
        QTest::addColumn<std::optional<QString>>("title");
        const std::optional<QString> none;
        QTest::newRow("window title trimmed")
            << "Editor" << std::optional<QString>("  Budget.ods \n") << std::optional<QString>("Budget.ods");
        QTest::newRow("Untitled alone") << "Editor" << std::optional<QString>("  Untitled ")
                                        << std::optional<QString>("Editor");
        QTest::newRow("Untitled 2") << "Editor" << std::optional<QString>("Untitled 2")
                                    << std::optional<QString>("Untitled 2");
        QTest::newRow("New Tab, any case")
            << "Browser" << std::optional<QString>("NEW TAB") << std::optional<QString>("Browser");
        QTest::newRow("one character") << "Editor" << std::optional<QString>("x") << std::optional<QString>("Editor");
        QTest::newRow("120 characters") << "Editor" << std::optional<QString>(QString(120, 'a'))
                                        << std::optional<QString>(QString(120, 'a'));
        QTest::newRow("121 characters") << "Editor" << std::optional<QString>(QString(121, 'a'))
                                        << std::optional<QString>("Editor");
        QTest::newRow("120 accented characters")
            << "Editor" << std::optional<QString>(QString::fromUtf8("e\u0301").repeated(120))
            << std::optional<QString>(QString::fromUtf8("e\u0301").repeated(120));
        QTest::newRow("no window title") << "Files" << none << std::optional<QString>("Files");
        QTest::newRow("app named Desktop") << "Desktop" << std::optional<QString>("window") << none;
        QTest::newRow("app name of one letter") << "X" << none << none;
    }
    void titles() {
        QFETCH(QString, app);
        QFETCH(std::optional<QString>, window);
        QFETCH(std::optional<QString>, title);
        QCOMPARE((Snapshot{app, window}.title()), title);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestCaptureSource)
#include "tst_capture_source.moc"
