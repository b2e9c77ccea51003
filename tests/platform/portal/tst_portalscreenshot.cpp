#include "FakeScreenshotPortal.h"
#include "platform/portal/PortalDisplayAccessProbe.h"
#include "platform/portal/PortalScreenGrabber.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Two monitors side by side: the portal's picture covers both.
class TwoMonitorLayout : public ScreenGrabber {
public:
    // A and B meet at x = 200 and together span 300x100, the same size as the desktop picture
    // below, so layout coordinates are also pixel positions in that picture.
    MonitorList monitors() override {
        return {{QStringLiteral("A"), QRect(0, 0, 200, 100), true},
                {QStringLiteral("B"), QRect(200, 0, 100, 100), false}};
    }
    // The layout gives no pixels and no stream, so a picture that comes out of the grabber under
    // test can't have come from here.
    QImage grab(const GrabTarget &, bool) override { return {}; }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &, bool) override { return nullptr; }
    GrabError lastError() const override { return {}; }
};

// The desktop as the portal would picture it: each monitor its own colour.
QImage desktopPicture() {
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0xcc));
    // Columns 200 to 299 are monitor B; they are painted over the fill, which leaves A's colour in
    // columns 0 to 199.
    for (int y = 0; y < 100; ++y)
        for (int x = 200; x < 300; ++x) image.setPixel(x, y, qRgb(0xcc, 0x33, 0x11));
    return image;
}

// Holds a grabber together with the refusals it reports. The list is declared first because
// members are built in that order and destroyed in reverse, so it outlives the grabber whose
// callback writes to it.
struct GrabberUnderTest {
    QList<GrabError> refusals;
    PortalScreenGrabber grabber;

    GrabberUnderTest(const QString &service, int timeoutMs)
        : grabber([&] {
              PortalScreenGrabber::Options options;
              options.layout = std::make_shared<TwoMonitorLayout>();
              options.endpoint.service = service;
              options.timeoutMs = timeoutMs;
              // The callback keeps a pointer to this object, so the struct has to stay where it
              // was built: a copy's grabber would still report into the first one's list.
              options.refused = [this](const GrabError &error) { refusals.append(error); };
              return options;
          }()) {}
};

}  // namespace

// The portal backend's stills against a stand-in portal on the session bus:
// its answer, its refusal, its silence and its absence.
class TestPortalScreenshot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answeredScreenshotIsCutToTheAreaAndItsTemporaryFileRemoved() {
        QTemporaryDir folder;  // in the temporary folder: ours to remove
        const QString file = folder.filePath(QStringLiteral("out.png"));
        QVERIFY(desktopPicture().save(file));
        FakeScreenshotPortal portal(FakeScreenshotPortal::Mode::answer, QUrl::fromLocalFile(file).toString());
        QVERIFY(portal.registered());
        GrabberUnderTest under(portal.service(), 10000);

        // The area straddles the seam between the monitors. It starts at x = 190, so its columns 0
        // to 9 come from A and column 10 is desktop column 200, the first of B.
        const QImage second = under.grabber.grab(GrabTarget::ofArea(QRect(190, 10, 50, 20)));
        QVERIFY2(!second.isNull(), qPrintable(under.grabber.lastError().cause));
        QCOMPARE(second.size(), QSize(50, 20));
        QCOMPARE(second.format(), QImage::Format_RGB32);
        QCOMPARE(QColor(second.pixel(0, 0)), QColor(0x33, 0x66, 0xcc));
        QCOMPARE(QColor(second.pixel(10, 0)), QColor(0xcc, 0x33, 0x11));
        QVERIFY(!portal.lastInteractive());
        // The grab has taken the file away, which is why it is saved anew before the next one.
        QVERIFY(!QFile::exists(file));

        // The full display is the primary monitor alone.
        QVERIFY(desktopPicture().save(file));
        // A is the primary monitor, so only the left 200x100 of the 300x100 picture is expected.
        const QImage primary = under.grabber.grabFullDisplay();
        QCOMPARE(primary, desktopPicture().copy(0, 0, 200, 100));
        QCOMPARE(portal.calls(), 2);
        QVERIFY(under.refusals.isEmpty());
        // A cut picture comes without the portal's file; the whole desktop
        // with it, byte for byte, to keep rather than encode again.
        QVERIFY(under.grabber.lastGrabFile().isEmpty());
        QVERIFY(desktopPicture().save(file));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The bytes are read before the grab, as the file is gone once the grab has succeeded.
        const QByteArray bytes = written.readAll();
        written.close();
        const QImage whole = under.grabber.grab(GrabTarget::ofArea(QRect(0, 0, 300, 100)));
        QCOMPARE(whole, desktopPicture());
        QCOMPARE(under.grabber.lastGrabFile(), bytes);
        QVERIFY(desktopPicture().save(file));
        // One row less than the desktop makes this a cut picture. It must also clear the bytes
        // kept from the whole grab just before, or they would pass for this picture's file.
        QVERIFY(!under.grabber.grab(GrabTarget::ofArea(QRect(0, 0, 300, 99))).isNull());
        QVERIFY(under.grabber.lastGrabFile().isEmpty());
    }

    // The file handler sees the portal's PNG of a picture that is the whole
    // file, with the picture's size and its monitor's ratio, while the grab
    // runs; a cut picture's file it never sees.
    void wholeFileIsHandedOverDuringTheGrab() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("out.png"));
        FakeScreenshotPortal portal(FakeScreenshotPortal::Mode::answer, QUrl::fromLocalFile(file).toString());
        QVERIFY(portal.registered());
        PortalScreenGrabber::Options options;
        options.layout = std::make_shared<TwoMonitorLayout>();
        options.endpoint.service = portal.service();
        // Every monitor reports a ratio of 2, so the result can be told from an image left at the
        // default of 1.
        options.ratio = [](const MonitorInfo &) { return 2.0; };
        PortalScreenGrabber grabber(std::move(options));
        QList<ScreenGrabber::GrabFile> seen;
        grabber.setFileHandler([&](const ScreenGrabber::GrabFile &handed) { seen.append(handed); });

        QVERIFY(desktopPicture().save(file));
        QImage whole = grabber.grab(GrabTarget::ofArea(QRect(0, 0, 300, 100)));
        QCOMPARE(whole.devicePixelRatio(), 2.0);
        whole.setDevicePixelRatio(1.0);
        QCOMPARE(whole, desktopPicture());
        // The handler has run once by the time the grab returns, so the list can be checked
        // without waiting.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().png, grabber.lastGrabFile());
        QCOMPARE(seen.first().pixels, QSize(300, 100));
        QCOMPARE(seen.first().ratio, 2.0);

        QVERIFY(desktopPicture().save(file));
        // The cut grab succeeds, yet the count stays at the one call made for the whole picture.
        QVERIFY(!grabber.grab(GrabTarget::ofArea(QRect(0, 0, 300, 99))).isNull());
        QCOMPARE(seen.size(), 1);
    }

    void refusalsAndSilenceEndInTimeWithTheirReason_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("closes");
        QTest::newRow("refused") << int(FakeScreenshotPortal::Mode::refuse) << true << int(GrabError::Code::refused)
                                 << 0;
        QTest::newRow("no answer") << int(FakeScreenshotPortal::Mode::silent) << true << int(GrabError::Code::timedOut)
                                   << 1;
        QTest::newRow("no portal") << int(FakeScreenshotPortal::Mode::answer) << false
                                   << int(GrabError::Code::noDisplay) << 0;
    }
    void refusalsAndSilenceEndInTimeWithTheirReason() {
        QFETCH(int, mode);
        QFETCH(bool, present);
        QFETCH(int, code);
        QFETCH(int, closes);
        FakeScreenshotPortal portal{FakeScreenshotPortal::Mode(mode), QString()};
        QVERIFY(portal.registered());
        // The 300 ms limit keeps the silent case short; the 5000 ms checked below leaves ample
        // room for a slow machine while still catching a grab that hangs.
        GrabberUnderTest under(present ? portal.service() : portal.service() + QStringLiteral("_absent"), 300);

        QElapsedTimer timer;
        timer.start();
        QVERIFY(under.grabber.grabFullDisplay().isNull());
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(int(under.grabber.lastError().code), code);
        QVERIFY(!under.grabber.lastError().cause.isEmpty());
        QCOMPARE(under.refusals.size(), 1);
        QTRY_COMPARE(portal.closes(), closes);

        // A later request is not held up by the one given up on.
        QVERIFY(under.grabber.grabFullDisplay().isNull());
        // Each failed grab reports exactly once, so the second brings the list to two.
        QCOMPARE(under.refusals.size(), 2);
    }

    void screenIsReadableWhereThePortalOffersScreenshots() {
        FakeScreenshotPortal portal(FakeScreenshotPortal::Mode::answer, QString());
        QVERIFY(portal.registered());
        PortalDisplayAccessProbe present({portal.service()});
        QVERIFY(present.screenReadable({}).granted);
        // A portal that offers screenshots makes the screen readable but grants no input
        // injection: the two answers are separate.
        QVERIFY(!present.inputInjection({}).granted);
        PortalDisplayAccessProbe absent({portal.service() + QStringLiteral("_absent")});
        // With no service behind the name the probe has to refuse and give a cause.
        const auto outcome = absent.screenReadable({});
        QVERIFY(!outcome.granted);
        QVERIFY(!outcome.cause.isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPortalScreenshot)
#include "tst_portalscreenshot.moc"
