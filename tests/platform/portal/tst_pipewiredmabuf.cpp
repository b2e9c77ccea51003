#include "PipeWireTestProducer.h"
#include "platform/portal/PipeWireFrameReceiver.h"

#include <QTest>

namespace {

// Every pixel its own colour, so a shifted row or a wrong stride shows.
QImage testPicture() {
    QImage picture(61, 37, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 4, y * 6, (x * 7 + y * 3) & 0xff));
    return picture;
}

}  // namespace

// Frames of a PipeWire video source reach the receiver pixel-exact, whether
// they come as linear DMA-BUFs (also ones whose sizes the producer leaves
// out) or in shared memory, with row padding and an offset into the buffer; a source whose DMA-BUFs cannot be mapped is
// asked for shared memory instead and its frames arrive all the same.
class TestPipeWireDmaBuf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framesArrivePixelExact_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("viaDmaBuf");
        QTest::addColumn<bool>("sizesUnknown");
        using Mode = PipeWireTestProducer::Mode;
        QTest::newRow("linear DMA-BUF, padded rows, offset")
            << int(Mode::dmaBuf) << 61 * 4 + 20 << 256 << true << false;
        QTest::newRow("linear DMA-BUF, tight rows") << int(Mode::dmaBuf) << 61 * 4 << 0 << true << false;
        QTest::newRow("linear DMA-BUF without sizes") << int(Mode::dmaBuf) << 61 * 4 + 20 << 256 << true << true;
        QTest::newRow("shared memory only") << int(Mode::sharedMemory) << 61 * 4 + 12 << 64 << false << false;
        QTest::newRow("DMA-BUF that cannot be mapped falls back")
            << int(Mode::unmappableDmaBuf) << 61 * 4 + 20 << 128 << false << false;
    }
    void framesArrivePixelExact() {
        QFETCH(int, mode);
        QFETCH(int, stride);
        QFETCH(int, offset);
        QFETCH(bool, viaDmaBuf);
        QFETCH(bool, sizesUnknown);
        const QImage picture = testPicture();
        PipeWireTestProducer producer(PipeWireTestProducer::Mode(mode), picture, stride, offset);
        if (sizesUnknown) producer.setDmaBufSizesUnknown();
        QString cause;
        QVERIFY2(producer.start(&cause), qPrintable(cause));

        PipeWireFrameReceiver receiver;
        const int remote = PipeWireTestProducer::remote();
        QVERIFY(remote >= 0);
        QVERIFY2(receiver.start(remote, producer.node(), &cause), qPrintable(cause));
        const PipeWireFrameReceiver::Frame frame = receiver.waitForFrame(0, 20000, &cause);
        QVERIFY2(!frame.image.isNull(), qPrintable(cause));
        QCOMPARE(frame.image.format(), QImage::Format_RGB32);
        QCOMPARE(frame.image, picture);
        if (viaDmaBuf) {
            QVERIFY(producer.dmaBufFrames() > 0);
            QCOMPARE(producer.sharedFrames(), 0);
        } else {
            QVERIFY(producer.sharedFrames() > 0);
        }
        // DMA-BUFs are taken wherever they are offered, and given up only
        // when they cannot be read.
        QCOMPARE(producer.dmaBufAgreed(), PipeWireTestProducer::Mode(mode) != PipeWireTestProducer::Mode::sharedMemory);
        receiver.stop();
    }

    // A source that has sent nothing yet is alive, not ended: its first
    // picture still comes when it is late. Once the source goes away the
    // stream counts as ended.
    void silentSourceIsAliveUntilItEnds() {
        const QImage picture = testPicture();
        PipeWireTestProducer producer(PipeWireTestProducer::Mode::sharedMemory, picture, 61 * 4, 0);
        producer.hold();
        QString cause;
        QVERIFY2(producer.start(&cause), qPrintable(cause));
        PipeWireFrameReceiver receiver;
        QVERIFY2(receiver.start(PipeWireTestProducer::remote(), producer.node(), &cause), qPrintable(cause));
        // Streaming: the producer's timer ticks, and sends nothing while held.
        QTRY_VERIFY_WITH_TIMEOUT(producer.streaming(), 20000);
        QVERIFY(receiver.waitForFrame(0, 300, &cause).image.isNull());
        QVERIFY(!receiver.ended());
        producer.release();
        const PipeWireFrameReceiver::Frame frame = receiver.waitForFrame(0, 20000, &cause);
        QVERIFY2(!frame.image.isNull(), qPrintable(cause));
        QCOMPARE(frame.image, picture);
        producer.stop();
        QTRY_VERIFY_WITH_TIMEOUT(receiver.ended(), 20000);
        receiver.stop();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPipeWireDmaBuf)
#include "tst_pipewiredmabuf.moc"
