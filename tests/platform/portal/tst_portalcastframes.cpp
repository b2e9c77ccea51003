/*
 * Checks static functions on hand-made values, with no stream or portal connection opened:
 * frameCrop() on rectangles, then layoutOf() and toImage() on a tiny pixel buffer. Each slot
 * ending in _data fills a table, and Qt Test runs the slot of the same name once per row of it.
 */
#include "platform/portal/PipeWireFrameReceiver.h"
#include "platform/portal/PortalCastStream.h"

#include <QTest>
#include <spa/param/video/raw.h>

#include <array>

// The pure parts of screen cast frames: where an area lies in a frame of
// the shared monitor, and how the pixel layouts PipeWire delivers become
// our RGB32 frames.
class TestPortalCastFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `stream` and `area` are in the desktop layout's coordinates, `frame` is the size in pixels
    // of what is delivered, and `crop` is expected in those pixels, counted from the frame's own
    // corner.
    void areaIsCutFromTheSharedMonitor_data() {
        QTest::addColumn<QRect>("stream");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("crop");
        QTest::newRow("whole monitor") << QRect(0, 0, 1920, 1080) << QSize(1920, 1080) << QRect(0, 0, 1920, 1080)
                                       << QRect(0, 0, 1920, 1080);
        QTest::newRow("area inside") << QRect(0, 0, 1920, 1080) << QSize(1920, 1080) << QRect(100, 120, 300, 200)
                                     << QRect(100, 120, 300, 200);
        // The monitor's corner is taken off: 2000 - 1920 = 80, while y stays 10.
        QTest::newRow("second monitor, layout offset")
            << QRect(1920, 0, 1280, 1024) << QSize(1280, 1024) << QRect(2000, 10, 100, 50) << QRect(80, 10, 100, 50);
        // The area spans x 1800 to 2099 and the monitor starts at 1920, so 120 columns fall away
        // and 180 remain, from the frame's left edge.
        QTest::newRow("area over the monitor's edge is clipped")
            << QRect(1920, 0, 1280, 1024) << QSize(1280, 1024) << QRect(1800, 0, 300, 100) << QRect(0, 0, 180, 100);
        // 1920 / 960 = 2 and 1080 / 540 = 2, so position and size both double.
        QTest::newRow("frames at twice the layout's size")
            << QRect(0, 0, 960, 540) << QSize(1920, 1080) << QRect(100, 50, 200, 100) << QRect(200, 100, 400, 200);
        // The monitor's last column is 1919, so nothing overlaps. The result must equal a default
        // QRect(), not just be some empty rectangle.
        QTest::newRow("area on another monitor")
            << QRect(0, 0, 1920, 1080) << QSize(1920, 1080) << QRect(1920, 0, 100, 100) << QRect();
    }
    void areaIsCutFromTheSharedMonitor() {
        QFETCH(QRect, stream);
        QFETCH(QSize, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, crop);
        QCOMPARE(PortalCastStream::frameCrop(stream, frame, area), crop);
    }

    void pixelLayoutsBecomeOpaqueRgb32_data() {
        QTest::addColumn<quint32>("spaFormat");
        QTest::addColumn<bool>("supported");
        QTest::newRow("BGRx") << quint32(SPA_VIDEO_FORMAT_BGRx) << true;
        QTest::newRow("BGRA") << quint32(SPA_VIDEO_FORMAT_BGRA) << true;
        QTest::newRow("RGBx") << quint32(SPA_VIDEO_FORMAT_RGBx) << true;
        QTest::newRow("RGBA") << quint32(SPA_VIDEO_FORMAT_RGBA) << true;
        // I420 keeps brightness and colour in separate planes, which one pointer with four bytes
        // per pixel cannot describe.
        QTest::newRow("I420 is not taken") << quint32(SPA_VIDEO_FORMAT_I420) << false;
    }
    void pixelLayoutsBecomeOpaqueRgb32() {
        QFETCH(quint32, spaFormat);
        QFETCH(bool, supported);
        const auto layout = PipeWireFrameReceiver::layoutOf(spaFormat);
        QCOMPARE(layout != PipeWireFrameReceiver::PixelLayout::unsupported, supported);
        if (!supported) return;
        // Two rows of two pixels, red then blue, with padding after each row
        // and the fourth byte zero (as producers without alpha leave it).
        const bool redFirst =
            layout == PipeWireFrameReceiver::PixelLayout::rgbx || layout == PipeWireFrameReceiver::PixelLayout::rgba;
        // Both orders spell the same colour, 0xcc3311, so one set of expected values serves every
        // layout.
        const std::array<uchar, 4> red =
            redFirst ? std::array<uchar, 4>{0xcc, 0x33, 0x11, 0} : std::array<uchar, 4>{0x11, 0x33, 0xcc, 0};
        const std::array<uchar, 4> blue =
            redFirst ? std::array<uchar, 4>{0x33, 0x66, 0xcc, 0} : std::array<uchar, 4>{0xcc, 0x66, 0x33, 0};
        // Two pixels take 8 bytes, and 4 of padding make 12. Code that took rows as tightly packed
        // would start the second one at byte 8, on the 0xee.
        constexpr int kStride = 12;
        std::array<uchar, 2 * kStride> pixels{};
        for (int row = 0; row < 2; ++row) {
            std::copy(red.begin(), red.end(), pixels.begin() + row * kStride);
            std::copy(blue.begin(), blue.end(), pixels.begin() + row * kStride + 4);
            pixels[size_t(row * kStride + 8)] = 0xee;  // padding, not a pixel
        }
        const QImage image = PipeWireFrameReceiver::toImage(pixels.data(), 2, 2, kStride, layout);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(2, 2));
        for (int y = 0; y < 2; ++y) {
            // The top byte must come out as 0xff although the source holds 0 there, for the
            // layouts with an alpha channel too.
            QCOMPARE(image.pixel(0, y), 0xffcc3311u);
            QCOMPARE(image.pixel(1, y), 0xff3366ccu);
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPortalCastFrames)
#include "tst_portalcastframes.moc"
