#include "ui/AppIconImages.h"
#include "testing/HeldShadingBand.h"
#include "ui/ShadedFrame.h"

#include <QPainter>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A picture whose every pixel differs from its neighbours, so a part taken
// from the wrong place shows.
QImage pattern(QSize size, QImage::Format format) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255);
    }
    return image.convertToFormat(format);
}

// What the overlays painted on the main thread before: the picture, then
// the shade blended over it, into a window's 32-bit RGB pixels.
QImage paintedOnTheSpot(const QImage &source, const QRect &part, const QColor &shade) {
    QImage out(part.size(), QImage::Format_RGB32);
    QPainter painter(&out);
    painter.drawImage(QPoint(), source, part);
    painter.fillRect(out.rect(), shade);
    return out;
}

}  // namespace

// The dimmed picture the selection overlays copy on their first paint is
// made on a worker with the very pixels the paint used to blend itself; a
// cancel never waits for the job, which keeps the picture it reads.
class TestShadedFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void madeAsPaintedOnTheSpot_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QRect>("part");
        QTest::addColumn<QColor>("shade");
        // A monitor of two side by side; the whole desktop; a frozen frame
        // from a portal, in another pixel format; scroll and area shades.
        QTest::newRow("right monitor") << int(QImage::Format_RGB32) << QRect(300, 0, 200, 150) << QColor(0, 0, 0, 110);
        QTest::newRow("whole, taller than a band")
            << int(QImage::Format_RGB32) << QRect(0, 0, 500, 3 * ShadedFrame::kBandRows + 5)
            << QColor::fromRgbF(0, 0, 0, 0.42f);
        QTest::newRow("RGB888 frame") << int(QImage::Format_RGB888) << QRect(10, 20, 120, 90) << QColor(0, 0, 0, 45);
    }
    void madeAsPaintedOnTheSpot() {
        QFETCH(int, format);
        QFETCH(QRect, part);
        QFETCH(QColor, shade);
        const QImage source = pattern(QSize(500, 300), QImage::Format(format));
        ShadedFrame frame;
        QVERIFY(frame.ready().isNull());
        frame.start(source, part, shade, QImage::Format_RGB32);
        QTRY_VERIFY(!frame.ready().isNull());
        const QImage made = frame.ready();
        QCOMPARE(made.format(), QImage::Format_RGB32);
        QCOMPARE(made, paintedOnTheSpot(source, part, shade));
        // A part outside the picture gives none.
        frame.start(source, QRect(450, 0, 100, 100), shade, QImage::Format_RGB32);
        QVERIFY(frame.ready().isNull());
    }

    // Neither a cancel nor the owner's end waits for the job. A job that
    // looked at cancel() just before is held as it starts its next band, and
    // cancel() returns while it is held; the job's own copy keeps the
    // source's memory until it has read that band (the sanitizer build
    // reports a read of freed memory), then lets go of it, and makes no
    // picture and calls nobody.
    void cancelNeverWaitsForTheJob_data() {
        QTest::addColumn<bool>("ownerEnds");
        QTest::newRow("cancelled") << false;
        QTest::newRow("owner ends") << true;
    }
    void cancelNeverWaitsForTheJob() {
        QFETCH(bool, ownerEnds);
        constexpr int kWidth = 1920, kHeight = 1080;
        // Memory that goes when the picture's last copy does, as a frame
        // lent out of a grab stream's shared memory.
        struct Memory {
            void *pixels = std::malloc(size_t(kWidth) * kHeight * 4);
            std::atomic<bool> freed{false};
        } memory;
        std::memset(memory.pixels, 0x40, size_t(kWidth) * kHeight * 4);
        HeldShadingBand held;
        auto frame = std::make_unique<ShadedFrame>();
        {
            const QImage source(
                static_cast<uchar *>(memory.pixels), kWidth, kHeight, kWidth * 4, QImage::Format_RGB32,
                [](void *info) {
                    auto *m = static_cast<Memory *>(info);
                    std::memset(m->pixels, 0xff, size_t(kWidth) * kHeight * 4);
                    std::free(m->pixels);
                    m->freed = true;
                },
                &memory);
            frame->start(source, source.rect(), QColor(0, 0, 0, 110), QImage::Format_RGB32);
        }
        bool called = false;
        frame->whenDone(this, [&] { called = true; });
        QVERIFY(held.reached());
        if (ownerEnds) {
            frame.reset();
        } else {
            frame->cancel();
            QVERIFY(frame->ready().isNull());
        }
        // Back while the job is held, its picture not freed under it.
        QVERIFY(!held.gaveUp());
        QVERIFY(!memory.freed);
        held.go();
        QTRY_VERIFY(memory.freed);
        QVERIFY(!held.gaveUp());
        QCoreApplication::processEvents();
        QVERIFY(!called);
        if (frame) QVERIFY(frame->ready().isNull());
    }

    // The window icon's pictures, drawn off the main thread from the SVG.
    void appIconPictures() {
        const QList<QImage> images =
            AppIconImages::render(QStringLiteral(QUIBRA_SOURCE_DIR "/resources/icons/quibra.svg"));
        QCOMPARE(images.size(), AppIconImages::sizes().size());
        for (int i = 0; i < images.size(); ++i) {
            const int size = AppIconImages::sizes().at(i);
            QCOMPARE(images.at(i).size(), QSize(size, size));
            // The blue rounded square at the middle's left, transparent corners.
            QVERIFY(qBlue(images.at(i).pixel(size / 5, size / 2)) > 200);
            QCOMPARE(qAlpha(images.at(i).pixel(0, 0)), 0);
        }
        const QIcon icon = AppIconImages::icon(images);
        QCOMPARE(icon.availableSizes().size(), images.size());
        QVERIFY(AppIconImages::render(QStringLiteral(QUIBRA_SOURCE_DIR "/resources/icons/no-such.svg")).isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestShadedFrame)
#include "tst_shaded_frame.moc"
