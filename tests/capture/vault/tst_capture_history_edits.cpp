#include "VaultTestSupport.h"
#include "testing/AnnotationMetaType.h"

#include "capture/vault/VaultFiles.h"

#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CapturePng.h"

#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <sys/stat.h>

namespace {

EditorEdits editsWith(int annotations, QSizeF imageSize, std::optional<QRectF> crop = std::nullopt) {
    EditorEdits edits;
    for (int i = 0; i < annotations; ++i) {
        Annotation a;
        a.start = QPointF(i, i);
        a.end = QPointF(i + 10, i + 20);
        edits.annotations.append(a);
    }
    edits.cropRect = crop;
    edits.imageSize = imageSize;
    return edits;
}

// A vault that reads no text from its captures: the text pass runs on its own
// worker and writes the recognised text into the record whenever it ends,
// while these tests compare a record before and after a save.
struct EditsVault : VaultFixture {
    EditsVault() { settings->setTextRecognition(false); }
};

}  // namespace

class TestCaptureHistoryEdits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Saved edits beyond what any real document holds, or damaged, are
    // refused when the capture is reopened: it opens without them, and the
    // file is kept aside (a later saving would write over it).
    void oversizeEditsAreSetAside_data() {
        QTest::addColumn<AnnotationKind>("kind");
        QTest::addColumn<qsizetype>("textLength");
        QTest::addColumn<qsizetype>("points");
        QTest::addColumn<int>("copies");
        QTest::newRow("5 MB text") << AnnotationKind::text << qsizetype(5'000'000) << qsizetype(0) << 1;
        QTest::newRow("stroke of 300,000 points") << AnnotationKind::pen << qsizetype(0) << qsizetype(300'000) << 1;
        QTest::newRow("stroke of 2,000,000 points") << AnnotationKind::pen << qsizetype(0) << qsizetype(2'000'000) << 1;
        QTest::newRow("20,000 annotations") << AnnotationKind::arrow << qsizetype(0) << qsizetype(0) << 20'000;
        QTest::newRow("six strokes of 90,000 points") << AnnotationKind::pen << qsizetype(0) << qsizetype(90'000) << 6;
        QTest::newRow("not JSON") << AnnotationKind::arrow << qsizetype(-1) << qsizetype(0) << 1;
    }
    void oversizeEditsAreSetAside() {
        QFETCH(AnnotationKind, kind);
        QFETCH(qsizetype, textLength);
        QFETCH(qsizetype, points);
        QFETCH(int, copies);
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(20, 10, 1.0, Qt::red), false);
        f.settle();
        QVERIFY(vault.saveEdits(editsWith(1, {20, 10}), VaultFixture::image(20, 10, 1.0, Qt::blue), record->id));
        const QString editsFile = f.root() + "/Edits/" + record->idText() + ".json";
        const QByteArray hostile = textLength < 0 ? QByteArray("{\"annotations\": [")
                                                  : VaultFixture::hostileEdits(kind, textLength, points, copies);
        VaultFixture::writeFile(editsFile, hostile);

        const auto reopened = vault.editable(vault.records()[0]);
        QVERIFY(reopened);
        QVERIFY(!reopened->edits);
        QVERIFY(reopened->editsSetAside);
        QCOMPARE(reopened->image.pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(!QFileInfo::exists(editsFile));
        const QStringList aside = QDir(f.root() + "/Edits").entryList({record->idText() + ".json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(VaultFixture::readFile(f.root() + "/Edits/" + aside[0]), hostile);
    }

    // The vault reads edits files and capture files named by records: a FIFO
    // there must fail at once instead of blocking the main thread.
    void readingAFifoFailsAtOnce() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("edits.json");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        int error = 0;
        QVERIFY(!VaultFiles::readAll(fifo, &error));
        QCOMPARE(error, EINVAL);
        QVERIFY(!VaultFiles::readAll(dir.filePath("missing"), &error));
        QCOMPARE(error, ENOENT);
    }

    // Two savings and a reopening: the original is kept once, the document
    // and the capture file follow the latest saving.
    void saveTwiceThenReopen() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(200, 100, 2.0, Qt::red), false);
        f.settle();
        const QByteArray preEdit = VaultFixture::readFile(record->filePath);
        const QString original = f.root() + "/Original/" + record->idText() + ".png";
        const QString editsFile = f.root() + "/Edits/" + record->idText() + ".json";

        QVERIFY(vault.saveEdits(editsWith(1, {100, 50}), VaultFixture::image(160, 80, 2.0, Qt::blue), record->id));
        QCOMPARE(vault.records()[0].originalPath, std::optional<QString>(original));
        QCOMPARE(VaultFixture::readFile(original), preEdit);
        QCOMPARE(vault.records()[0].width, 80);
        QCOMPARE(vault.records()[0].height, 40);
        QCOMPARE(QImage(record->filePath).pixelColor(0, 0), QColor(Qt::blue));

        vault.saveEdits(editsWith(3, {100, 50}, QRectF(10, 10, 80, 40)), VaultFixture::image(40, 20, 1.0, Qt::green),
                        record->id);
        QCOMPARE(VaultFixture::readFile(original), preEdit);
        QCOMPARE(QImage(record->filePath).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(EditorEdits::decode(VaultFixture::readFile(editsFile))->annotations.size(), 3);
        for (const QString &p : {original, editsFile}) QCOMPARE(VaultFixture::modeOf(p), 0600);
        f.settle();
        QVERIFY(CaptureHistoryIndex::decode(VaultFixture::readFile(f.indexPath())).records == vault.records());

        const auto reopened = vault.editable(vault.records()[0]);
        QVERIFY(reopened);
        QCOMPARE(reopened->image.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(reopened->image.size(), QSize(200, 100));
        QCOMPARE(reopened->pointSize, QSizeF(100, 50));
        QVERIFY(reopened->edits);
        QCOMPARE(reopened->edits->annotations.size(), 3);
        QCOMPARE(reopened->edits->cropRect, std::optional<QRectF>(QRectF(10, 10, 80, 40)));
    }

    // The index lost the record's link to its original (the save after the
    // first editing never reached the disk). The next saving must keep the
    // untouched original, not replace it with the already annotated file.
    void originalKeptWhenIndexLostItsPath() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(20, 10, 1.0, Qt::red), false);
        f.settle();
        const QByteArray preEdit = VaultFixture::readFile(record->filePath);
        vault.saveEdits(editsWith(1, {20, 10}), VaultFixture::image(20, 10, 1.0, Qt::blue), record->id);
        f.close();
        CaptureHistoryRecord stale = *record;
        VaultFixture::writeFile(f.indexPath(), *CaptureHistoryIndex::encode({stale}));

        auto &reopened = f.open();
        QVERIFY(!reopened.record(record->id)->originalPath);
        reopened.saveEdits(editsWith(2, {20, 10}), VaultFixture::image(20, 10, 1.0, Qt::green), record->id);
        const QString original = f.root() + "/Original/" + record->idText() + ".png";
        QCOMPARE(VaultFixture::readFile(original), preEdit);
        QCOMPARE(reopened.record(record->id)->originalPath, std::optional<QString>(original));
        QCOMPARE(QImage(record->filePath).pixelColor(0, 0), QColor(Qt::green));
        const auto editable = reopened.editable(*reopened.record(record->id));
        QVERIFY(editable);
        QCOMPARE(editable->image.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(editable->edits->annotations.size(), 2);
    }

    // A JPEG capture: the original copy is named .png but holds the JPEG
    // bytes; the capture keeps its name and holds PNG data from then on.
    void jpegCaptureKeepsItsBytesAsOriginal() {
        EditsVault f;
        const QString jpg = f.saveDir() + "/photo.jpg";
        QVERIFY(VaultFixture::image(64, 32, 1.0, Qt::yellow).save(jpg, "jpg"));
        const QByteArray jpegBytes = VaultFixture::readFile(jpg);
        CaptureHistoryRecord r;
        r.id = QUuid::createUuid();
        r.title = QStringLiteral("photo");
        r.filePath = jpg;
        r.createdAt = QDateTime::currentDateTimeUtc();
        r.width = 64;
        r.height = 32;
        auto &vault = f.open();
        vault.insert(r);
        f.settle();
        vault.saveEdits(editsWith(1, {64, 32}), VaultFixture::image(64, 32), r.id);
        QCOMPARE(VaultFixture::readFile(f.root() + "/Original/" + r.idText() + ".png"), jpegBytes);
        QVERIFY(VaultFixture::readFile(jpg).startsWith("\x89PNG"));
    }

    void reopenAtSavedGeometry() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(1600, 1200, 1.0), false);
        f.settle();
        vault.saveEdits(editsWith(2, {800, 600}), VaultFixture::image(1600, 1200, 2.0), record->id);
        const auto reopened = vault.editable(*vault.record(record->id));
        QVERIFY(reopened);
        QCOMPARE(reopened->image.deviceIndependentSize(), QSizeF(800, 600));
        QCOMPARE(reopened->pointSize, QSizeF(800, 600));

        // An unreadable edits file reopens the original without edits.
        VaultFixture::writeFile(f.root() + "/Edits/" + record->idText() + ".json", "{\"annotations\":[");
        const auto plain = vault.editable(*vault.record(record->id));
        QVERIFY(plain && !plain->edits);
        QCOMPARE(plain->pointSize, QSizeF(800, 600));  // the record's size after the saving
    }

    void nothingIsWrittenWithoutAnImageRecord() {
        EditsVault f;
        auto &vault = f.open();
        QVERIFY(!vault.saveEdits(editsWith(1, {10, 10}), VaultFixture::image(10, 10), QUuid::createUuid()));
        QVERIFY(QDir(f.root() + "/Original").isEmpty());
        QVERIFY(QDir(f.root() + "/Edits").isEmpty());

        // A recording is never overwritten with a picture.
        CaptureHistoryRecord video;
        video.id = QUuid::createUuid();
        video.kind = CaptureHistoryKind::video;
        video.title = QStringLiteral("rec.mp4");
        video.filePath = f.saveDir() + "/rec.mp4";
        video.createdAt = QDateTime::currentDateTimeUtc();
        VaultFixture::writeFile(video.filePath, "mp4 bytes");
        vault.insert(video);
        f.settle();
        QVERIFY(!vault.saveEdits(editsWith(1, {10, 10}), VaultFixture::image(10, 10), video.id));
        QCOMPARE(VaultFixture::readFile(video.filePath), QByteArray("mp4 bytes"));
        QVERIFY(QDir(f.root() + "/Original").isEmpty());
        QVERIFY(!vault.editable(video));
    }

    void unreadableCaptureChangesNothing() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(10, 10), false);
        f.settle();
        QFile::remove(record->filePath);
        QVERIFY(!vault.saveEdits(editsWith(1, {10, 10}), VaultFixture::image(10, 10), record->id));
        QVERIFY(*vault.record(record->id) == *record);
        QVERIFY(QDir(f.root() + "/Edits").isEmpty());
        QVERIFY(!vault.editable(*record));
    }

    // Edits that cannot be encoded (a non-finite number) still save the
    // flattened image; the capture then reopens without annotations, and
    // the save says it did not keep them.
    void unencodableEditsStillSaveTheImage() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(10, 10, 1.0, Qt::red), false);
        f.settle();
        EditorEdits bad = editsWith(1, {10, 10});
        bad.annotations[0].style.strokeWidth = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!vault.saveEdits(bad, VaultFixture::image(10, 10, 1.0, Qt::blue), record->id));
        QCOMPARE(QImage(record->filePath).pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(vault.record(record->id)->originalPath);
        QVERIFY(QDir(f.root() + "/Edits").isEmpty());
    }

    // The file work of a save runs on a worker while the main thread goes on:
    // held in its write, a main-thread timer keeps ticking and the record
    // stays as it was; two saves in a row land in order (the later one on
    // disk and in the record), each answered on the main thread, and the
    // files are byte for byte those of the waiting save.
    void backgroundSavesWriteOffTheMainThreadInOrder() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(20, 10, 1.0, Qt::red), false);
        f.settle();
        const QByteArray originalBytes = VaultFixture::readFile(record->filePath);

        QSemaphore release;
        std::atomic<int> entered{0};
        std::atomic<bool> onMainThread{false};
        QThread *mainThread = QThread::currentThread();
        vault.setEditsWriteHook([&] {
            if (QThread::currentThread() == mainThread) {
                onMainThread = true;  // never wait here: nothing could release it
                return;
            }
            ++entered;
            release.acquire();
        });
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);

        QList<std::pair<int, bool>> answers;
        QList<bool> answeredOnMain;
        const auto answer = [&](int which) {
            return [&, which](bool stored) {
                answers.append({which, stored});
                answeredOnMain.append(QThread::currentThread() == mainThread);
            };
        };
        vault.saveEditsInBackground(editsWith(1, {20, 10}), VaultFixture::image(20, 10, 1.0, Qt::blue), record->id,
                                    answer(1));
        const QImage later = VaultFixture::image(40, 20, 2.0, Qt::green);
        const EditorEdits laterEdits = editsWith(2, {20, 10});
        vault.saveEditsInBackground(laterEdits, later, record->id, answer(2));
        QVERIFY2(!onMainThread, "the save wrote on the main thread");
        QTRY_COMPARE(entered.load(), 1);
        const int ticksBefore = ticks;
        QTRY_VERIFY(ticks >= ticksBefore + 5);
        QVERIFY(answers.isEmpty());
        QVERIFY(*vault.record(record->id) == *record);
        QCOMPARE(VaultFixture::readFile(record->filePath), originalBytes);

        release.release(2);
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers, (QList<std::pair<int, bool>>{{1, true}, {2, true}}));
        QCOMPARE(answeredOnMain, (QList<bool>{true, true}));
        QCOMPARE(QImage(record->filePath).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(vault.record(record->id)->width, 20);
        const auto reopened = vault.editable(*vault.record(record->id));
        QVERIFY(reopened && reopened->edits);
        QCOMPARE(reopened->edits->annotations.size(), 2);
        QCOMPARE(VaultFixture::readFile(f.root() + "/Original/" + record->idText() + ".png"), originalBytes);

        // The same save made waiting writes the same bytes.
        EditsVault g;
        auto &other = g.open();
        const auto twin = other.recordScreenshot(VaultFixture::image(20, 10, 1.0, Qt::red), false);
        g.settle();
        QVERIFY(other.saveEdits(laterEdits, later, twin->id));
        QCOMPARE(VaultFixture::readFile(record->filePath), VaultFixture::readFile(twin->filePath));
        QCOMPARE(VaultFixture::readFile(f.root() + "/Edits/" + record->idText() + ".json"),
                 VaultFixture::readFile(g.root() + "/Edits/" + twin->idText() + ".json"));
    }

    // A waiting save asked for after one in the background lands after it,
    // and the background save's late answer does not set the record back
    // to its own size.
    void waitingSaveAfterABackgroundOneWins() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(20, 10, 1.0, Qt::red), false);
        f.settle();
        bool answered = false;
        vault.saveEditsInBackground(editsWith(1, {20, 10}), VaultFixture::image(20, 10, 1.0, Qt::blue), record->id,
                                    [&](bool) { answered = true; });
        QVERIFY(vault.saveEdits(editsWith(3, {30, 15}), VaultFixture::image(30, 15, 1.0, Qt::green), record->id));
        QTRY_VERIFY(answered);
        QCOMPARE(QImage(record->filePath).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(vault.record(record->id)->width, 30);
        QCOMPARE(vault.editable(*vault.record(record->id))->edits->annotations.size(), 3);
    }

    // A save that cannot keep the original (its folder cannot be made, even
    // for root) answers false on the main thread and changes nothing.
    void backgroundSaveThatFailsChangesNothing() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(10, 10, 1.0, Qt::red), false);
        f.settle();
        const QByteArray before = VaultFixture::readFile(record->filePath);
        QVERIFY(QDir(f.root() + "/Original").removeRecursively());
        VaultFixture::writeFile(f.root() + "/Original", "a file where the folder should be");
        std::optional<bool> stored;
        vault.saveEditsInBackground(editsWith(1, {10, 10}), VaultFixture::image(10, 10, 1.0, Qt::blue), record->id,
                                    [&](bool ok) { stored = ok; });
        QTRY_VERIFY(stored.has_value());
        QVERIFY(!*stored);
        QCOMPARE(VaultFixture::readFile(record->filePath), before);
        QVERIFY(*vault.record(record->id) == *record);
        QVERIFY(QDir(f.root() + "/Edits").isEmpty());
    }

    // Quitting waits for a save still writing: its files and its record
    // reach the disk.
    void quittingWaitsForASaveUnderWay() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(10, 10, 1.0, Qt::red), false);
        f.settle();
        vault.setEditsWriteHook([] { QThread::msleep(300); });
        bool answered = false;
        vault.saveEditsInBackground(editsWith(1, {16, 8}), VaultFixture::image(16, 8, 1.0, Qt::blue), record->id,
                                    [&](bool) { answered = true; });
        vault.finishPendingWrites();
        QVERIFY(!answered);  // the editor that asked is not acted on while quitting
        QCOMPARE(vault.record(record->id)->width, 16);
        f.close();
        QCOMPARE(QImage(record->filePath).pixelColor(0, 0), QColor(Qt::blue));
        auto &reopened = f.open();
        QCOMPARE(reopened.record(record->id)->width, 16);
        QVERIFY(reopened.record(record->id)->originalPath);
        QCOMPARE(reopened.editable(*reopened.record(record->id))->edits->annotations.size(), 1);
    }

    void deletingNeverEditedRecordRemovesNothing() {
        EditsVault f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(10, 10), false);
        f.settle();
        vault.deleteSidecars(*record);
        QVERIFY(QFileInfo::exists(record->filePath));
        QVERIFY(vault.record(record->id));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureHistoryEdits)
#include "tst_capture_history_edits.moc"
