/*
 * Checks VideoFrameImage::convert against frames whose colours are known beforehand. A small
 * picture of four flat colours is encoded to bytes in a chosen pixel format, matrix and range,
 * converted back, and compared pixel by pixel with the colours it began as. The same block lookup
 * feeds both the writer and the comparison, so neither needs a stored reference image. A second
 * test hands over frames that must come back as a null image.
 */
#include "platform/multimedia/VideoFrameImage.h"

#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cmath>
#include <functional>

namespace {

// Four blocks of colour, each 16 pixels square (even, so chroma pairs never
// straddle two colours).
const QRgb kBlocks[4] = {qRgb(200, 30, 40), qRgb(20, 180, 60), qRgb(30, 60, 210), qRgb(240, 240, 240)};
constexpr int kSide = 16;

// Integer division picks the block: (20, 5) gives 0 * 2 + 1, the second colour, and (5, 20) gives
// 1 * 2 + 0, the third. Both coordinates must stay within 0 to 31; y = 32 would already index past
// the four entries.
QRgb blockAt(int x, int y) {
    return kBlocks[(y / kSide) * 2 + (x / kSide)];
}

struct Yuv {
    int y, u, v;
};

// RGB to Y'CbCr as an encoder writes it, with the matrix of `space`.
Yuv encode(QRgb rgb, QVideoFrameFormat::ColorSpace space, bool fullRange) {
    // Anything but BT.709 takes the BT.601 weights, ColorSpace_Undefined included. Green's weight
    // is the remainder, so the three add up to 1 and a grey has no chroma.
    const double kr = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.2126 : 0.299;
    const double kb = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.0722 : 0.114;
    const double r = qRed(rgb) / 255.0, g = qGreen(rgb) / 255.0, b = qBlue(rgb) / 255.0;
    const double luma = kr * r + (1 - kr - kb) * g + kb * b;
    // The divisors bring both differences into -0.5 to 0.5, ready for the scaling below.
    const double cb = (b - luma) / (2 * (1 - kb)), cr = (r - luma) / (2 * (1 - kr));
    // For the grey 240 block luma is 0.941, stored as 240 in full range and as 16 + 206 = 222 in
    // video range, with both chroma values at 128. Full-range chroma of a pure blue would round to
    // 256, which doesn't fit a byte; the block colours stay below that.
    if (fullRange)
        return {int(std::lround(luma * 255)), int(std::lround(128 + cb * 255)), int(std::lround(128 + cr * 255))};
    return {int(std::lround(16 + luma * 219)), int(std::lround(128 + cb * 224)), int(std::lround(128 + cr * 224))};
}

using PlaneWriter = std::function<void(QVideoFrame &, const std::function<Yuv(int, int)> &)>;

// Writes the blocks in the layout of `pixelFormat`. Rows are addressed through bytesPerLine, since
// a plane's rows may be padded beyond the picture's width. A format without a case below gets no
// pixels written, so a new test row needs a new case here.
QVideoFrame makeFrame(QVideoFrameFormat::PixelFormat pixelFormat, QVideoFrameFormat::ColorSpace space, bool fullRange) {
    QVideoFrameFormat format(QSize(2 * kSide, 2 * kSide), pixelFormat);
    format.setColorSpace(space);
    format.setColorRange(fullRange ? QVideoFrameFormat::ColorRange_Full : QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(format);
    // A failed mapping gives an invalid frame, which the caller's isValid() check reports.
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    const auto yuvAt = [&](int x, int y) { return encode(blockAt(x, y), space, fullRange); };
    const int w = frame.width(), h = frame.height();
    switch (pixelFormat) {
        case QVideoFrameFormat::Format_YUV420P:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const Yuv p = yuvAt(x, y);
                    frame.bits(0)[y * frame.bytesPerLine(0) + x] = uchar(p.y);
                    // One chroma sample serves a 2x2 square and is taken from its top left pixel:
                    // (6, 4) goes to row 2, column 3 of both chroma planes.
                    if (x % 2 == 0 && y % 2 == 0) {
                        frame.bits(1)[(y / 2) * frame.bytesPerLine(1) + x / 2] = uchar(p.u);
                        frame.bits(2)[(y / 2) * frame.bytesPerLine(2) + x / 2] = uchar(p.v);
                    }
                }
            break;
        case QVideoFrameFormat::Format_NV12:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const Yuv p = yuvAt(x, y);
                    frame.bits(0)[y * frame.bytesPerLine(0) + x] = uchar(p.y);
                    if (x % 2 == 0 && y % 2 == 0) {
                        // U and V share a plane here, two bytes per pair of columns, so the byte
                        // offset is x / 2 * 2, which is x itself as x is even.
                        uchar *uv = frame.bits(1) + (y / 2) * frame.bytesPerLine(1) + x;
                        uv[0] = uchar(p.u);
                        uv[1] = uchar(p.v);
                    }
                }
            break;
        case QVideoFrameFormat::Format_YUYV:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; x += 2) {
                    const Yuv p = yuvAt(x, y);
                    // Two pixels take four bytes: the pair at x = 6 starts at byte 12. Each keeps
                    // its own luma, while the chroma comes from the left one.
                    uchar *pair = frame.bits(0) + y * frame.bytesPerLine(0) + x * 2;
                    pair[0] = uchar(p.y);
                    pair[1] = uchar(p.u);
                    pair[2] = uchar(yuvAt(x + 1, y).y);
                    pair[3] = uchar(p.v);
                }
            break;
        case QVideoFrameFormat::Format_BGRX8888:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb rgb = blockAt(x, y);
                    uchar *px = frame.bits(0) + y * frame.bytesPerLine(0) + x * 4;
                    px[0] = uchar(qBlue(rgb));
                    px[1] = uchar(qGreen(rgb));
                    px[2] = uchar(qRed(rgb));
                    px[3] = 0xff;
                }
            break;
        default:
            break;
    }
    // Writing ends here, so that the converter can map the frame for reading.
    frame.unmap();
    return frame;
}

}  // namespace

class TestVideoFrameImage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each format the decoder hands over comes back as the colours that were
    // encoded, with the frame's own matrix and range.
    void convertsTheColoursEncoded_data() {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
        QTest::addColumn<QVideoFrameFormat::ColorSpace>("space");
        QTest::addColumn<bool>("fullRange");
        QTest::newRow("yuv420p bt601") << QVideoFrameFormat::Format_YUV420P << QVideoFrameFormat::ColorSpace_BT601
                                       << false;
        QTest::newRow("yuv420p bt709") << QVideoFrameFormat::Format_YUV420P << QVideoFrameFormat::ColorSpace_BT709
                                       << false;
        QTest::newRow("yuv420p full range")
            << QVideoFrameFormat::Format_YUV420P << QVideoFrameFormat::ColorSpace_BT601 << true;
        QTest::newRow("nv12 bt709") << QVideoFrameFormat::Format_NV12 << QVideoFrameFormat::ColorSpace_BT709 << false;
        QTest::newRow("nv12 bt601") << QVideoFrameFormat::Format_NV12 << QVideoFrameFormat::ColorSpace_BT601 << false;
        QTest::newRow("yuyv bt601") << QVideoFrameFormat::Format_YUYV << QVideoFrameFormat::ColorSpace_BT601 << false;
        // The RGB bytes are stored as they are, so neither matrix nor range plays a part in
        // writing this row.
        QTest::newRow("bgrx") << QVideoFrameFormat::Format_BGRX8888 << QVideoFrameFormat::ColorSpace_Undefined << false;
    }
    void convertsTheColoursEncoded() {
        QFETCH(QVideoFrameFormat::PixelFormat, format);
        QFETCH(QVideoFrameFormat::ColorSpace, space);
        QFETCH(bool, fullRange);
        const QVideoFrame frame = makeFrame(format, space, fullRange);
        QVERIFY(frame.isValid());
        const QImage image = VideoFrameImage::convert(frame);
        // Checked before the loops, which take their bounds from the image and look up blocks that
        // exist only within this size.
        QCOMPARE(image.size(), QSize(2 * kSide, 2 * kSide));
        // Next to where two colours meet, a scaler may blend their chroma.
        const auto nearAnEdge = [](int v) { return std::abs(v - kSide) < 2; };
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Leaves out rows and columns 15, 16 and 17.
                if (nearAnEdge(x) || nearAnEdge(y)) continue;
                const QRgb want = blockAt(x, y), got = image.pixel(x, y);
                const int off = std::max({std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                                          std::abs(qBlue(want) - qBlue(got))});
                // Byte rounding in video range alone can move blue by nearly 2 levels, so an exact
                // match can't be asked for. A wrong matrix still shows: the green block written as
                // BT.709 but read as BT.601 comes back with green near 205 instead of 180.
                QVERIFY2(
                    off <= 4,
                    qPrintable(QStringLiteral("(%1,%2): %3 for %4").arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
            }
        }
    }

    // Frames it can't convert give a null picture (the player then leaves
    // them to Qt): none, an unknown format, a turned frame.
    void leavesWhatItCannotConvert() {
        QVERIFY(VideoFrameImage::convert(QVideoFrame()).isNull());
        QVERIFY(VideoFrameImage::convert(QVideoFrame(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_IMC1)))
                    .isNull());
        // The first row of the test above converts this same format, matrix and range; the
        // rotation is what sets this frame apart.
        QVideoFrame turned = makeFrame(QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::ColorSpace_BT601, false);
        turned.setRotationAngle(QVideoFrame::Rotation90);
        QVERIFY(VideoFrameImage::convert(turned).isNull());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVideoFrameImage)
#include "tst_video_frame_image.moc"
