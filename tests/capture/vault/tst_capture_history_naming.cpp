// The vault's naming pipeline on a private store, with fake recognition and
// a fake language model: automatic names replace automatic and generic ones
// only, the setting off means no work, each record is recognized once, late
// results never overwrite what the user did meanwhile, and Copy Text.
#include "FakeLanguageModel.h"
#include "VaultTestSupport.h"
#include "capture/vault/VideoFrameSource.h"
#include "platform/ocr/OcrEngine.h"
#include "testing/LogCapture.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QSemaphore>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>

#include <zlib.h>

namespace {

using Lines = std::vector<RecognizedLine>;

RecognizedLine line(const QString &text, double top, double height) {
    return {text, {0.1, top - height, 0.6, height}, 0.9f};
}

// Screens told apart by their width; what each "reads" is set by the test.
// Calls are counted, and the first call can be held until the test releases it.
class FakeRecognizer {
public:
    std::map<int, Lines> byWidth;
    QSemaphore gate{1000};

    std::function<Lines(const QImage &)> function() {
        return [this](const QImage &image) {
            gate.acquire();
            std::lock_guard lock(m_mutex);
            m_widths << image.width();
            m_thread = QThread::currentThread();
            m_inUse = true;
            const auto it = byWidth.find(image.width());
            return it == byWidth.end() ? Lines{} : it->second;
        };
    }
    QList<int> widths() const {
        std::lock_guard lock(m_mutex);
        return m_widths;
    }
    // Counts releases of an engine in use (as the real one, a release
    // without one does nothing); each must come on the recognizing thread.
    std::function<void()> release() {
        return [this] {
            std::lock_guard lock(m_mutex);
            if (m_inUse) m_releases += m_thread == QThread::currentThread() ? 1 : 1000;
            m_inUse = false;
        };
    }
    int releases() const {
        std::lock_guard lock(m_mutex);
        return m_releases;
    }

private:
    mutable std::mutex m_mutex;
    QList<int> m_widths;
    QThread *m_thread = nullptr;
    bool m_inUse = false;
    int m_releases = 0;
};

class FakeFrames : public VideoFrameSource {
public:
    std::optional<QImage> frame;
    std::optional<QImage> frameForText(const QString &) override { return frame; }
};

const Lines kScreen = {line("Quarterly planning review", 0.9, 0.05),
                       line("The numbers for the third quarter are in and they look good", 0.7, 0.02)};
constexpr int kScreenWidth = 40;
constexpr int kBlankWidth = 41;
constexpr int kBarWidth = 42;

}  // namespace

class TestCaptureHistoryNaming : public QObject {
    Q_OBJECT

    std::unique_ptr<VaultFixture> m_fixture;
    std::unique_ptr<FakeRecognizer> m_fake;
    std::shared_ptr<FakeLanguageModel> m_model;
    std::shared_ptr<FakeFrames> m_frames;
    QList<CaptureHistoryRecord> m_pushed;

    CaptureHistoryManager &open(bool withModel = false) {
        m_fixture = std::make_unique<VaultFixture>();
        CaptureHistoryManager &vault = m_fixture->open();
        m_fake = std::make_unique<FakeRecognizer>();
        m_fake->byWidth = {{kScreenWidth, kScreen}};
        m_model = std::make_shared<FakeLanguageModel>();
        if (!withModel) m_model->reason = QStringLiteral("On-device titles aren't available on this system.");
        m_frames = std::make_shared<FakeFrames>();
        vault.setTextRecognitionBackends({m_fake->function(), m_frames, m_model, m_fake->release(), 200});
        m_pushed.clear();
        vault.setMetadataSyncHook([this](const CaptureHistoryRecord &r) { m_pushed << r; });
        return vault;
    }
    CaptureHistoryRecord still(int width, const QString &title = QStringLiteral("Screenshot")) {
        static int n = 0;
        const QString path = m_fixture->saveDir() + QStringLiteral("/shot-%1.png").arg(++n);
        VaultFixture::image(width, 10).save(path, "png");
        CaptureHistoryRecord r = VaultFixture::stillAt(path, QDateTime::currentDateTimeUtc(), title);
        VaultFixture::image(width, 10).save(path, "png");  // stillAt drew its own 4x4 picture
        return r;
    }
    // Lets queued inserts run, waits for every pass and model request, then
    // for the index writes.
    void settle() {
        m_fixture->settle();
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->vault->naming().isIdle(), 10000);
        m_fixture->settle();
    }
    CaptureHistoryRecord current(const QUuid &id) { return *m_fixture->vault->record(id); }

private Q_SLOTS:
    void cleanup() {
        if (m_fake) m_fake->gate.release(1000);  // a failed test must not leave the worker waiting
        m_fixture.reset();
    }

    void newCaptureIsNamedFromItsText() {
        LogCapture log;
        auto &vault = open();
        log.take();  // the settings\' own start-up lines
        const auto record = still(kScreenWidth);
        vault.insert(record);
        settle();
        const auto named = current(record.id);
        QCOMPARE(named.ocrText, std::optional<QString>("Quarterly planning review\nThe numbers for the third quarter "
                                                       "are in and they look good"));
        QCOMPARE(named.title, QStringLiteral("Quarterly planning review"));
        QVERIFY(named.titleIsAuto);  // the generic title was replaced
        QCOMPARE(named.caption, std::optional<QString>("The numbers for the third quarter are in and they look good"));
        QVERIFY(named.captionIsAuto);
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(QRegularExpression("^screenshot record " + record.shortId() +
                                    ": 2 lines in \\d+ms, title available, description available$")
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], "on-device model not used — On-device titles aren't available on this system.");
        QCOMPARE(m_pushed.size(), 1);
        QCOMPARE(m_pushed[0].title, QStringLiteral("Quarterly planning review"));
        // Stored, and never recognized again.
        vault.backfillTextRecognition();
        settle();
        QCOMPARE(m_fake->widths(), QList<int>({kScreenWidth}));

        // The model's unavailability was said once; the next capture is
        // named without saying it again.
        vault.insert(still(kScreenWidth));
        settle();
        QCOMPARE(m_fake->widths(), QList<int>({kScreenWidth, kScreenWidth}));
        QVERIFY(!log.take().join('\n').contains("on-device model not used"));
    }

    // Closing the vault while a long pass reads ends that pass at once,
    // instead of waiting for its end; the record, left without text, is
    // read at the next opening's backfill.
    void closingEndsTheRunningPass() {
        auto &vault = open();
        std::atomic<bool> started{false}, stopped{false};
        auto slow = [&](const QImage &) {
            started = true;
            QDeadlineTimer readFor(60000);  // a long Scroll Snip on a busy machine
            while (!readFor.hasExpired() && !OcrEngine::stopRequested()) QThread::msleep(5);
            stopped = OcrEngine::stopRequested();
            return kScreen;
        };
        vault.setTextRecognitionBackends({slow, m_frames, m_model, m_fake->release(), 200});
        const auto record = still(kScreenWidth);
        vault.insert(record);
        QTRY_VERIFY_WITH_TIMEOUT(started.load(), 20000);
        QElapsedTimer clock;
        clock.start();
        m_fixture->close();
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(stopped.load());

        auto &reopened = m_fixture->open();
        QVERIFY(!current(record.id).ocrText);
        reopened.setTextRecognitionBackends({m_fake->function(), m_frames, m_model, m_fake->release(), 200});
        reopened.backfillTextRecognition();
        settle();
        QCOMPARE(current(record.id).title, QStringLiteral("Quarterly planning review"));
    }

    // An idle recognizer is released on its own thread, once per quiet
    // spell, and the next capture is still recognized.
    void idleRecognizerIsReleased() {
        auto &vault = open();
        vault.insert(still(kScreenWidth));
        settle();
        QTRY_COMPARE(m_fake->releases(), 1);
        vault.insert(still(kScreenWidth));
        settle();
        QCOMPARE(m_fake->widths(), QList<int>({kScreenWidth, kScreenWidth}));
        QTRY_COMPARE(m_fake->releases(), 2);
    }

    void userNamesAreKept() {
        auto &vault = open(true);
        auto mine = still(kScreenWidth, QStringLiteral("My budget notes"));
        mine.caption = QStringLiteral("for Friday");
        auto sourceTitled = still(kScreenWidth, QStringLiteral("Mail — Inbox"));
        sourceTitled.titleIsAuto = true;
        sourceTitled.caption = QStringLiteral("my caption");
        vault.insert(mine);
        vault.insert(sourceTitled);
        settle();
        // Recognition and the model both ran; the user's title and caption stay.
        QCOMPARE(m_model->prompts().size(), 2);
        const auto kept = current(mine.id);
        QCOMPARE(kept.title, QStringLiteral("My budget notes"));
        QCOMPARE(kept.caption, std::optional<QString>("for Friday"));
        QVERIFY(kept.ocrText && !kept.ocrText->isEmpty());
        // The automatic source title gives way, the user's caption does not;
        // the model's title is the last automatic stage.
        const auto renamed = current(sourceTitled.id);
        QCOMPARE(renamed.title, QStringLiteral("Budget review"));
        QVERIFY(renamed.titleIsAuto);
        QCOMPARE(renamed.caption, std::optional<QString>("my caption"));
        QVERIFY(!renamed.captionIsAuto);
    }

    void modelNamesReplaceAutomaticOnes() {
        LogCapture log;
        auto &vault = open(true);
        log.take();  // the settings\' own start-up lines
        const auto record = still(kScreenWidth);
        vault.insert(record);
        settle();
        const auto named = current(record.id);
        QCOMPARE(named.title, QStringLiteral("Budget review"));
        QCOMPARE(named.caption, std::optional<QString>("A spreadsheet of costs"));
        QCOMPARE(m_model->prompts(), QStringList({"Text read from the screen:\n" + *named.ocrText}));
        QVERIFY(log.take().last().startsWith("on-device model completed in "));
        QCOMPARE(m_pushed.size(), 2);  // after the heuristic names, and after the model's

        // Text too short for the model: no request.
        m_fake->byWidth[kScreenWidth] = {line("Short text here", 0.9, 0.05)};
        vault.insert(still(kScreenWidth));
        settle();
        QCOMPARE(m_model->prompts().size(), 1);
    }

    void settingOffMeansNoWork() {
        LogCapture log;
        auto &vault = open(true);
        log.take();  // the settings\' own start-up lines
        m_fixture->settings->setTextRecognition(false);
        auto record = still(kScreenWidth, QStringLiteral("Editor — notes.txt"));
        record.titleIsAuto = true;  // named after its source
        vault.insert(record);
        settle();
        QVERIFY(m_fake->widths().isEmpty());
        QVERIFY(m_model->prompts().isEmpty());
        QCOMPARE(current(record.id).ocrText, std::optional<QString>());
        QCOMPARE(current(record.id).title, QStringLiteral("Editor — notes.txt"));
        QVERIFY(log.take().isEmpty());
        vault.backfillTextRecognition();
        settle();
        QVERIFY(m_fake->widths().isEmpty());

        // Switched on: what was missed is recognized.
        m_fixture->settings->setTextRecognition(true);
        settle();
        const QStringList lines = log.take();
        QVERIFY2(lines.value(0) == QStringLiteral("backfilling 1 captures"), qPrintable(log.text()));
        QCOMPARE(current(record.id).title, QStringLiteral("Budget review"));
    }

    void switchingOffStopsQueuedPasses() {
        auto &vault = open();
        m_fixture->settings->setTextRecognition(false);
        std::vector<CaptureHistoryRecord> records;
        for (int i = 0; i < 5; ++i) {
            records.push_back(still(kScreenWidth));
            vault.insert(records.back());
        }
        m_fixture->settle();
        m_fake->gate.acquire(m_fake->gate.available());  // the first pass waits at the gate
        m_fixture->settings->setTextRecognition(true);
        QTRY_COMPARE(m_fake->gate.available(), 0);
        m_fixture->settings->setTextRecognition(false);
        m_fake->gate.release(1000);
        settle();
        QCOMPARE(m_fake->widths().size(), 1);  // only the pass already running
        int recognized = 0;
        for (const auto &r : records) recognized += current(r.id).ocrText ? 1 : 0;
        QCOMPARE(recognized, 1);
    }

    void eachRecordIsRecognizedOnce() {
        auto &vault = open();
        m_fixture->settings->setTextRecognition(false);
        for (int i = 0; i < 4; ++i) vault.insert(still(kScreenWidth));
        m_fixture->settle();
        m_fake->gate.acquire(m_fake->gate.available());
        m_fixture->settings->setTextRecognition(true);  // backfills all four
        vault.backfillTextRecognition();                // queued already: nothing more
        vault.backfillTextRecognition();
        m_fake->gate.release(1000);
        settle();
        QCOMPARE(m_fake->widths().size(), 4);
    }

    void lateResultsKeepWhatTheUserDid() {
        auto &vault = open(true);
        m_fake->gate.acquire(m_fake->gate.available());
        const auto renamed = still(kScreenWidth);
        const auto removed = still(kScreenWidth);
        vault.insert(renamed);
        vault.insert(removed);
        m_fixture->settle();
        // While recognition runs, the user renames one capture and deletes the other.
        vault.updateDetails(renamed.id, QStringLiteral("Taxes 2024"), QStringLiteral("receipts"));
        QVERIFY(vault.deleteRecord(current(removed.id)));
        m_fake->gate.release(1000);
        settle();
        const auto kept = current(renamed.id);
        QCOMPARE(kept.title, QStringLiteral("Taxes 2024"));
        QCOMPARE(kept.caption, std::optional<QString>("receipts"));
        QVERIFY(kept.ocrText);
        QVERIFY(!vault.record(removed.id));
        QCOMPARE(m_fake->widths().size(), 1);  // the removed capture was skipped when its turn came
    }

    void imageWithoutTextIsRecognizedOnce() {
        LogCapture log;
        auto &vault = open();
        log.take();  // the settings\' own start-up lines
        const auto record = still(kBlankWidth);
        vault.insert(record);
        settle();
        QCOMPARE(current(record.id).ocrText, std::optional<QString>(QString()));
        QCOMPARE(current(record.id).title, QStringLiteral("Screenshot"));
        QVERIFY(log.take().first().endsWith("ms, no title candidate, no description"));
        QVERIFY(m_pushed.isEmpty());  // a generic title is never pushed
        vault.backfillTextRecognition();
        settle();
        QCOMPARE(m_fake->widths().size(), 1);
    }

    void unreadableImageIsRetriedLater() {
        LogCapture log;
        auto &vault = open();
        log.take();  // the settings\' own start-up lines
        auto record = still(kScreenWidth);
        VaultFixture::writeFile(record.filePath, "not a png");
        vault.insert(record);
        settle();
        QCOMPARE(current(record.id).ocrText, std::optional<QString>());
        QVERIFY(log.take().contains("no image for record " + record.shortId()));
        VaultFixture::image(kScreenWidth, 10).save(record.filePath, "png");
        vault.backfillTextRecognition();
        settle();
        QCOMPARE(current(record.id).title, QStringLiteral("Quarterly planning review"));
    }

    // A picture far larger than any screen (a PNG that says 12000x9000) is
    // not decoded for recognition: it is marked as having no text, so later
    // starts do not decode it again either.
    void hugePictureIsNotRecognized() {
        LogCapture log;
        auto &vault = open();
        auto record = still(kScreenWidth);
        // The signature, a header chunk and the start of the pixels are all
        // a reader needs for the size.
        const auto chunk = [](const QByteArray &type, const QByteArray &data) {
            const QByteArray typed = type + data;
            const auto crc =
                quint32(::crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size())));
            QByteArray out;
            for (const quint32 value : {quint32(data.size()), crc}) {
                if (!out.isEmpty()) out += typed;
                for (int shift = 24; shift >= 0; shift -= 8) out.append(char((value >> shift) & 0xff));
            }
            return out;
        };
        QByteArray size;
        for (const quint32 side : {12000u, 9000u})
            for (int shift = 24; shift >= 0; shift -= 8) size.append(char((side >> shift) & 0xff));
        const QByteArray header = QByteArray("\x89PNG\r\n\x1a\n", 8) +
                                  chunk("IHDR", size + QByteArray("\x08\x00\x00\x00\x00", 5)) +  // 8-bit grey
                                  chunk("IDAT", QByteArray());
        VaultFixture::writeFile(record.filePath, header);
        QCOMPARE(QImageReader(record.filePath).size(), QSize(12000, 9000));
        vault.insert(record);
        settle();
        QCOMPARE(current(record.id).ocrText, std::optional<QString>(QString()));
        QVERIFY(m_fake->widths().isEmpty());
        QVERIFY(log.contains("image of record " + record.shortId() + " too large for text recognition"));
    }

    void recordingsAreReadFromOneFrame() {
        LogCapture log;
        auto &vault = open();
        log.take();  // the settings\' own start-up lines
        CaptureHistoryRecord video;
        video.id = QUuid::createUuid();
        video.kind = CaptureHistoryKind::video;
        video.filePath = m_fixture->saveDir() + "/snip-1.mp4";
        video.title = QStringLiteral("snip-1.mp4");
        video.createdAt = QDateTime::currentDateTimeUtc();
        m_frames->frame = VaultFixture::image(kScreenWidth, 10);
        vault.insert(video);
        settle();
        QCOMPARE(current(video.id).title, QStringLiteral("Quarterly planning review"));

        // A take of the screen the recording bar sits on has the bar in its
        // frames: its note and timer, larger and higher than the page's
        // heading, name nothing.
        auto withBar = video;
        withBar.id = QUuid::createUuid();
        withBar.filePath = m_fixture->saveDir() + "/snip-3.mp4";
        withBar.title = QStringLiteral("snip-3.mp4");
        Lines barAndScreen = {line("00:03 Included in the recording", 0.99, 0.08), line("00:03", 0.95, 0.08)};
        barAndScreen.insert(barAndScreen.end(), kScreen.begin(), kScreen.end());
        m_fake->byWidth[kBarWidth] = barAndScreen;
        m_frames->frame = VaultFixture::image(kBarWidth, 10);
        vault.insert(withBar);
        settle();
        QCOMPARE(current(withBar.id).title, QStringLiteral("Quarterly planning review"));
        QVERIFY(!current(withBar.id).ocrText->contains(QStringLiteral("Included")));
        // The bar's small light text is often misread (seen in the first
        // frame of a recovered take): a misreading names nothing either.
        const QStringList misreadings = {"Included inthe recording", "Included in the recor N",
                                         "00:12 Not inciuded in the recording", "Paused — nothing is being recor"};
        for (const QString &misread : misreadings) {
            auto take = video;
            take.id = QUuid::createUuid();
            take.filePath = m_fixture->saveDir() + "/snip-misread-" + take.shortId() + ".mp4";
            take.title = QFileInfo(take.filePath).fileName();
            Lines lines = {line(misread, 0.99, 0.08)};
            lines.insert(lines.end(), kScreen.begin(), kScreen.end());
            m_fake->byWidth[kBarWidth] = lines;
            vault.insert(take);
            settle();
            QCOMPARE(current(take.id).title, QStringLiteral("Quarterly planning review"));
            QVERIFY2(!current(take.id).caption.value_or(QString()).contains(QStringLiteral("recor")),
                     qPrintable(misread));
        }

        auto silent = video;
        silent.id = QUuid::createUuid();
        silent.filePath = m_fixture->saveDir() + "/snip-2.mp4";
        silent.title = QStringLiteral("snip-2.mp4");
        m_frames->frame.reset();
        log.take();
        vault.insert(silent);
        settle();
        QCOMPARE(current(silent.id).ocrText, std::optional<QString>(QString()));
        QCOMPARE(log.take().first(), QStringLiteral("could not extract a video frame"));
    }

    void copyText() {
        auto &vault = open();
        m_fixture->settings->setTextRecognition(false);
        auto withText = still(kBlankWidth);
        withText.ocrText = QStringLiteral("a\n\nb");
        auto oneLine = still(kBlankWidth);
        oneLine.ocrText = QStringLiteral("only line");
        auto empty = still(kBlankWidth);
        empty.ocrText = QString();
        const auto never = still(kScreenWidth);
        for (const auto &r : {withText, oneLine, empty, never}) vault.insert(r);
        m_fixture->settle();
        auto &notices = m_fixture->notifier.notices;

        vault.copyText(withText);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\n\nb"));
        QCOMPARE(notices.last().title, QStringLiteral("Text Copied"));
        QCOMPARE(notices.last().body, QStringLiteral("2 lines ready to paste."));
        QVERIFY(!notices.last().sound && !notices.last().critical);
        vault.copyText(oneLine);
        QCOMPARE(notices.last().body, QStringLiteral("1 line ready to paste."));
        vault.copyText(empty);
        QCOMPARE(notices.last().title, QStringLiteral("No Text Found"));
        QCOMPARE(notices.last().body, QStringLiteral("There's no readable text in this capture."));

        // Never recognized, the setting off: Copy Text recognizes all the same.
        LogCapture log;
        log.take();
        const qsizetype before = notices.size();
        vault.copyText(never);
        QCOMPARE(log.take().value(0), "copyText: recognizing record " + never.shortId() + " on demand");
        QTRY_COMPARE(notices.size(), before + 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), *current(never.id).ocrText);
        QCOMPARE(current(never.id).title, QStringLiteral("Quarterly planning review"));
        QCOMPARE(notices.last().body, QStringLiteral("2 lines ready to paste."));
    }

    // An explicit Copy Text does not wait behind a long backfill.
    void copyTextGoesFirst() {
        auto &vault = open();
        m_fixture->settings->setTextRecognition(false);
        std::vector<CaptureHistoryRecord> records;
        for (int i = 0; i < 4; ++i) {
            records.push_back(still(kScreenWidth + 10 + i));
            vault.insert(records.back());
        }
        m_fixture->settle();
        m_fake->gate.acquire(m_fake->gate.available());
        m_fixture->settings->setTextRecognition(true);
        QTRY_COMPARE(m_fake->gate.available(), 0);  // the first pass holds the worker
        vault.copyText(records.front());            // the oldest, queued last
        m_fake->gate.release(1000);
        settle();
        const QList<int> order = m_fake->widths();
        QCOMPARE(order.size(), 4);
        QCOMPARE(order[1], kScreenWidth + 10);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureHistoryNaming)
#include "tst_capture_history_naming.moc"
