#include "ShellFakes.h"
#include "testing/X11RecordingEngine.h"
#include "app/FloatingCards.h"
#include "testing/StubWindowContents.h"
#include "testing/EventLoopMarker.h"
#include "core/SettingsModel.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/MediaProbe.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The cards on a real X server with a window manager.
class TestCardsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void cardFloatsOnEveryDesktopWithoutFocus();
    void cardShownMidTakeStaysOutOfItsPicture();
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

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCardsX11)
#include "tst_cards_x11.moc"
