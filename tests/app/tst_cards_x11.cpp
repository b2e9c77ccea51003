#include "ShellFakes.h"
#include "testing/X11RecordingEngine.h"
#include "app/FloatingCards.h"
#include "testing/StubWindowContents.h"
#include "testing/EventLoopMarker.h"
#include "core/SettingsModel.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/MediaProbe.h"
#include "testing/FakeScheduler.h"
#include "testing/NotificationDaemon.h"
#include "platform/x11/X11DesktopNotices.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The cards on a real X server with a window manager.
class TestCardsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void cardFloatsOnEveryDesktopWithoutFocus();
    void cardShownMidTakeStaysOutOfItsPicture();
    void bothCardsStackInTheChosenCorner_data();
    void bothCardsStackInTheChosenCorner();
    void cardHeldBackByATakeGetsItsWholeTime();
    void cardsKeepClearOfDesktopNotices();
};

static QString xprop(WId window, const char *property) {
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(property)});
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestCardsX11::cardFloatsOnEveryDesktopWithoutFocus() {
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    StubWindowContents contents;
    FloatingCards cards(settings, uploads, quickAccess, contents);

    QWidget other;
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    quickAccess.set(QImage());
    cards.syncQuickAccessWindow();
    QWidget *card = cards.quickAccessWindow();
    QVERIFY(QTest::qWaitForWindowExposed(card));

    // Every desktop, as the window manager records it (this one supports the
    // all-desktops value and not the sticky state, which is only asked for).
    QTRY_VERIFY(xprop(card->winId(), "_NET_WM_DESKTOP").contains(QStringLiteral("4294967295")));
    const QString state = xprop(card->winId(), "_NET_WM_STATE");
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state));

    // The card sits in the chosen corner of the screen under the pointer.
    const QRect area = QGuiApplication::screenAt(QCursor::pos())
                           ? QGuiApplication::screenAt(QCursor::pos())->availableGeometry()
                           : QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE(card->frameGeometry().bottomRight(), area.bottomRight() - QPoint(22, 22));
    // The window manager has taken the card in and framed it by now, and
    // the focus stayed where it was.
    QVERIFY(runQueuedCallsPostedSoFar());
    QCOMPARE(QApplication::activeWindow(), &other);
}

// A take of an area over the card's usual corner, with a plain colour in
// it; a snip's card shown mid-take goes elsewhere, and no frame of the take
// shows anything but that colour.
void TestCardsX11::cardShownMidTakeStaysOutOfItsPicture() {
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    StubWindowContents contents;
    FloatingCards cards(settings, uploads, quickAccess, contents);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    cards.pointer = [screen] { return screen.center(); };
    const QRect recorded(screen.right() - 520, screen.bottom() - 280, 500, 260);
    cards.keepClear = [recorded] { return QList<QRect>{recorded}; };
    // A plain window of the desktop under the region; the card, kept above
    // every window, would cover it if it were placed there.
    QWidget backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setAutoFillBackground(true);
    QPalette colours = backdrop.palette();
    colours.setColor(QPalette::Window, QColor(0x20, 0x80, 0xc0));
    backdrop.setPalette(colours);
    backdrop.setGeometry(recorded);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    QTRY_COMPARE(backdrop.frameGeometry(), recorded);

    RecordingEngine engine(X11TestSession::recordingEngine());
    RecordingRequest request;
    request.target = CaptureTarget::ofArea(recorded);
    request.outputFile = dir.filePath("take.mp4");
    request.width = recorded.width();
    request.height = recorded.height();
    request.fps = 30;
    request.showCursor = false;
    bool started = false, stopped = false;
    engine.startCapture(
        request, [&](const std::optional<EngineError> &, const RecordingStartReport &) { started = true; },
        [](const EngineError &) {});
    QTRY_VERIFY_WITH_TIMEOUT(started, 10000);
    QTest::qWait(700);
    quickAccess.set(QImage());
    cards.syncQuickAccessWindow();
    QWidget *card = cards.quickAccessWindow();
    QVERIFY(card && QTest::qWaitForWindowExposed(card));
    // Placed by the window manager a moment after it shows.
    QTRY_COMPARE(card->frameGeometry().topLeft(), card->pos());
    QTRY_VERIFY(card->frameGeometry().topLeft() != QPoint(0, 0));
    QVERIFY(!card->frameGeometry().intersects(recorded));
    QTest::qWait(1200);
    engine.stopCapture([&](const std::optional<EngineError> &error) { stopped = !error; });
    QTRY_VERIFY_WITH_TIMEOUT(stopped, 20000);

    const auto frames = MediaProbe::grayFrames(request.outputFile, recorded.width(), recorded.height());
    QVERIFY(frames.size() > 30);
    const int plain = quint8(frames.front().at(frames.front().size() / 2));
    int foreign = 0;
    for (const QByteArray &frame : frames) {
        for (const char value : frame) foreign += std::abs(int(quint8(value)) - plain) > 24 ? 1 : 0;
    }
    QCOMPARE(foreign, 0);
}

// The Popup Corner setting places both cards it names: the upload card in
// the chosen corner too (not the opposite one, where desktop notices pop
// up), stacked beside the quick-access card, neither covering the other.
void TestCardsX11::bothCardsStackInTheChosenCorner_data() {
    QTest::addColumn<bool>("bottom");  // bottom right, else top left
    QTest::newRow("bottom right") << true;
    QTest::newRow("top left") << false;
}

void TestCardsX11::bothCardsStackInTheChosenCorner() {
    QFETCH(bool, bottom);
    const ScreenCorner corner = bottom ? ScreenCorner::bottomRight : ScreenCorner::topLeft;
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    settings.setHudCorner(corner);
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    StubWindowContents contents;
    FloatingCards cards(settings, uploads, quickAccess, contents);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    cards.pointer = [area] { return area.center(); };

    quickAccess.set(QImage());
    cards.syncQuickAccessWindow();
    uploads.active = true;
    cards.syncUploadProgressWindow();
    QWidget *card = cards.quickAccessWindow();
    QWidget *upload = cards.uploadWindow();
    QVERIFY(QTest::qWaitForWindowExposed(card) && QTest::qWaitForWindowExposed(upload));
    const QPoint cardCorner = bottom ? area.bottomRight() - QPoint(22, 22) : area.topLeft() + QPoint(22, 22);
    QTRY_COMPARE(bottom ? card->frameGeometry().bottomRight() : card->frameGeometry().topLeft(), cardCorner);
    // The window manager placed both where they were put.
    QTRY_COMPARE(upload->frameGeometry().topLeft(), upload->pos());
    // In the same corner: the same side, the next place towards the middle.
    // The frame's size is known a little after its place (seen on a busy
    // machine: a card one row tall for a moment): compared once it is.
    QTRY_COMPARE(card->frameGeometry().height(), card->height());
    const QRect up = upload->frameGeometry();
    QVERIFY(!up.intersects(card->frameGeometry()));
    QVERIFY(area.contains(up));
    if (bottom) {
        QCOMPARE(up.right(), cardCorner.x());
        QCOMPARE(up.bottom(), card->frameGeometry().top() - 11);
    } else {
        QCOMPARE(up.left(), cardCorner.x());
        QCOMPARE(up.top(), card->frameGeometry().bottom() + 11);
    }
    // Away from the top right, where notification-daemon shows notices.
    if (bottom) QVERIFY(up.top() > area.center().y());
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(QUIBRA_SCREENS_DIR "/cards-stacked-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
}

namespace {

// The real quick-access service with a clock the test moves.
struct TimedQuickAccess : private QuickAccessBase, public QuickAccessOverlayManager {
    explicit TimedQuickAccess(FakeScheduler &clock) : QuickAccessOverlayManager(services(clock)) {}
    SettingsModel &prefs() { return settings; }

private:
    Services services(FakeScheduler &clock) {
        Services s{settings, clipboard, uploader};
        s.scheduler = &clock;
        return s;
    }
};

}  // namespace

// A snip taken while a take covers the card's place: its card waits for the
// take to end, and its 14 seconds count from when it shows, however long the
// take lasted.
void TestCardsX11::cardHeldBackByATakeGetsItsWholeTime() {
    FakeScheduler clock;
    TimedQuickAccess quickAccess(clock);
    QCOMPARE(quickAccess.prefs().quickAccessAutoDismissSeconds(), 14);
    FakeUploads uploads;
    StubWindowContents contents;
    FloatingCards cards(quickAccess.prefs(), uploads, quickAccess, contents);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    cards.screens = [screen] { return QList<ScreenArea>{{screen, screen}}; };
    bool takeRuns = true;
    cards.keepClear = [&] { return takeRuns ? QList<QRect>{screen} : QList<QRect>(); };
    QObject::connect(&quickAccess, &QuickAccessOverlayManager::currentItemChanged, &cards,
                     [&] { cards.syncQuickAccessWindow(); });

    QSignalSpy handled(&quickAccess, &QuickAccessOverlayManager::captureHandled);
    QImage snip(200, 120, QImage::Format_RGB32);
    snip.fill(Qt::darkCyan);
    quickAccess.show(snip, false);
    QVERIFY(handled.wait(5000));
    QVERIFY(quickAccess.currentItem());
    QVERIFY(!cards.quickAccessWindow());
    clock.advance(60'000);  // a minute-long take
    QVERIFY(quickAccess.currentItem());

    takeRuns = false;
    cards.syncQuickAccessWindow();  // the take ended
    QWidget *card = cards.quickAccessWindow();
    QVERIFY(card && QTest::qWaitForWindowExposed(card));
    clock.advance(13'900);
    QVERIFY(quickAccess.currentItem());
    QVERIFY(card->isVisible());
    clock.advance(200);
    QVERIFY(!quickAccess.currentItem());
    QVERIFY(!cards.quickAccessWindow());
}

// notification-daemon shows its notices in the top right corner. With the
// cards set there, a card already shown moves below a notice that pops up
// over it, and a card shown while a notice is there goes below it at once;
// neither covers the notice, and both stay in the chosen corner.
void TestCardsX11::cardsKeepClearOfDesktopNotices() {
    QVERIFY2(NotificationDaemon::installed(), "notification-daemon is missing (scripts/install-deps.sh installs it)");
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    settings.setHudCorner(ScreenCorner::topRight);
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    StubWindowContents contents;
    X11DesktopNotices notices;
    FloatingCards cards(settings, uploads, quickAccess, contents);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    cards.pointer = [area] { return area.center(); };
    cards.desktopNotices = [&notices] { return notices.frames(); };
    connect(&notices, &DesktopNotices::changed, &cards, [&cards] { cards.keepClearOfNotices(); });

    quickAccess.set(QImage());
    cards.syncQuickAccessWindow();
    QWidget *card = cards.quickAccessWindow();
    QVERIFY(QTest::qWaitForWindowExposed(card));
    const QPoint corner(area.right() - 22, area.top() + 22);
    QTRY_COMPARE(card->frameGeometry().topRight(), corner);

    NotificationDaemon daemon;
    QVERIFY(daemon.ready());
    QVERIFY(daemon.notify(QStringLiteral("Scroll Snip Ready")));
    // The notice server may map its notice before it moves it to its corner
    // (seen on a busy machine): wait for it to settle there.
    const QRect cardPlace(corner - QPoint(card->width(), 0), card->size());
    QTRY_COMPARE_WITH_TIMEOUT(notices.frames().size(), 1, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(notices.frames().value(0).intersects(cardPlace), "the notice is elsewhere", 10000);
    const QRect notice = notices.frames().first();
    QTRY_VERIFY(!card->frameGeometry().intersects(notice));
    QCOMPARE(card->frameGeometry().right(), corner.x());
    // Below the notice as it is now: the notice server may still resize it
    // to fit its text after it first showed. The card follows a notice that
    // grows over it; one that shrinks leaves it where it went, a little
    // further down than needed, as a card is moved only when covered.
    const auto belowTheNotice = [&]() -> QString {
        const QList<QRect> frames = notices.frames();
        if (frames.size() != 1) return QStringLiteral("%1 notices on screen").arg(frames.size());
        const int gap = card->frameGeometry().top() - frames.first().bottom();
        if (gap >= 11 && gap <= 11 + 48) return {};
        return QStringLiteral("card at top %1, notice bottom %2")
            .arg(card->frameGeometry().top())
            .arg(frames.first().bottom());
    };
    QTRY_VERIFY2(belowTheNotice().isEmpty(), qPrintable(belowTheNotice()));
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(QUIBRA_SCREENS_DIR "/cards-clear-of-notice.png"));

    // The next card, with the notice still there: below it from the start,
    // and the upload card below that.
    quickAccess.dismiss();
    cards.syncQuickAccessWindow();
    QVERIFY(!cards.quickAccessWindow());
    quickAccess.set(QImage());
    cards.syncQuickAccessWindow();
    uploads.active = true;
    cards.syncUploadProgressWindow();
    card = cards.quickAccessWindow();
    QWidget *upload = cards.uploadWindow();
    QVERIFY(QTest::qWaitForWindowExposed(card) && QTest::qWaitForWindowExposed(upload));
    // Below the notice, as above (the notice server may still shrink it to
    // its text after the card went below it).
    QTRY_VERIFY2(belowTheNotice().isEmpty(), qPrintable(belowTheNotice()));
    QCOMPARE(card->frameGeometry().right(), corner.x());
    const QRect noticeNow = notices.frames().value(0);
    QTRY_COMPARE(upload->frameGeometry().topLeft(), upload->pos());
    QVERIFY(!upload->frameGeometry().intersects(noticeNow) &&
            !upload->frameGeometry().intersects(card->frameGeometry()));
    QCOMPARE(upload->frameGeometry().right(), corner.x());
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCardsX11)
#include "tst_cards_x11.moc"
