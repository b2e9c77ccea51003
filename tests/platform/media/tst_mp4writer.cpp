/*
 * Feeds made-up pictures and a tone through Mp4Writer into a recording, lets Mp4Finisher turn that
 * into the final file, and inspects the result with MediaProbe. writeTake() does the writing half
 * in the order the writer needs: open, video and sound slot by slot, then finish. The failure
 * tests break this chain at one point, by a sink that fills up, a copy taken while the writer is
 * open, or a limit on file size, and check what is left. The last tests use VideoFrameConverter
 * and AudioResampler directly. Files share one temporary folder, so each test uses its own names.
 */
#include "platform/media/AudioResampler.h"
#include "platform/media/Mp4Finisher.h"
#include "platform/media/Mp4Writer.h"
#include "platform/media/VideoFrameConverter.h"
#include "testing/FillingSink.h"
#include "testing/MediaProbe.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

// Noise in 8x8 blocks, new every frame: enough detail for the encoder to
// spend its whole bit rate.
QImage noiseFrame(const QSize &size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    // The seed fixes the picture: the same number gives the same frame in every run.
    QRandomGenerator random(seed);
    for (int by = 0; by < size.height(); by += 8) {
        for (int bx = 0; bx < size.width(); bx += 8) {
            const int grey = random.bounded(256);
            const QRgb pixel = qRgb(grey, 255 - grey, grey / 2);
            // The limits keep the last blocks inside the picture when a side is not a multiple of
            // 8.
            for (int y = by; y < std::min(by + 8, size.height()); ++y) {
                auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = bx; x < std::min(bx + 8, size.width()); ++x) row[x] = pixel;
            }
        }
    }
    return image;
}

// Makes interleaved stereo at 48 kHz with the same value on both sides, hence two floats per
// frame. `start` is the position in the whole take, so the wave runs on smoothly from one chunk to
// the next; starting each chunk at zero phase would put clicks in the sound.
std::vector<float> tone(int frames, int64_t start, double hz = 440.0, float amplitude = 0.5f) {
    std::vector<float> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float value = amplitude * float(std::sin(2 * M_PI * hz * double(start + i) / 48000.0));
        samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = value;
    }
    return samples;
}

// The result of a take. After a failure, framesAccepted tells how many pictures went in before it.
struct Written {
    bool ok = true;
    int framesAccepted = 0;
    MediaWriteError error;
};

// `seconds` of noise at `fps` with a tone, the way a take feeds the writer.
Written writeTake(const Mp4WriterSettings &settings, double seconds) {
    Written result;
    MediaWriteError openError;
    auto writer = Mp4Writer::open(settings, &openError);
    // Without a writer there is nothing to ask for an error later, so the one from open() is
    // passed on.
    if (!writer) return {false, 0, openError};
    VideoFrameConverter converter(settings.size);
    const int frames = int(seconds * settings.fps);
    int64_t audioFrame = 0;
    for (int i = 0; i < frames && result.ok; ++i) {
        result.ok = writer->appendVideo(converter.convert(noiseFrame(settings.size, quint32(i))), i);
        if (result.ok) ++result.framesAccepted;
        // Rounds the end position of the slot, not its length, so rounding errors can't add up
        // over a take. At 30 fps the ends are 1600, 3200, 4800 and so on.
        const auto audioEnd = int64_t(std::llround(double(i + 1) / settings.fps * 48000));
        const std::vector<float> samples = tone(int(audioEnd - audioFrame), audioFrame);
        if (result.ok) result.ok = writer->appendAudio(samples.data(), int(audioEnd - audioFrame), audioFrame);
        audioFrame = audioEnd;
    }
    // finish() is called only when everything was accepted. The error is read from the writer in
    // either case.
    if (result.ok) result.ok = writer->finish();
    result.error = writer->error();
    return result;
}

// Finds a top-level atom by walking the file: each starts with a 4-byte big-endian size, which
// includes the header, and a 4-byte type. Returns its offset, or -1 if the file can't be opened or
// the atom isn't found.
qint64 atomOffset(const QString &path, const QByteArray &type) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    qint64 offset = 0;
    while (offset + 8 <= file.size()) {
        file.seek(offset);
        const QByteArray header = file.read(8);
        if (header.mid(4, 4) == type) return offset;
        const quint32 size =
            (quint8(header[0]) << 24) | (quint8(header[1]) << 16) | (quint8(header[2]) << 8) | quint8(header[3]);
        // A size below 8 can't cover the header. Stepping by it could loop forever at 0 or land
        // inside an atom, so the walk ends.
        if (size < 8) return -1;
        offset += size;
    }
    return -1;
}

}  // namespace

class TestMp4Writer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The defaults set the numbers expected below: at 30 fps a take of 4 seconds has 120 frames,
    // and 4,000,000 bits per second make about 500,000 bytes of video per second.
    Mp4WriterSettings settings(const QString &name, QSize size = {640, 360}, int fps = 30) {
        Mp4WriterSettings s;
        s.path = m_dir.filePath(name);
        s.size = size;
        s.fps = fps;
        s.videoBitRate = 4'000'000;
        return s;
    }

private Q_SLOTS:
    void writesTheAgreedFormat() {
        const Mp4WriterSettings s = settings("take.recording");
        const Written written = writeTake(s, 4.0);
        QVERIFY2(written.ok, qPrintable(written.error.cause));
        const QString output = m_dir.filePath("take.mp4");
        const Mp4Finisher::Outcome outcome = Mp4Finisher::finish(s.path, output);
        QVERIFY(outcome.playable && outcome.faststart);
        // A successful finish uses up the recording; only the output remains.
        QVERIFY(!QFile::exists(s.path));
        QCOMPARE(outcome.videoPackets, 120);

        const QJsonObject probed = MediaProbe::probe(output);
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
        const QJsonObject video = MediaProbe::stream(probed, "video");
        QCOMPARE(video.value("codec_name").toString(), "h264");
        QCOMPARE(video.value("profile").toString(), "High");
        QCOMPARE(video.value("width").toInt(), 640);
        QCOMPARE(video.value("height").toInt(), 360);
        QCOMPARE(video.value("pix_fmt").toString(), "yuv420p");
        // Without B-frames, packets are stored in the order they are shown, which the check of
        // packet times below relies on.
        QCOMPARE(video.value("has_b_frames").toInt(), 0);
        const double bitRate = video.value("bit_rate").toString().toDouble();
        // Accepts 3.2 to 4.8 million bits per second. The noise matters here: simple pictures
        // would need far less than the target rate.
        QVERIFY2(std::abs(bitRate - 4e6) <= 0.2 * 4e6, qPrintable(QString::number(bitRate)));
        const QJsonObject audio = MediaProbe::stream(probed, "audio");
        QCOMPARE(audio.value("codec_name").toString(), "aac");
        // The tone went in as 48 kHz stereo, so one channel at 44100 shows that the sound was
        // mixed down and resampled on the way.
        QCOMPARE(audio.value("channels").toInt(), 1);
        QCOMPARE(audio.value("sample_rate").toString(), "44100");
        const double duration = probed.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(std::abs(duration - 4.0) < 0.1, qPrintable(QString::number(duration)));

        // Frames at their slots from zero on; a key frame at least every
        // second (the encoder may add one at a scene change).
        const auto packets = MediaProbe::videoPackets(output);
        QCOMPARE(int(packets.size()), 120);
        QVERIFY(packets[0].key);
        // Starting from zero is right only because the first packet was just checked to be a key
        // frame.
        size_t lastKey = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            QVERIFY2(std::abs(packets[i].time - double(i) / 30) < 1e-3, qPrintable(QString::number(packets[i].time)));
            if (packets[i].key) lastKey = i;
            // With keys at 0 and 30 the distance reaches 29 at most; a missing key at 30 would
            // make it 30 and fail.
            QVERIFY(i - lastKey < 30);
        }
        // The index comes first, so players start at once.
        QVERIFY(atomOffset(output, "moov") >= 0);
        // A missing atom gives -1, which would also count as earlier; the check above rules that
        // out.
        QVERIFY(atomOffset(output, "moov") < atomOffset(output, "mdat"));

        // The tone survives: a loud, steady track.
        const std::vector<float> samples = MediaProbe::monoSamples(output);
        QVERIFY(std::abs(double(samples.size()) / 44100 - 4.0) < 0.1);
        double energy = 0;
        // Measures seconds 1 to 3, away from the edges of the track. A sine of amplitude 0.5 has
        // an effective level of about 0.354, so the limit of 0.3 leaves some room for encoding
        // loss.
        for (size_t i = 44100; i < 3 * 44100; ++i) energy += double(samples[i]) * samples[i];
        QVERIFY(std::sqrt(energy / (2 * 44100)) > 0.3);
    }

    void refusesOddSizesAndDisorder() {
        MediaWriteError error;
        // The pictures are yuv420p, whose colour planes have half the width and height, so a width
        // of 641 can't be split evenly.
        QVERIFY(!Mp4Writer::open(settings("odd.recording", {641, 360}), &error));
        QCOMPARE(error.domain, "ffmpeg");
        auto writer = Mp4Writer::open(settings("order.recording"), &error);
        QVERIFY(writer);
        VideoFrameConverter converter({640, 360});
        // A first slot of 5 is accepted, but the same slot again is not: slots have to increase.
        // The refusal also leaves the writer in its failed state.
        QVERIFY(writer->appendVideo(converter.convert(noiseFrame({640, 360}, 1)), 5));
        QVERIFY(!writer->appendVideo(converter.convert(noiseFrame({640, 360}, 2)), 5));
        QVERIFY(writer->failed());
    }

    // A disk that fills mid-take: writing stops with the disk's error and the
    // file keeps every fragment written before it.
    void fullDiskKeepsWhatWasWritten() {
        Mp4WriterSettings s = settings("full.recording");
        // The whole take would need about 2,000,000 bytes of video, so the sink is full well
        // before the end.
        s.sinkFactory = FillingSink::after(900'000);
        const Written written = writeTake(s, 4.0);
        QVERIFY(!written.ok);
        QCOMPARE(written.error.domain, "ffmpeg");
        // The system's own error code must come through the muxer, so that the caller can tell a
        // full disk from other failures.
        QCOMPARE(written.error.code, AVERROR(ENOSPC));
        QVERIFY(written.framesAccepted < 120);

        const QString output = m_dir.filePath("full.mp4");
        const Mp4Finisher::Outcome outcome = Mp4Finisher::finish(s.path, output);
        QVERIFY(outcome.playable);
        // At least the first second, one fragment of 30 frames, must survive, but not the whole
        // take.
        QVERIFY(outcome.videoPackets >= 30 && outcome.videoPackets < 120);
        const QJsonObject probed = MediaProbe::probe(output);
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        // Decodes the file: each packet that the finisher counted must yield a picture, so no
        // broken one is left at the end.
        QCOMPARE(int(MediaProbe::grayFrames(output, 640, 360).size()), int(outcome.videoPackets));
    }

    // A take that stops abruptly (crash, power loss) keeps every completed
    // fragment: each reaches the file when the muxer closes it, even when it
    // is far smaller than the I/O buffer.
    void completedFragmentsReachTheFileAtOnce() {
        Mp4WriterSettings s = settings("live.recording", {160, 120});
        MediaWriteError error;
        auto writer = Mp4Writer::open(s, &error);
        QVERIFY(writer);
        VideoFrameConverter converter(s.size);
        int64_t audioFrame = 0;
        for (int i = 0; i < 75; ++i) {  // key frames at 0, 30 and 60: two fragments closed
            QImage frame(s.size, QImage::Format_RGB32);
            // Plain colours at a small size encode to very little, which keeps the fragments far
            // below the size of an I/O buffer. With noise, the buffer would overflow and reach the
            // file anyway, hiding a missing flush.
            frame.fill(QColor::fromHsv((i * 7) % 360, 200, 200));
            QVERIFY(writer->appendVideo(converter.convert(frame), i));
            const auto audioEnd = int64_t(std::llround(double(i + 1) / s.fps * 48000));
            const std::vector<float> samples = tone(int(audioEnd - audioFrame), audioFrame);
            QVERIFY(writer->appendAudio(samples.data(), int(audioEnd - audioFrame), audioFrame));
            audioFrame = audioEnd;
        }
        // Copy the file as a crash would leave it, with the writer still open.
        const QString copy = m_dir.filePath("live-copy.recording");
        // The copy sees only what was handed to the system; data still in the writer's own buffers
        // is missing from it, as after a crash.
        QVERIFY(QFile::copy(s.path, copy));
        const Mp4Finisher::Outcome outcome = Mp4Finisher::finish(copy, m_dir.filePath("live.mp4"));
        QVERIFY(outcome.playable);
        // Frames 0 to 29 form the first fragment, closed when the key frame at 30 arrives. That
        // one is the least that must be there.
        QVERIFY2(outcome.videoPackets >= 30, qPrintable(QString::number(outcome.videoPackets)));
    }

    void nothingPlayableIsDeleted() {
        Mp4WriterSettings s = settings("empty.recording");
        s.sinkFactory = FillingSink::after(2000);
        // The result is ignored on purpose: the take is expected to fail, and what counts is the
        // file it leaves behind.
        writeTake(s, 1.0);
        const QString output = m_dir.filePath("empty.mp4");
        const Mp4Finisher::Outcome outcome = Mp4Finisher::finish(s.path, output);
        QVERIFY(!outcome.playable);
        QVERIFY(outcome.error.isError());
        QVERIFY(!QFile::exists(output));
        // With nothing to play, neither the output nor the useless recording may stay in the
        // folder.
        QVERIFY(!QFile::exists(s.path));
    }

    // No room for the rewrite: the fragmented file itself is the result.
    void rewriteWithoutRoomKeepsTheFragments() {
        const Mp4WriterSettings s = settings("tight.recording");
        QVERIFY(writeTake(s, 2.0).ok);
        const qint64 size = QFileInfo(s.path).size();
        // By default, passing the file size limit kills the process with this signal. Ignored, it
        // turns into a failed write that the finisher can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit tight = saved;
        // The rewritten file would be about as large as the recording, so half that size makes the
        // rewrite fail midway.
        tight.rlim_cur = rlim_t(size / 2);
        setrlimit(RLIMIT_FSIZE, &tight);
        const QString output = m_dir.filePath("tight.mp4");
        const Mp4Finisher::Outcome outcome = Mp4Finisher::finish(s.path, output);
        // The limit holds for the whole process, so it is lifted before the checks, which may
        // leave the function early. Only the soft limit was lowered, so it can be raised again.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(outcome.playable);
        QVERIFY(!outcome.faststart);
        QVERIFY(outcome.error.isError());
        // The same size as before shows that the fragmented file was kept whole, and 2 seconds at
        // 30 fps give the 60 pictures below.
        QCOMPARE(QFileInfo(output).size(), size);
        QCOMPARE(int(MediaProbe::grayFrames(output, 640, 360).size()), 60);
    }

    void placesPicturesOfOtherShapes_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("output");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("same") << QSize(1920, 1080) << QSize(1920, 1080) << QRect(0, 0, 1920, 1080);
        QTest::newRow("half") << QSize(3840, 2160) << QSize(1920, 1080) << QRect(0, 0, 1920, 1080);
        // The height decides: 720 / 1000 = 0.72, so the width becomes 360 and the space left over
        // is split, (1280 - 360) / 2 = 460.
        QTest::newRow("tall window") << QSize(500, 1000) << QSize(1280, 720) << QRect(460, 0, 360, 720);
        // The width decides: 1280 / 801 is about 1.598, which makes the height 532, and (720 -
        // 532) / 2 = 94 rows stay free above.
        QTest::newRow("odd window") << QSize(801, 333) << QSize(1280, 720) << QRect(0, 94, 1280, 532);
    }
    void placesPicturesOfOtherShapes() {
        QFETCH(QSize, source);
        QFETCH(QSize, output);
        QFETCH(QRect, placed);
        QCOMPARE(VideoFrameConverter::placement(source, output), placed);
    }

    // Stripes converted side by side give the same picture as one pass, in
    // limited-range BT.709.
    void stripesMatchOnePass() {
        const QSize size(1920, 1080);
        QImage picture = noiseFrame(size, 3);
        picture.fill(qRgb(255, 255, 255));
        // The top half becomes black and the bottom half stays white, which the level checks at
        // the end use.
        for (int y = 0; y < 540; ++y) std::memset(picture.scanLine(y), 0, size_t(picture.bytesPerLine()));
        const QImage noisy = noiseFrame(size, 4);
        // The second argument is the number of stripes: one pass against four.
        VideoFrameConverter one(size, 1), four(size, 4);
        for (const QImage &image : {picture, noisy}) {
            const EncoderFrame a = one.convert(image), b = four.convert(image);
            QVERIFY(!a.isNull() && !b.isNull());
            for (int plane = 0; plane < 3; ++plane) {
                // The first plane is brightness at full size, the other two are colour at half the
                // width and height: 960 bytes in each of 540 rows. Rows are compared one at a time
                // because linesize may include padding, whose content doesn't matter.
                const int rows = plane ? 540 : 1080, bytes = plane ? 960 : 1920;
                for (int y = 0; y < rows; ++y) {
                    QVERIFY(std::memcmp(a.get()->data[plane] + y * a.get()->linesize[plane],
                                        b.get()->data[plane] + y * b.get()->linesize[plane], size_t(bytes)) == 0);
                }
            }
        }
        const EncoderFrame frame = four.convert(picture);
        // In limited range black is 16 and white is 235, not 0 and 255, and a colour value of 128
        // means grey. Row 0 is black and row 1079 white.
        QCOMPARE(int(frame.get()->data[0][0]), 16);
        QCOMPARE(int(frame.get()->data[0][1079 * frame.get()->linesize[0]]), 235);
        QCOMPARE(int(frame.get()->data[1][0]), 128);
    }

    // Frames share a pool of buffers: one still queued for the encoder
    // keeps its pixels while later ones are converted, even past the
    // converter's end; a buffer given back is filled anew (a letterboxed
    // picture after a full one has black bars, not the old picture).
    void heldFramesKeepTheirPixels() {
        const QSize size(1280, 720);
        QImage white(size, QImage::Format_RGB32), black(size, QImage::Format_RGB32);
        white.fill(qRgb(255, 255, 255));
        black.fill(qRgb(0, 0, 0));
        QImage tall(360, 720, QImage::Format_RGB32);
        tall.fill(qRgb(255, 255, 255));
        // Declared outside the block so that it outlives the converter.
        EncoderFrame held;
        {
            VideoFrameConverter converter(size);
            held = converter.convert(white);
            for (int n = 0; n < 3; ++n) {
                const EncoderFrame later = converter.convert(black);
                // While `held` is alive its buffer is not free, so the pool has to hand out
                // another one.
                QVERIFY(later.get()->data[0] != held.get()->data[0]);
                QCOMPARE(int(later.get()->data[0][100]), 16);
            }
            const EncoderFrame bars = converter.convert(tall);
            // The 360 pixel wide picture fits without scaling and covers columns 460 to 819, so
            // column 100 lies in the bar and 640 in the picture.
            QCOMPARE(int(bars.get()->data[0][360 * bars.get()->linesize[0] + 100]), 16);
            QCOMPARE(int(bars.get()->data[0][360 * bars.get()->linesize[0] + 640]), 235);
        }
        // The converter is gone by now; the frame must keep its buffer alive by itself. The next
        // line checks the very last pixel too.
        QCOMPARE(int(held.get()->data[0][100]), 235);
        QCOMPARE(int(held.get()->data[0][719 * held.get()->linesize[0] + 1279]), 235);
    }

    void scaledPictureIsLetterboxed() {
        // Scaled by 0.72 to 360 x 720, the picture covers columns 460 to 819; the row tested is in
        // the middle.
        QImage tall(500, 1000, QImage::Format_RGB32);
        tall.fill(qRgb(255, 255, 255));
        VideoFrameConverter converter({1280, 720});
        const EncoderFrame frame = converter.convert(tall);
        QVERIFY(!frame.isNull());
        const uint8_t *luma = frame.get()->data[0] + 360 * frame.get()->linesize[0];
        QCOMPARE(int(luma[100]), 16);   // bar
        QCOMPARE(int(luma[640]), 235);  // picture
        QCOMPARE(int(luma[1200]), 16);  // bar
    }

    void convertsSoundFormats() {
        // 10 ms of 16-bit mono at 44.1 kHz, half scale.
        std::vector<int16_t> mono(441, 16384);
        auto resampler = AudioResampler::create({44100, 1, AudioFormat::Sample::s16}, 48000, 2);
        QVERIFY(resampler);
        std::vector<float> out;
        const auto *plane = reinterpret_cast<const uint8_t *>(mono.data());
        // The resampler may hold back the last samples for its filter, so flush() has to follow to
        // get them. Both add to `out`. Together they give about 441 * 48000 / 44100 = 480 frames.
        int frames = resampler->convert(&plane, int(mono.size()), out);
        frames += resampler->flush(out);
        QVERIFY(std::abs(frames - 480) <= 2);
        QCOMPARE(out.size(), size_t(frames) * 2);
        // Both sides carry the microphone at its own level.
        for (size_t i = 0; i < out.size(); i += 2) QCOMPARE(out[i], out[i + 1]);
        // Half scale is 16384 / 32768 = 0.5. Frame 240 is in the middle, away from the filter's
        // effects at both ends.
        QVERIFY(std::abs(out[240 * 2] - 0.5f) < 0.01f);
        // A sample rate of zero is refused when the resampler is created, so the caller has to
        // check for null.
        QVERIFY(!AudioResampler::create({0, 1, AudioFormat::Sample::s16}, 48000, 2));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMp4Writer)
#include "tst_mp4writer.moc"
