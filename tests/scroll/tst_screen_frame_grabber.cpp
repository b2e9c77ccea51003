#include "core/ScreenSharingNotice.h"
#include "platform/ScreenGrabber.h"
#include "scroll/CaptureContext.h"
#include "scroll/ScreenScrollFrameGrabber.h"

#include <QTest>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QRect kArea(10, 10, 100, 80);

QImage picture(quint32 rgb) {
    QImage image(kArea.size(), QImage::Format_RGB32);
    image.fill(0xff000000u | rgb);
    return image;
}

// A desktop whose screen casts the test drives, as a portal's would be on a
// loaded machine: each opened cast shows nothing until the test sends its
// first picture, or fails it, or leaves it silent. A cast's own wait for
// its first picture is taken as already over, so a grab on a silent cast
// fails at once, as one does after that wait ran out.
class ScriptedCasts {
public:
    class Stream : public FrameStream {
    public:
        Stream(ScriptedCasts &desktop, int index) : m_desktop(desktop), m_index(index) {}
        QImage grabFrame() override {
            std::lock_guard lock(m_desktop.m_mutex);
            const Cast &cast = m_desktop.m_casts[size_t(m_index)];
            if (cast.failed || cast.picture.isNull()) {
                m_error = {GrabError::Code::failed, 0,
                           cast.failed ? QStringLiteral("the screen cast failed") : QStringLiteral("no frame yet")};
                return {};
            }
            return cast.picture;
        }
        GrabError lastError() const override { return m_error; }
        bool awaitingFirstFrame() const override {
            std::lock_guard lock(m_desktop.m_mutex);
            const Cast &cast = m_desktop.m_casts[size_t(m_index)];
            return !cast.failed && cast.picture.isNull();
        }
        bool waitForFrameAfter(quint64 mark, int timeoutMs) override {
            Q_UNUSED(mark);
            std::unique_lock lock(m_desktop.m_mutex);
            ++m_desktop.m_waits;
            const Cast &cast = m_desktop.m_casts[size_t(m_index)];
            m_desktop.m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [&] { return cast.failed || !cast.picture.isNull(); });
            return !cast.failed && !cast.picture.isNull();
        }

    private:
        ScriptedCasts &m_desktop;
        int m_index;
        GrabError m_error;
    };

    class Grabber : public ScreenGrabber {
    public:
        explicit Grabber(ScriptedCasts &desktop) : m_desktop(desktop) {}
        MonitorList monitors() override { return {{QStringLiteral("A"), QRect(0, 0, 640, 480), true}}; }
        // No screenshots beside the casts (GNOME's portal takes none).
        QImage grab(const GrabTarget &, bool) override { return {}; }
        std::unique_ptr<FrameStream> openStream(const GrabTarget &, bool) override {
            std::lock_guard lock(m_desktop.m_mutex);
            m_desktop.m_casts.push_back({m_desktop.m_sendAtOnce ? picture(0x3366cc) : QImage(), false});
            return std::make_unique<Stream>(m_desktop, int(m_desktop.m_casts.size()) - 1);
        }
        GrabError lastError() const override { return {}; }

    private:
        ScriptedCasts &m_desktop;
    };

    ScreenScrollFrameGrabber::GrabberFactory factory() {
        return [this] { return std::make_unique<Grabber>(*this); };
    }
    int opened() const {
        std::lock_guard lock(m_mutex);
        return int(m_casts.size());
    }
    // How often a grab waited on a cast for its first picture.
    int waits() const {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    void send(int cast, const QImage &image) {
        change([&] { m_casts[size_t(cast)].picture = image; });
    }
    void fail(int cast) {
        change([&] { m_casts[size_t(cast)].failed = true; });
    }
    // Casts opened from now on show a picture at once.
    void sendAtOnce() {
        change([&] { m_sendAtOnce = true; });
    }

private:
    struct Cast {
        QImage picture;
        bool failed = false;
    };
    template <typename F>
    void change(F &&edit) {
        {
            std::lock_guard lock(m_mutex);
            edit();
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Cast> m_casts;
    int m_waits = 0;
    bool m_sendAtOnce = false;
};

CaptureContext context() {
    CaptureContext context;
    context.displayBounds = QRectF(0, 0, 640, 480);
    context.scale = 1.0;
    return context;
}

std::future<QImage> grabLater(ScreenScrollFrameGrabber &frames) {
    return std::async(std::launch::async, [&frames] { return frames.captureImageFast(context(), QRectF(kArea)); });
}

}  // namespace

// Scroll Snip frames from a screen cast whose first picture is late, fails,
// or never comes: a cast that is alive is waited on, not asked for a second
// time; only one that failed is opened afresh; one that stays silent ends
// the capture with a notice once the limit from its opening has passed.
class TestScreenFrameGrabber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lateFirstPictureIsAwaitedOnTheSameCast() {
        ScriptedCasts desktop;
        ScreenScrollFrameGrabber frames(desktop.factory(), 2s, 10min, 10min);
        std::future<QImage> first = grabLater(frames);
        // The grab waits on the cast after the cast's own wait ran out.
        QTRY_COMPARE(desktop.waits(), 1);
        desktop.send(0, picture(0xcc3311));
        QCOMPARE(first.get(), picture(0xcc3311));
        QCOMPARE(frames.captureImageFast(context(), QRectF(kArea)), picture(0xcc3311));
        QCOMPARE(desktop.opened(), 1);
        QVERIFY(frames.sourceFailure().isEmpty());
    }

    // A cast that fails while its first picture is awaited is given up at
    // once (not after the limit) and the next grab opens another.
    void failedCastIsOpenedAfresh() {
        ScriptedCasts desktop;
        ScreenScrollFrameGrabber frames(desktop.factory(), 2s, 10min, 10min);
        std::future<QImage> first = grabLater(frames);
        QTRY_COMPARE(desktop.waits(), 1);
        desktop.sendAtOnce();
        desktop.fail(0);
        QVERIFY(first.get().isNull());
        QVERIFY(frames.sourceFailure().isEmpty());
        QCOMPARE(frames.captureImageFast(context(), QRectF(kArea)), picture(0x3366cc));
        QCOMPARE(desktop.opened(), 2);
    }

    // A cast that never sends a picture: the capture ends with the notice
    // once the limit has passed, and no second cast is asked for.
    void silentCastEndsTheCaptureWithANotice() {
        ScriptedCasts desktop;
        ScreenScrollFrameGrabber frames(desktop.factory(), 2s, 10min, 300ms);
        QVERIFY(frames.captureImageFast(context(), QRectF(kArea)).isNull());
        QCOMPARE(frames.sourceFailure(), ScreenSharingNotice::body(ScreenSharingNotice::Failure::noPicture));
        QVERIFY(frames.captureImageFast(context(), QRectF(kArea)).isNull());
        QCOMPARE(desktop.opened(), 1);
        QCOMPARE(desktop.waits(), 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestScreenFrameGrabber)
#include "tst_screen_frame_grabber.moc"
