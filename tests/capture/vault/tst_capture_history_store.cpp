#include "support/WorkerPool.h"
#include "VaultTestSupport.h"

#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryIndexStore.h"
#include "testing/EventLoopMarker.h"
#include "testing/MainThreadPing.h"
#include "testing/LogCapture.h"
#include "capture/vault/CapturePng.h"
#include "platform/desktop/TrashMover.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QScopeGuard>
#include <QTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTest>

#include <atomic>

#include <sys/stat.h>

namespace {

QDateTime daysAgo(double days) {
    return QDateTime::currentDateTimeUtc().addSecs(-static_cast<qint64>(days * 86400));
}

void writeIndex(const QString &path, const std::vector<CaptureHistoryRecord> &records) {
    VaultFixture::writeFile(path, *CaptureHistoryIndex::encode(records));
}

std::vector<CaptureHistoryRecord> readStoreIndex(const QString &path) {
    const auto decoded = CaptureHistoryIndex::decode(VaultFixture::readFile(path));
    if (!decoded.isComplete()) qWarning("index on disk is not complete");
    return decoded.records;
}

QStringList setAsideFiles(const QString &root) {
    return QDir(root).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::Files);
}

}  // namespace

class TestCaptureHistoryStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A vault of 5,000 captures opens at once: its index is read on a
    // worker, held here until the test lets it go (read in the constructor,
    // the open would wait out the hold, 20 s). A capture saved while it is
    // read stays, first, beside every old record, each listed once; one
    // saved and deleted meanwhile stays deleted; nothing is written to the
    // index before its records are in, and what waited for them sees them
    // all. Quitting before the read ended keeps the capture saved meanwhile
    // with all the old records too.
    void largeIndexIsReadOffTheMainThread() {
        VaultFixture f;
        std::vector<CaptureHistoryRecord> old;
        for (int i = 0; i < 5000; ++i) {
            old.push_back(
                VaultFixture::stillAt(f.saveDir() + QStringLiteral("/old-%1.png").arg(i), daysAgo(1 + i * 0.001)));
        }
        writeIndex(f.indexPath(), old);
        const QByteArray indexBefore = VaultFixture::readFile(f.indexPath());
        QSemaphore go;
        CaptureHistoryIndexStore::setBeforeLoadHook([&go] { go.tryAcquire(1, 20000); });
        const auto unhook = qScopeGuard([&go] {
            go.release(4);
            CaptureHistoryIndexStore::setBeforeLoadHook({});
        });

        QElapsedTimer clock;
        clock.start();
        f.vault = std::make_unique<CaptureHistoryManager>(*f.vaultSettings, &f.notifier, f.support());
        CaptureHistoryManager &vault = *f.vault;
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!vault.isLoaded());
        size_t seenOnceLoaded = 0;
        vault.whenLoaded(&vault, [&] { seenOnceLoaded = vault.records().size(); });
        const auto kept = vault.recordScreenshot(VaultFixture::image(40, 30), false);
        const auto gone = vault.recordScreenshot(VaultFixture::image(40, 30, 1.0, Qt::blue), false);
        QVERIFY(kept && gone);
        QTRY_COMPARE(vault.records().size(), size_t(2));
        QVERIFY(vault.deleteRecord(*gone));
        QCOMPARE(vault.records().size(), size_t(1));
        QCOMPARE(seenOnceLoaded, size_t(0));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(VaultFixture::readFile(f.indexPath()), indexBefore);

        go.release();
        QTRY_VERIFY_WITH_TIMEOUT(vault.isLoaded(), 20000);
        QCOMPARE(vault.records().size(), size_t(5001));
        QCOMPARE(vault.records().front().id, kept->id);
        QCOMPARE(seenOnceLoaded, size_t(5001));
        QSet<QUuid> ids;
        QSet<QString> files;
        for (const CaptureHistoryRecord &r : vault.records()) {
            ids.insert(r.id);
            files.insert(r.filePath);
        }
        QCOMPARE(ids.size(), 5001);
        QCOMPARE(files.size(), 5001);
        QVERIFY(!ids.contains(gone->id));
        f.settle();
        std::vector<CaptureHistoryRecord> stored = readStoreIndex(f.indexPath());
        QCOMPARE(stored.size(), size_t(5001));
        QCOMPARE(stored.front().id, kept->id);

        // Quitting while the index is read, as the application quits.
        f.vault = std::make_unique<CaptureHistoryManager>(*f.vaultSettings, &f.notifier, f.support());
        const auto late = f.vault->recordScreenshot(VaultFixture::image(30, 20), false);
        QVERIFY(late);
        QVERIFY(!f.vault->isLoaded());
        go.release();
        f.vault->finishPendingWrites();
        f.vault->flush();
        f.vault.reset();
        stored = readStoreIndex(f.indexPath());
        QCOMPARE(stored.size(), size_t(5002));
        QCOMPARE(stored.front().id, late->id);
        QCOMPARE(stored[1].id, kept->id);
    }

    void stillCaptureGoesToMediaUnderItsOwnId() {
        VaultFixture f;
        auto &vault = f.open();
        QSignalSpy changed(&vault, &CaptureHistoryManager::recordsChanged);
        const auto record = vault.recordScreenshot(VaultFixture::image(300, 200, 2.0), false);
        QVERIFY(record);
        // Returned before it is listed: the insert runs later on the main thread.
        QVERIFY(vault.records().empty());
        QCOMPARE(record->filePath, f.root() + "/Media/" + record->idText() + ".png");
        QCOMPARE(record->width, 150);
        QCOMPARE(record->height, 100);
        QCOMPARE(record->title, QStringLiteral("Screenshot"));
        QVERIFY(!record->titleIsAuto);
        const QByteArray png = VaultFixture::readFile(record->filePath);
        QVERIFY(qAbs(CapturePng::storedDpi(png).value_or(0) - 144.0) < 0.05);

        f.settle();
        QCOMPARE(vault.records().size(), size_t(1));
        // The text pass may have ended meanwhile: its text is its own.
        CaptureHistoryRecord listed = vault.records()[0];
        listed.ocrText = record->ocrText;
        QVERIFY(listed == *record);
        QVERIFY(changed.count() >= 1);
        QVERIFY(readStoreIndex(f.indexPath()) == vault.records());
        QCOMPARE(VaultFixture::modeOf(f.indexPath()), 0600);
        for (const char *sub : {"", "/Media", "/Original", "/Edits"})
            QCOMPARE(VaultFixture::modeOf(f.root() + sub), 0700);
    }

    void backgroundCaptureEncodesOffTheMainThread() {
        VaultFixture f;
        auto &vault = f.open();
        const QDateTime captured(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::LocalTime);
        vault.setClock([captured] { return captured; });
        std::optional<CaptureHistoryRecord> result;
        bool called = false;
        QThread *calledOn = nullptr;
        vault.recordScreenshotInBackground(VaultFixture::image(300, 200, 2.0), true,
                                           [&](std::optional<CaptureHistoryRecord> record) {
                                               called = true;
                                               calledOn = QThread::currentThread();
                                               result = std::move(record);
                                           });
        QVERIFY(!called);  // never synchronously
        QTRY_VERIFY(called);
        QCOMPARE(calledOn, QThread::currentThread());
        QVERIFY(result);
        QCOMPARE(result->kind, CaptureHistoryKind::scrollSnip);
        QCOMPARE(result->createdAt, captured);
        QCOMPARE(result->width, 150);
        QCOMPARE(QImage::fromData(VaultFixture::readFile(result->filePath)).size(), QSize(300, 200));
        f.settle();
        QCOMPARE(vault.records().size(), size_t(1));

        // A store destroyed while encoding finishes the encode and never calls back.
        bool lateCall = false;
        {
            VaultFixture g;
            g.open().recordScreenshotInBackground(VaultFixture::image(2000, 2000), false,
                                                  [&](auto) { lateCall = true; });
        }
        // The encode finished inside the destructor; a completion it posted
        // would run before this marker.
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(!lateCall);
    }

    // The file is created and synced on the worker: while the worker holds on
    // just after writing, the file is already on disk, nothing was posted
    // back and the main thread goes on turning its event loop.
    void backgroundFileWriteLeavesTheMainThreadFree() {
        QSemaphore written;
        QSemaphore release;
        std::atomic<QThread *> writtenOn{nullptr};
        QString writtenPath;  // set before `written` is released, read after
        VaultFixture f;
        auto &vault = f.open();
        const auto unblock = qScopeGuard([&] { release.release(); });
        vault.setScreenshotWriteHook([&](const std::optional<QString> &path) {
            writtenOn = QThread::currentThread();
            writtenPath = path.value_or(QString());
            written.release();
            release.acquire();
        });
        std::optional<CaptureHistoryRecord> result;
        vault.recordScreenshotInBackground(VaultFixture::image(400, 300), false, [&](auto r) { result = r; });
        QVERIFY(written.tryAcquire(1, 20000));
        QVERIFY(writtenOn.load() != QThread::currentThread());
        QVERIFY(QFileInfo::exists(writtenPath));
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(!result);
        QVERIFY(vault.records().empty());

        release.release();
        QTRY_VERIFY(result);
        QCOMPARE(result->filePath, writtenPath);
        f.settle();
        QCOMPARE(vault.records().size(), size_t(1));
    }

    // Quitting with a capture in flight: once the event loop ended, the
    // pending write finishes and its record is listed before the last flush,
    // so file and record both reach the disk. The completion, a follow-up in
    // the user interface, does not run.
    void pendingWritesFinishBeforeQuitting() {
        VaultFixture f;
        auto &vault = f.open();
        bool called = false;
        vault.recordScreenshotInBackground(VaultFixture::image(2000, 2000), false, [&](auto) { called = true; });
        vault.finishPendingWrites();  // no turn of the event loop before
        QCOMPARE(vault.records().size(), size_t(1));
        vault.flush();
        const std::vector<CaptureHistoryRecord> onDisk = readStoreIndex(f.indexPath());
        QCOMPARE(onDisk.size(), size_t(1));
        QVERIFY(onDisk[0] == vault.records()[0]);
        QCOMPARE(QImage(onDisk[0].filePath).size(), QSize(2000, 2000));

        // The result the worker posted finds nothing left to apply.
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(vault.records().size(), size_t(1));
        QVERIFY(!called);
    }

    // A capture bears the title of its own source snapshot; one without a
    // snapshot (a pasted image) gets the generic title, never an earlier one's.
    void sourceTitleIsUsedAsAutomaticTitle() {
        VaultFixture f;
        f.settings->setTextRecognition(false);
        auto &vault = f.open();
        const auto record =
            vault.recordScreenshot(VaultFixture::image(10, 4000), true, QStringLiteral("Editor — notes.txt"));
        QVERIFY(record);
        QCOMPARE(record->kind, CaptureHistoryKind::scrollSnip);
        QCOMPARE(record->title, QStringLiteral("Editor — notes.txt"));
        QVERIFY(record->titleIsAuto);
        QVERIFY(!record->captionIsAuto);

        const auto plain = vault.recordScreenshot(VaultFixture::image(10, 10), false);
        QCOMPARE(plain->title, QStringLiteral("Screenshot"));
        QVERIFY(!plain->titleIsAuto);

        std::optional<CaptureHistoryRecord> later;
        vault.recordScreenshotInBackground(
            VaultFixture::image(10, 10), false, [&](auto r) { later = r; }, QStringLiteral("Mail — Inbox"));
        QTRY_VERIFY(later);
        QCOMPARE(later->title, QStringLiteral("Mail — Inbox"));
        QVERIFY(later->titleIsAuto);
    }

    void autoSaveNamesAreUniqueWithinOneSecond() {
        VaultFixture f;
        f.settings->setAutoSaveScreenshots(true);
        auto &vault = f.open();
        const QDateTime second(QDate(2025, 3, 7), QTime(14, 5, 9, 400), Qt::LocalTime);
        vault.setClock([second] { return second; });
        const QString base = f.saveDir() + "/Quibra Screenshot 2025-03-07 at 14.05.09";
        VaultFixture::writeFile(base + ".png", "someone else's file");

        const auto a = vault.recordScreenshot(VaultFixture::image(20, 20, 1.0, Qt::blue), false);
        const auto b = vault.recordScreenshot(VaultFixture::image(20, 20, 1.0, Qt::green), false);
        QVERIFY(a && b);
        QCOMPARE(a->filePath, base + " 2.png");
        QCOMPARE(b->filePath, base + " 3.png");
        QCOMPARE(VaultFixture::readFile(base + ".png"), QByteArray("someone else's file"));
        QCOMPARE(QImage(a->filePath).pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(QImage(b->filePath).pixelColor(0, 0), QColor(Qt::green));
        f.settle();
        QCOMPARE(vault.records().size(), size_t(2));
    }

    // The save folder cannot take files (even for root): the capture lands in
    // the vault instead of being lost.
    void unwritableSaveFolderFallsBackToMedia() {
        VaultFixture f;
        f.settings->setAutoSaveScreenshots(true);
        f.settings->setRecordingPath(QStringLiteral("/proc"));
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(8, 8), false);
        QVERIFY(record);
        QCOMPARE(record->filePath, f.root() + "/Media/" + record->idText() + ".png");
        QVERIFY(QFileInfo::exists(record->filePath));
        QVERIFY(f.notifier.notices.isEmpty());
    }

    void noWritableFolderNotifiesAndGivesNothing() {
        VaultFixture f;
        VaultFixture::writeFile(f.root() + "/Media", "a file where the folder should be");
        auto &vault = f.open();
        QVERIFY(!vault.recordScreenshot(VaultFixture::image(8, 8), false));
        QCOMPARE(f.notifier.notices.size(), 1);
        QCOMPARE(f.notifier.notices[0].title, QStringLiteral("Couldn't Save Capture"));
        QVERIFY(f.notifier.notices[0].critical);

        // The same when written on the worker: the notice comes on the main
        // thread and the completion gets nothing.
        std::optional<std::optional<CaptureHistoryRecord>> later;
        QThread *noticeOn = nullptr;
        vault.recordScreenshotInBackground(VaultFixture::image(8, 8), true, [&](auto r) {
            noticeOn = f.notifier.notices.size() == 2 ? QThread::currentThread() : nullptr;
            later = r;
        });
        QTRY_VERIFY(later);
        QVERIFY(!*later);
        QCOMPARE(noticeOn, QThread::currentThread());
        QCOMPARE(f.notifier.notices[1].title, QStringLiteral("Couldn't Save Capture"));
        f.settle();
        QVERIFY(vault.records().empty());
    }

    void pngResolution_data() {
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("dpi");  // 0: no pHYs chunk
        QTest::newRow("1x") << 100 << 1.0 << 72.0;
        QTest::newRow("2x") << 3024 << 2.0 << 144.0;
        QTest::newRow("fewer pixels than points") << 100 << 0.6 << 0.0;
    }
    void pngResolution() {
        QFETCH(int, pixelWidth);
        QFETCH(double, dpr);
        QFETCH(double, dpi);
        const auto png = CapturePng::encode(VaultFixture::image(pixelWidth, 10, dpr));
        QVERIFY(png);
        const auto stored = CapturePng::storedDpi(*png);
        if (dpi == 0) {
            QVERIFY(!stored);
        } else {
            QVERIFY(stored);
            QVERIFY(qAbs(*stored - dpi) < 0.05);
        }
        QImage back;
        QVERIFY(back.loadFromData(*png, "png"));
        QCOMPARE(back.width(), pixelWidth);
    }

    void insertIsLaterAndReplacesSamePath() {
        VaultFixture f;
        auto &vault = f.open();
        auto first = VaultFixture::stillAt(f.saveDir() + "/a.png", daysAgo(1));
        vault.insert(first);
        QVERIFY(vault.records().empty());
        f.settle();
        auto second = first;
        second.id = QUuid::createUuid();
        second.title = QStringLiteral("Again");
        second.createdAt = daysAgo(0);
        vault.insert(second);
        f.settle();
        QCOMPARE(vault.records().size(), size_t(1));
        QCOMPARE(vault.records()[0].id, second.id);
    }

    // Age limit: only captures inside Media go, to the real Trash, with their
    // sidecars; a sibling folder whose name starts with "Media" is not Media.
    // A title and a caption of megabytes in the index (hand-edited or
    // hostile): the record is kept with both cut to a sane length, and
    // opening the vault holds the main thread for well under a second.
    void oversizeTitlesAreCutAndTheRecordKept() {
        VaultFixture f;
        QDir().mkpath(f.root() + "/Media");
        auto record = VaultFixture::stillAt(f.root() + "/Media/long.png", daysAgo(1), QString(10'000'000, QChar(0xE9)));
        record.caption = QString(1'000'000, QLatin1Char('c'));
        const auto plain = VaultFixture::stillAt(f.root() + "/Media/plain.png", daysAgo(2), QStringLiteral("Plain"));
        writeIndex(f.indexPath(), {record, plain});
        // Reading and decoding the file costs what it costs on this machine
        // (many times more under the sanitizers on busy cores); what the
        // bound below catches is work beyond that which grows with the text.
        QElapsedTimer decoding;
        decoding.start();
        QFile file(f.indexPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(CaptureHistoryIndex::decode(file.readAll()).records.size(), size_t(2));
        const qint64 decodeMs = decoding.elapsed();

        MainThreadPing ping;
        bool opened = false;
        QTimer::singleShot(100, [&] {
            f.open(false);
            opened = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(opened, 60000);
        QVERIFY(ping.settle());
        qInfo("longest gap between pings: %lld ms (decoding the file alone: %lld ms)", ping.longestGapMs(), decodeMs);
        QVERIFY2(ping.longestGapMs() < 1000 + 4 * decodeMs, qPrintable(QString::number(ping.longestGapMs())));
        QVERIFY(f.waitForSync());

        auto &vault = *f.vault;
        QCOMPARE(vault.records().size(), size_t(2));
        const auto cut = vault.record(record.id);
        QVERIFY(cut);
        QCOMPARE(cut->title.size(), CaptureHistoryRecord::kMaxTitleLength);
        QVERIFY(cut->title.endsWith(QChar(0x2026)));
        QCOMPARE(cut->title.left(10), QString(10, QChar(0xE9)));
        QCOMPARE(cut->caption->size(), CaptureHistoryRecord::kMaxCaptionLength);
        QCOMPARE(cut->filePath, record.filePath);
        QCOMPARE(vault.record(plain.id)->title, QStringLiteral("Plain"));
    }

    // Temporary files of index and edits writes that a kill cut short are
    // gone at the next start; files that only look alike stay.
    void interruptedWritesLeaveNothingBehind() {
        VaultFixture f;
        for (const QString &folder : {f.root(), f.root() + "/Edits", f.root() + "/Media"}) QDir().mkpath(folder);
        const QStringList stale{f.root() + "/.history.json.tmp-3k9x0q2mz1a", f.root() + "/Edits/.A.json.tmp-1",
                                f.root() + "/Media/.shot.png.tmp-zz"};
        const QStringList kept{f.root() + "/.history.json.tmp-UPPER", f.root() + "/history.json.tmp-abc",
                               f.root() + "/Edits/.notes.tmp-", f.root() + "/Media/.shot.png.tmp-abc.txt"};
        for (const QString &path : stale + kept) VaultFixture::writeFile(path, "partial");
        // A link with the pattern's name is not followed, nor removed.
        QVERIFY(QFile::link(f.saveDir(), f.root() + "/.link.tmp-abc"));

        f.open();
        for (const QString &path : stale) QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString &path : kept) QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo(f.root() + "/.link.tmp-abc").isSymLink());
        QVERIFY(QFileInfo::exists(f.saveDir()));
    }

    void retentionByAgeTrashesOnlyManagedCaptures() {
        VaultFixture f;
        f.settings->setHistoryRetentionDays(30);
        QDir().mkpath(f.root() + "/Media");
        QDir().mkpath(f.root() + "/Media2");
        QDir().mkpath(f.root() + "/Original");
        QDir().mkpath(f.root() + "/Edits");
        auto old = VaultFixture::stillAt(f.root() + "/Media/old.png", daysAgo(31));
        old.originalPath = f.root() + "/Original/" + old.idText() + ".png";
        VaultFixture::writeFile(*old.originalPath, "original");
        VaultFixture::writeFile(f.root() + "/Edits/" + old.idText() + ".json", "{}");
        const auto recent = VaultFixture::stillAt(f.root() + "/Media/recent.png", daysAgo(29));
        const auto saved = VaultFixture::stillAt(f.saveDir() + "/saved.png", daysAgo(31));
        const auto sibling = VaultFixture::stillAt(f.root() + "/Media2/sibling.png", daysAgo(400));
        writeIndex(f.indexPath(), {recent, old, saved, sibling});

        auto &vault = f.open();
        QCOMPARE(vault.records().size(), size_t(4));
        const auto fresh = vault.recordScreenshot(VaultFixture::image(4, 4), false);
        f.settle();

        QList<QUuid> ids;
        for (const auto &r : vault.records()) ids.append(r.id);
        QCOMPARE(ids, (QList<QUuid>{fresh->id, recent.id, saved.id, sibling.id}));
        QVERIFY(!QFileInfo::exists(old.filePath));
        QVERIFY(QFileInfo::exists(VaultFixture::trashFiles() + "/old.png"));
        QVERIFY(!QFileInfo::exists(*old.originalPath));
        QVERIFY(!QFileInfo::exists(f.root() + "/Edits/" + old.idText() + ".json"));
        QVERIFY(QFileInfo::exists(saved.filePath));
        QVERIFY(QFileInfo::exists(sibling.filePath));
        QVERIFY(readStoreIndex(f.indexPath()) == vault.records());
    }

    void retentionByCount_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("maxItems");
        QTest::addColumn<int>("managed");
        QTest::addColumn<double>("ageDays");
        QTest::addColumn<int>("keptManaged");
        QTest::newRow("50 of 60") << 30 << 50 << 60 << 1.0 << 50;
        QTest::newRow("no age limit keeps old ones") << 0 << 150 << 5 << 400.0 << 5;
        QTest::newRow("no age limit, count still applies") << 0 << 3 << 5 << 400.0 << 3;
        QTest::newRow("maximum 0 reads as default") << 30 << 0 << 5 << 1.0 << 5;
        QTest::newRow("negative maximum reads as default") << 30 << -4 << 5 << 1.0 << 5;
    }
    void retentionByCount() {
        QFETCH(int, days);
        QFETCH(int, maxItems);
        QFETCH(int, managed);
        QFETCH(double, ageDays);
        QFETCH(int, keptManaged);
        VaultFixture f;
        f.settings->setHistoryRetentionDays(days);
        f.settings->setHistoryMaxItems(maxItems);
        QDir().mkpath(f.root() + "/Media");
        std::vector<CaptureHistoryRecord> seeded;
        for (int i = 0; i < managed; ++i) {
            seeded.push_back(VaultFixture::stillAt(f.root() + QStringLiteral("/Media/m%1.png").arg(i),
                                                   daysAgo(ageDays + i * 0.001)));
        }
        for (int i = 0; i < 10; ++i) {
            seeded.push_back(
                VaultFixture::stillAt(f.saveDir() + QStringLiteral("/s%1.png").arg(i), daysAgo(ageDays + 500)));
        }
        writeIndex(f.indexPath(), seeded);
        auto &vault = f.open();
        vault.prune();
        QCOMPARE(vault.records().size(), size_t(keptManaged + 10));
        // The newest managed captures stay; the oldest went to the Trash.
        for (int i = 0; i < managed; ++i) {
            QCOMPARE(QFileInfo::exists(seeded[i].filePath), i < keptManaged);
            QCOMPARE(vault.record(seeded[i].id).has_value(), i < keptManaged);
        }
        for (int i = managed; i < managed + 10; ++i) QVERIFY(QFileInfo::exists(seeded[i].filePath));
    }

    void newCaptureSurvivesMaximumOfZero() {
        VaultFixture f;
        f.settings->setHistoryMaxItems(0);
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(4, 4), false);
        f.settle();
        QCOMPARE(vault.records().size(), size_t(1));
        QVERIFY(QFileInfo::exists(record->filePath));
    }

    // A file whose name is too long for a Trash entry cannot be trashed: its
    // record and edits stay, and the file stays in Media.
    void failedTrashKeepsRecordAndEdits() {
        VaultFixture f;
        f.settings->setHistoryRetentionDays(1);
        QDir().mkpath(f.root() + "/Media");
        QDir().mkpath(f.root() + "/Edits");
        const auto stuck = VaultFixture::stillAt(f.root() + "/Media/" + QString(240, 'x') + ".png", daysAgo(10));
        const QString edits = f.root() + "/Edits/" + stuck.idText() + ".json";
        VaultFixture::writeFile(edits, "{}");
        const auto gone = VaultFixture::stillAt(f.root() + "/Media/gone.png", daysAgo(10));
        writeIndex(f.indexPath(), {stuck, gone});
        auto &vault = f.open();
        vault.prune();
        QCOMPARE(vault.records().size(), size_t(1));
        QVERIFY(vault.records()[0] == stuck);
        QVERIFY(QFileInfo::exists(stuck.filePath));
        QVERIFY(QFileInfo::exists(edits));
        QVERIFY(!QFileInfo::exists(gone.filePath));
    }

    // When the home Trash cannot be set up, Qt moves the file into "files/"
    // under the working folder and reports success; the mover must undo that
    // and report failure.
    void unusableTrashLeavesFileInPlace() {
        QTemporaryDir scratch;
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        const QString savedCwd = QDir::currentPath();
        QDir().mkpath(scratch.path() + "/data");
        VaultFixture::writeFile(scratch.path() + "/data/Trash", "not a folder");
        QDir().mkpath(scratch.path() + "/cwd");
        QDir::setCurrent(scratch.path() + "/cwd");
        qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + "/data"));
        const QString file = scratch.path() + "/capture.png";
        VaultFixture::writeFile(file, "pixels");
        const TrashMover::Result result = TrashMover::moveToTrash(file);
        qputenv("XDG_DATA_HOME", savedData);
        QDir::setCurrent(savedCwd);
        QVERIFY(!result.ok);
        QCOMPARE(VaultFixture::readFile(file), QByteArray("pixels"));
        QVERIFY(!QFileInfo::exists(scratch.path() + "/cwd/files/capture.png"));
    }

    void deletedFileCountsAsRemovedWhenPruned() {
        VaultFixture f;
        f.settings->setHistoryRetentionDays(1);
        QDir().mkpath(f.root() + "/Media");
        auto missing = VaultFixture::stillAt(f.root() + "/Media/missing.png", daysAgo(5));
        QFile::remove(missing.filePath);
        writeIndex(f.indexPath(), {missing});
        auto &vault = f.open();
        vault.prune();
        QVERIFY(vault.records().empty());
    }

    void latestSaveWins() {
        VaultFixture f;
        auto &vault = f.open();
        for (int i = 0; i < 40; ++i)
            vault.insert(
                VaultFixture::stillAt(f.saveDir() + QStringLiteral("/%1.png").arg(i), daysAgo(1 - i * 0.0001)));
        f.settle();
        QCOMPARE(vault.records().size(), size_t(40));
        QVERIFY(readStoreIndex(f.indexPath()) == vault.records());
        QVERIFY(vault.indexWriteCount() >= 1);
        // Reopening gives the same list.
        f.open();
        QVERIFY(f.vault->records() == readStoreIndex(f.indexPath()));
    }

    void unreadableIndexIsSetAsideNotOverwritten_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("{{{ definitely not json");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("object instead of array") << QByteArray(R"({"id":"x"})");
    }
    void unreadableIndexIsSetAsideNotOverwritten() {
        QFETCH(QByteArray, bytes);
        VaultFixture f;
        VaultFixture::writeFile(f.indexPath(), bytes);
        auto &vault = f.open();
        QVERIFY(vault.records().empty());
        const QStringList aside = setAsideFiles(f.root());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(VaultFixture::readFile(f.root() + "/" + aside[0]), bytes);
        vault.insert(VaultFixture::stillAt(f.saveDir() + "/new.png", daysAgo(0)));
        f.settle();
        QCOMPARE(readStoreIndex(f.indexPath()).size(), size_t(1));
        QCOMPARE(VaultFixture::readFile(f.root() + "/" + aside[0]), bytes);
    }

    // Paths no capture of the vault can have are refused when the index is
    // read; the copy of the index kept aside still holds those records.
    void recordsNamingTheVaultItselfAreRefusedAtLoad() {
        VaultFixture f;
        LogCapture log;
        QDir().mkpath(f.root() + "/Media");
        const auto good = VaultFixture::stillAt(f.root() + "/Media/good.png", daysAgo(1));
        std::vector<CaptureHistoryRecord> records{good};
        for (const QString &path :
             {QStringLiteral("relative/x.png"), QStringLiteral("Media/x.png"), f.root(), f.root() + "/Media",
              f.root() + "/Edits/", f.root() + "/Original", f.root() + "/Edits/" + good.idText() + ".json",
              f.root() + "/Original/x.png", f.indexPath()}) {
            auto r = good;
            r.id = QUuid::createUuid();
            r.filePath = path;
            records.push_back(r);
        }
        writeIndex(f.indexPath(), records);
        const QByteArray bytes = VaultFixture::readFile(f.indexPath());
        auto &vault = f.open();
        QCOMPARE(vault.records().size(), size_t(1));
        QCOMPARE(vault.records()[0].id, good.id);
        QVERIFY(log.contains("index partly unreadable — 1 read, 0 skipped, 0 duplicates, 9 refused"));
        const QStringList aside = setAsideFiles(f.root());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(VaultFixture::readFile(f.root() + "/" + aside[0]), bytes);
    }

    // "Media/a.png", "Media//a.png" and "Media/./a.png" are one file: one
    // record, so deleting one can never trash the file another still lists.
    void oneRecordPerFileAfterNormalising() {
        VaultFixture f;
        QDir().mkpath(f.root() + "/Media");
        const auto first = VaultFixture::stillAt(f.root() + "/Media/a.png", daysAgo(1), QStringLiteral("First"));
        auto second = first;
        second.id = QUuid::createUuid();
        second.filePath = f.root() + "/Media//a.png";
        auto third = first;
        third.id = QUuid::createUuid();
        third.filePath = f.root() + "/Media/./a.png";
        writeIndex(f.indexPath(), {first, second, third});
        auto &vault = f.open();
        QCOMPARE(vault.records().size(), size_t(1));
        QCOMPARE(vault.records()[0].id, first.id);
        QCOMPARE(setAsideFiles(f.root()).size(), 1);

        // An insert of the same file under another spelling replaces the record.
        auto again = first;
        again.id = QUuid::createUuid();
        again.filePath = f.root() + "/Media/./a.png";
        vault.insert(again);
        f.settle();
        QCOMPARE(vault.records().size(), size_t(1));
        QCOMPARE(vault.records()[0].filePath, first.filePath);
    }

    // Retention runs on its own: a link in Media leading out of it, or a
    // folder named as a record, must never cost the user anything.
    void retentionNeverTrashesThroughLinksOrFolders() {
        VaultFixture f;
        f.settings->setHistoryRetentionDays(1);
        const QString media = f.root() + "/Media";
        const QString outsideDir = f.dir.path() + "/outside";
        QDir().mkpath(media + "/sub");
        QDir().mkpath(outsideDir);
        VaultFixture::writeFile(outsideDir + "/inner.txt", "precious");
        VaultFixture::writeFile(media + "/sub/kept.png", "inside a folder");
        QVERIFY(QFile::link(outsideDir, media + "/evil"));
        auto throughLink = VaultFixture::stillAt(f.saveDir() + "/x.png", daysAgo(30));
        throughLink.filePath = media + "/evil/inner.txt";
        auto folder = throughLink;
        folder.id = QUuid::createUuid();
        folder.filePath = media + "/sub";
        writeIndex(f.indexPath(), {throughLink, folder});
        auto &vault = f.open();
        vault.prune();
        QCOMPARE(VaultFixture::readFile(outsideDir + "/inner.txt"), QByteArray("precious"));
        QCOMPARE(VaultFixture::readFile(media + "/sub/kept.png"), QByteArray("inside a folder"));
        QCOMPARE(vault.records().size(), size_t(2));  // kept; the next prune tries again
    }

    // An index that is no regular file is never read: a FIFO would block the
    // start for good, a link to /dev/zero would be read forever.
    void indexThatIsNotARegularFileIsSetAside_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("fifo") << true;
        QTest::newRow("symlink to /dev/zero") << false;
    }
    void indexThatIsNotARegularFileIsSetAside() {
        QFETCH(bool, fifo);
        VaultFixture f;
        QDir().mkpath(f.root());
        if (fifo) {
            QCOMPARE(::mkfifo(QFile::encodeName(f.indexPath()).constData(), 0600), 0);
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), f.indexPath()));
        }
        LogCapture log;
        auto &vault = f.open();
        QVERIFY(vault.records().empty());
        QVERIFY(log.contains("index unreadable — not a regular file"));
        const QStringList aside =
            QDir(f.root()).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::System | QDir::Files);
        QCOMPARE(aside.size(), 1);
        vault.insert(VaultFixture::stillAt(f.saveDir() + "/new.png", daysAgo(0)));
        f.settle();
        QCOMPARE(readStoreIndex(f.indexPath()).size(), size_t(1));
    }

    void partlyReadableIndexKeepsCopyAside_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("readable");
        QTest::newRow("damaged elements") << "index_damaged.json" << 2;
        QTest::newRow("truncated") << "index_truncated.json" << 2;
    }
    void partlyReadableIndexKeepsCopyAside() {
        QFETCH(QString, fixture);
        QFETCH(int, readable);
        VaultFixture f;
        const QByteArray bytes = VaultFixture::readFile(QStringLiteral(QUIBRA_FIXTURES_DIR "/vault/") + fixture);
        QVERIFY(!bytes.isEmpty());
        VaultFixture::writeFile(f.indexPath(), bytes);
        auto &vault = f.open();
        QCOMPARE(vault.records().size(), size_t(readable));
        // Until the next save the index itself is untouched, and a copy of
        // the whole file is kept for whatever could not be read.
        QCOMPARE(VaultFixture::readFile(f.indexPath()), bytes);
        const QStringList aside = setAsideFiles(f.root());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(VaultFixture::readFile(f.root() + "/" + aside[0]), bytes);
        vault.save();
        f.settle();
        QVERIFY(readStoreIndex(f.indexPath()) == vault.records());
        QCOMPARE(VaultFixture::readFile(f.root() + "/" + aside[0]), bytes);
        QCOMPARE(setAsideFiles(f.root()).size(), 1);  // set aside once, not at every save
    }

    // The desktop's PNG written before its picture is decoded: on disk at
    // once, then taken over as the capture's file by the write of that PNG,
    // no second file made; removed when no capture takes it over; not
    // written ahead at all when it is not in the form the vault keeps.
    void desktopPngWrittenAheadBecomesTheCapturesFile() {
        VaultFixture f;
        auto &vault = f.open();
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor(0x33, 0x66, 0xcc));
        const QByteArray png = *CapturePng::encode(picture);  // 8-bit RGB, as desktops hand over
        picture.setDevicePixelRatio(2.0);
        const QDir media(f.root() + "/Media");

        auto ahead = vault.prepareFileAhead(false);
        ahead->write(png, picture.size(), 2.0);
        WorkerPool::instance()->waitForDone();  // the write ran there
        const QStringList written = media.entryList(QDir::Files);
        QCOMPARE(written.size(), 1);
        const QString path = media.filePath(written.first());
        QVERIFY(qAbs(CapturePng::storedDpi(VaultFixture::readFile(path)).value_or(0) - 144.0) < 0.05);
        std::optional<CaptureHistoryRecord> result;
        vault.recordScreenshotInBackground(
            picture, false, [&](auto r) { result = r; }, std::nullopt, {}, png);
        QTRY_VERIFY(result);
        QCOMPARE(result->filePath, path);
        QCOMPARE(result->width, 150);
        ahead.reset();
        QCOMPARE(media.entryList(QDir::Files), written);
        QImage stored = QImage::fromData(VaultFixture::readFile(path)).convertToFormat(QImage::Format_RGB32);
        stored.setDevicePixelRatio(2.0);
        QCOMPARE(stored, picture);

        auto unclaimed = vault.prepareFileAhead(false);
        unclaimed->write(png, picture.size(), 2.0);
        WorkerPool::instance()->waitForDone();
        QCOMPARE(media.entryList(QDir::Files).size(), 2);
        unclaimed.reset();
        QCOMPARE(media.entryList(QDir::Files), written);

        QImage translucent(40, 30, QImage::Format_ARGB32);
        translucent.fill(QColor(0, 0, 0, 128));
        auto refused = vault.prepareFileAhead(false);
        refused->write(*CapturePng::encode(translucent), translucent.size(), 1.0);
        WorkerPool::instance()->waitForDone();
        QCOMPARE(media.entryList(QDir::Files), written);
        f.settle();
        QCOMPARE(vault.records().size(), size_t(1));
    }

    void imageKeepsRecordedPointSize() {
        VaultFixture f;
        auto &vault = f.open();
        const auto record = vault.recordScreenshot(VaultFixture::image(400, 300, 2.0), false);
        const auto img = vault.image(*record);
        QVERIFY(img);
        QCOMPARE(img->size(), QSize(400, 300));
        QCOMPARE(img->deviceIndependentSize(), QSizeF(200, 150));
        auto video = *record;
        video.kind = CaptureHistoryKind::video;
        QVERIFY(!vault.image(video));
        auto missing = *record;
        missing.filePath = f.saveDir() + "/nothing.png";
        QVERIFY(!vault.image(missing));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureHistoryStore)
#include "tst_capture_history_store.moc"
