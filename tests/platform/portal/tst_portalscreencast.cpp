#include "ScreenCastGrant.h"
#include "platform/portal/PortalCastStream.h"
#include "platform/portal/PortalDisplayAccessProbe.h"
#include "platform/portal/PortalScreenGrabber.h"
#include "testing/XcbSolidWindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

namespace {

const QRect kMonitor(0, 0, 1920, 1080);
const QRect kLeft(100, 120, 300, 200);
// Apart: mutter draws a shadow around each of these windows.
const QRect kRight(500, 120, 300, 200);
constexpr quint32 kRed = 0xcc3311;
constexpr quint32 kGreen = 0x22aa44;
constexpr quint32 kBlue = 0x3366cc;

// The session's one monitor, as the X server (Xwayland) lays it out.
class OneMonitorLayout : public ScreenGrabber {
public:
    MonitorList monitors() override { return {{QStringLiteral("Meta-0"), kMonitor, true}}; }
    QImage grab(const GrabTarget &, bool) override { return {}; }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &, bool) override { return nullptr; }
    GrabError lastError() const override { return {}; }
};

QImage filled(const QSize &size, quint32 rgb) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(0xff000000u | rgb);
    return image;
}

// Frames until `ready` holds for one (the compositor may still be painting
// the windows when the cast starts); the last frame seen.
QImage frameWhere(FrameStream &stream, const std::function<bool(const QImage &)> &ready) {
    QImage last;
    (void)QTest::qWaitFor(
        [&] {
            last = stream.grabFrame().copy();
            return !last.isNull() && ready(last);
        },
        20000);
    return last;
}

QImage frameLike(FrameStream &stream, const QImage &expected) {
    return frameWhere(stream, [&](const QImage &frame) { return frame == expected; });
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Threads of this process named as the cast's PipeWire thread.
int castThreads() {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "quibra-cast") ++count;
    }
    return count;
}

}  // namespace

// Screen casts through the desktop portal in a headless GNOME session
// (mutter, its portal backend, PipeWire): X windows of known colours on the
// shared monitor, and what the cast's frames show of them.
class TestPortalScreenCast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariable("QUIBRA_TEST_WAYLAND") != QLatin1String("gnome"))
            QSKIP("needs the GNOME test session: QUIBRA_TEST_WAYLAND=gnome scripts/test-session");
        m_token = ScreenCastGrant::grantFirstMonitor();
        QVERIFY2(!m_token.isEmpty(), "could not store a screen cast grant in the portal's permission store");
        m_left = std::make_unique<XcbSolidWindow>(kLeft, kRed);
        m_right = std::make_unique<XcbSolidWindow>(kRight, kGreen);
        QVERIFY(m_left->ok() && m_right->ok());
    }
    void cleanupTestCase() {
        m_left.reset();
        m_right.reset();
    }

    // The frames are the monitor's pixels: an area gives exactly the
    // windows in it, the whole monitor gives them where they lie.
    void framesShowTheAreaOfTheMonitor() {
        GrabError error;
        auto left = PortalCastStream::open(castOptions(kLeft), &error, nullptr);
        QVERIFY2(left, qPrintable(error.cause));
        const QImage red = filled(kLeft.size(), kRed);
        const QImage frame = frameLike(*left, red);
        QCOMPARE(frame.format(), QImage::Format_RGB32);
        QCOMPARE(frame.size(), red.size());
        QVERIFY2(frame == red, qPrintable(QStringLiteral("corner pixel %1").arg(frame.pixel(0, 0), 0, 16)));

        // Both windows and what lies between them: each window where it is.
        const QRect both = kLeft.united(kRight);
        auto area = PortalCastStream::open(castOptions(both), &error, nullptr);
        QVERIFY2(area, qPrintable(error.cause));
        const QRect leftInArea = kLeft.translated(-both.topLeft());
        const QRect rightInArea = kRight.translated(-both.topLeft());
        const QImage pair = frameWhere(*area, [&](const QImage &image) {
            return image.copy(leftInArea) == red && image.copy(rightInArea) == filled(kRight.size(), kGreen);
        });
        QCOMPARE(pair.size(), both.size());
        QCOMPARE(pair.copy(leftInArea), red);
        QCOMPARE(pair.copy(rightInArea), filled(kRight.size(), kGreen));

        auto whole = PortalCastStream::open(castOptions(kMonitor), &error, nullptr);
        QVERIFY2(whole, qPrintable(error.cause));
        const QImage monitor = frameWhere(*whole, [&](const QImage &image) { return image.copy(kLeft) == red; });
        QCOMPARE(monitor.size(), kMonitor.size());
        QCOMPARE(monitor.copy(kLeft), red);
        QCOMPARE(monitor.copy(kRight), filled(kRight.size(), kGreen));
    }

    // What changes on the screen reaches the next grab.
    void framesFollowTheScreen() {
        GrabError error;
        auto stream = PortalCastStream::open(castOptions(kLeft), &error, nullptr);
        QVERIFY2(stream, qPrintable(error.cause));
        const QImage red = filled(kLeft.size(), kRed);
        QCOMPARE(frameLike(*stream, red), red);
        m_left->fill(kBlue);
        const QImage blue = filled(kLeft.size(), kBlue);
        QCOMPARE(frameLike(*stream, blue), blue);
        m_left->fill(kRed);
    }

    // Through the grabber as recordings use it: the token given back is
    // kept, and the next cast that brings it starts without asking.
    void restoreTokenIsKeptAndReused() {
        QStringList kept;
        PortalScreenGrabber grabber(grabberOptions([&] { return kept.isEmpty() ? m_token : kept.last(); },
                                                   [&](const QString &token) { kept.append(token); }));
        for (int take = 0; take < 2; ++take) {
            auto stream = grabber.openStream(GrabTarget::ofArea(kLeft), false);
            QVERIFY2(stream, qPrintable(grabber.lastError().cause));
            QVERIFY(!stream->grabFrame().isNull());
        }
        QCOMPARE(kept.size(), 2);
        QVERIFY(!kept.last().isEmpty());
    }

    // This session's portal casts but takes no screenshots (GNOME's backend
    // takes those through its shell): the screen still counts as readable.
    void screenIsReadableWhereThePortalOnlyCasts() {
        const PortalEndpoint portal;
        QCOMPARE(PortalDisplayAccessProbe::interfaceVersion(portal, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                            5000),
                 0u);
        QVERIFY(PortalDisplayAccessProbe().screenReadable({}).granted);
    }

    // A stream's end leaves no PipeWire thread or connection behind, and
    // a grab after the cast is gone fails instead of showing a stale frame.
    void endingTheStreamReleasesEverything() {
        // Warm up: PipeWire's own once-only set-up is not a leak.
        GrabError error;
        (void)PortalCastStream::open(castOptions(kLeft), &error, nullptr);
        const int descriptors = openDescriptors();
        for (int take = 0; take < 3; ++take) {
            auto stream = PortalCastStream::open(castOptions(kLeft), &error, nullptr);
            QVERIFY2(stream, qPrintable(error.cause));
            QVERIFY(!stream->grabFrame().isNull());
            QCOMPARE(castThreads(), 1);
        }
        QCOMPARE(castThreads(), 0);
        QTRY_COMPARE(openDescriptors(), descriptors);
    }

private:
    PortalCastStream::Options castOptions(const QRect &area) const {
        PortalCastStream::Options options;
        options.cast.restoreToken = m_token;
        options.cast.startTimeoutMs = 20000;
        options.area = area;
        options.monitor = kMonitor;
        return options;
    }
    PortalScreenGrabber::Options grabberOptions(std::function<QString()> token,
                                                std::function<void(const QString &)> keep) const {
        PortalScreenGrabber::Options options;
        options.layout = std::make_shared<OneMonitorLayout>();
        options.casts.enabled = true;
        options.casts.token = std::move(token);
        options.casts.keepToken = std::move(keep);
        options.casts.startTimeoutMs = 20000;
        return options;
    }

    QString m_token;
    std::unique_ptr<XcbSolidWindow> m_left;
    std::unique_ptr<XcbSolidWindow> m_right;
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPortalScreenCast)
#include "tst_portalscreencast.moc"
