#include "VaultTestSupport.h"

#include "capture/vault/CaptureThumbnailCache.h"
#include "capture/vault/CaptureThumbnailFiles.h"
#include "capture/vault/CaptureThumbnailRenderer.h"
#include "capture/vault/CaptureThumbnails.h"
#include "testing/FfmpegFixtures.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

QImage filled(int w, int h, QColor color = Qt::red) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

CaptureHistoryRecord recordFor(const QString &path, CaptureHistoryKind kind = CaptureHistoryKind::screenshot) {
    CaptureHistoryRecord r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = QStringLiteral("Screenshot");
    r.filePath = path;
    r.createdAt = QDateTime::currentDateTimeUtc();
    return r;
}

}  // namespace

class TestCaptureHistoryThumbnails : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        QVERIFY(FfmpegFixtures::makeVideo(path("short.mp4"), "color=c=green:size=320x240:rate=30", 1.2));
        QVERIFY(FfmpegFixtures::makeVideo(path("wide.mp4"), "color=c=blue:size=640x360:rate=30", 3));
        QVERIFY(FfmpegFixtures::tagRotation(path("wide.mp4"), path("portrait.mp4"), 90));
        QVERIFY(filled(400, 200).save(path("wide.png")));
        QVERIFY(filled(1500, 30000).save(path("tall.png")));
        QVERIFY(filled(40, 30).save(path("small.jpg")));
        VaultFixture::writeFile(path("text.png"), "not an image");
        QCOMPARE(::mkfifo(qPrintable(path("fifo.png")), 0600), 0);
    }

    void videoFrameTime_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("time");
        QTest::newRow("1.2 s clip") << 1.2 << 0.6;
        QTest::newRow("just under 1.6 s") << 1.59 << 0.795;
        QTest::newRow("1.6 s") << 1.6 << 1.5;
        QTest::newRow("10 s") << 10.0 << 1.5;
        QTest::newRow("zero") << 0.0 << 1.5;
        QTest::newRow("not a number") << std::nan("") << 1.5;
    }
    void videoFrameTime() {
        QFETCH(double, duration);
        QFETCH(double, time);
        QCOMPARE(CaptureThumbnailRenderer::videoFrameTime(duration), time);
        QCOMPARE(CaptureThumbnailRenderer::videoFrameTime(std::nullopt), 1.5);
    }

    // Scaled into the box as shown, never enlarged; nothing for files that
    // are not what their record says.
    void renderedThumbnails_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("maxPixelSize");
        QTest::addColumn<QSize>("size");
        const int image = int(CaptureHistoryKind::screenshot);
        const int video = int(CaptureHistoryKind::video);
        QTest::newRow("wide image") << "wide.png" << image << 100 << QSize(100, 50);
        QTest::newRow("tall Scroll Snip") << "tall.png" << int(CaptureHistoryKind::scrollSnip) << 256 << QSize(13, 256);
        QTest::newRow("small image not enlarged") << "small.jpg" << image << 512 << QSize(40, 30);
        QTest::newRow("recording") << "wide.mp4" << video << 128 << QSize(128, 72);
        QTest::newRow("rotated recording") << "portrait.mp4" << video << 128 << QSize(72, 128);
        QTest::newRow("short recording") << "short.mp4" << video << 64 << QSize(64, 48);
        QTest::newRow("missing") << "none.png" << image << 64 << QSize();
        QTest::newRow("text named png") << "text.png" << image << 64 << QSize();
        QTest::newRow("image with a video record") << "wide.png" << video << 64 << QSize();
        QTest::newRow("FIFO") << "fifo.png" << image << 64 << QSize();
        QTest::newRow("zero size asked") << "wide.png" << image << 0 << QSize();
    }
    void renderedThumbnails() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(int, maxPixelSize);
        QFETCH(QSize, size);
        const auto thumbnail =
            CaptureThumbnailRenderer::generateThumbnail(recordFor(path(name), CaptureHistoryKind(kind)), maxPixelSize);
        QCOMPARE(thumbnail.has_value(), size.isValid());
        if (!thumbnail) return;
        QCOMPARE(thumbnail->size(), size);
        QCOMPARE(thumbnail->devicePixelRatio(), 1.0);
    }

    void cacheIsBoundedByBytes() {
        const QImage tile = filled(32, 32);  // 4 KiB
        CaptureThumbnailCache cache(3 * tile.sizeInBytes());
        QCOMPARE(CaptureThumbnailCache::key(QUuid("{12345678-9abc-def0-1234-56789abcdef0}"), 256),
                 QString("12345678-9ABC-DEF0-1234-56789ABCDEF0-256"));
        for (const char *key : {"a", "b", "c"}) QVERIFY(cache.insert(key, tile, cache.generation()));
        QVERIFY(cache.find("a"));  // now the most recently used
        QVERIFY(cache.insert("d", tile, cache.generation()));
        QCOMPARE(cache.count(), 3);
        QVERIFY(!cache.find("b"));  // least recently used went first
        QVERIFY(cache.find("a") && cache.find("c") && cache.find("d"));
        QVERIFY(cache.bytes() <= cache.byteLimit());
        QVERIFY(!cache.insert("huge", filled(64, 64), cache.generation()));  // larger than the whole bound
        QVERIFY(cache.insert("a", filled(16, 16), cache.generation()));      // replacing frees the old bytes
        QCOMPARE(cache.bytes(), 2 * tile.sizeInBytes() + filled(16, 16).sizeInBytes());

        const uint64_t before = cache.generation();
        cache.clear();
        QCOMPARE(cache.count(), 0);
        QCOMPARE(cache.bytes(), int64_t(0));
        QVERIFY(!cache.insert("a", tile, before));  // rendered before the clear
        QVERIFY(cache.insert("a", tile, cache.generation()));
    }

    // One render per key however many ask; a render that ends after an
    // invalidation is neither cached nor shown but done again from the
    // capture as it is now.
    void staleRendersAreDoneAgain() {
        QSemaphore started;
        QSemaphore release;
        std::atomic<int> renders{0};
        CaptureHistoryRecord record = recordFor(path("x.png"));
        CaptureHistoryRecord current = record;
        current.filePath = path("moved.png");
        QStringList renderedPaths;
        QMutex mutex;
        CaptureThumbnails thumbnails(
            [&](const QUuid &id) { return id == record.id ? std::optional(current) : std::nullopt; },
            [&](const CaptureHistoryRecord &r, int, const MediaReadOptions &) -> std::optional<QImage> {
                {
                    QMutexLocker lock(&mutex);
                    renderedPaths << r.filePath;
                }
                const int n = ++renders;
                started.release();
                release.acquire();
                return filled(10 * n, 10);
            });

        QList<int> widths;
        QList<bool> onMain;
        auto collect = [&](std::optional<QImage> image) {
            widths << (image ? image->width() : -1);
            onMain << (QThread::currentThread() == qApp->thread());
        };
        thumbnails.thumbnailAsync(record, 64, collect);
        thumbnails.thumbnailAsync(record, 64, collect);
        QVERIFY(started.tryAcquire(1, 5000));
        thumbnails.invalidate();  // the capture was edited meanwhile
        release.release();
        QTRY_VERIFY(started.available() > 0);  // rendered again, once its stale result came back
        started.acquire();
        QCOMPARE(renders.load(), 2);
        QVERIFY(widths.isEmpty());  // the stale picture reached no one
        release.release();
        QTRY_COMPARE(widths, (QList<int>{20, 20}));
        QCOMPARE(onMain, (QList<bool>{true, true}));
        QCOMPARE(renderedPaths, (QStringList{record.filePath, current.filePath}));
        QCOMPARE(thumbnails.cache().count(), 1);

        // A hit answers at once, before the call returns.
        thumbnails.thumbnailAsync(record, 64, collect);
        QCOMPARE(widths.size(), 3);
        QCOMPARE(renders.load(), 2);
    }

    // Two sizes of one capture waiting together: the file is decoded once,
    // at the larger size, and the smaller one is scaled from it.
    void sizesWaitingTogetherShareOneDecode() {
        QSemaphore release;
        QMutex mutex;
        QList<int> renderedSizes;
        const CaptureHistoryRecord target = recordFor(path("x.png"));
        CaptureThumbnails thumbnails({}, [&](const CaptureHistoryRecord &r, int size, const MediaReadOptions &) {
            if (r.id != target.id) {
                release.acquire();  // keeps every worker busy until both sizes wait
                return std::optional(filled(4, 4));
            }
            QMutexLocker lock(&mutex);
            renderedSizes << size;
            return std::optional(filled(size, size / 2));
        });
        for (int i = 0; i < 4; ++i) thumbnails.thumbnailAsync(recordFor(path("busy.png")), 64, {});
        QMap<int, QSize> got;
        for (int size : {256, 512}) {
            thumbnails.thumbnailAsync(target, size, [&got, size](std::optional<QImage> image) {
                got[size] = image ? image->size() : QSize();
            });
        }
        release.release(4);
        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(renderedSizes, QList<int>{512});
        QCOMPARE(got[512], QSize(512, 256));
        QCOMPARE(got[256], QSize(256, 128));
        QCOMPARE(thumbnails.cache().count(), 6);
        thumbnails.waitForRenders();  // the renders use this function's objects; teardown does not wait for them
    }

    // Callers waiting when the vault goes away hear back with nothing, and
    // the render under way is neither waited for (it would wait out the
    // hold here, 20 s) nor answered: it is told to stop, and what it ends
    // with later goes to no one. Its state is its own: it ends after the
    // object went (a sanitizer build sees any use of the object).
    void teardownNeitherWaitsForNorAnswersARender() {
        auto started = std::make_shared<QSemaphore>();
        auto release = std::make_shared<QSemaphore>();
        auto ended = std::make_shared<QSemaphore>();
        auto toldToStop = std::make_shared<std::atomic<bool>>(false);
        int answers = 0;
        bool gotNone = false;
        QElapsedTimer clock;
        {
            CaptureThumbnails thumbnails({}, [=](const CaptureHistoryRecord &, int, const MediaReadOptions &options) {
                started->release();
                release->tryAcquire(1, 20000);
                toldToStop->store(options.cancel && options.cancel->load());
                ended->release();
                return std::optional(filled(4, 4));
            });
            thumbnails.thumbnailAsync(recordFor(path("a.png")), 64, [&](std::optional<QImage> image) {
                ++answers;
                gotNone = !image;
            });
            QVERIFY(started->tryAcquire(1, 10000));
            clock.start();
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(answers, 1);
        QVERIFY(gotNone);
        release->release();
        QVERIFY(ended->tryAcquire(1, 20000));
        QVERIFY(toldToStop->load());
        QTest::qWait(100);  // anything the render posted would run now
        QCOMPARE(answers, 1);
    }

    // Through the vault: two sizes, two entries; an edit empties the cache;
    // nothing is decoded on the main thread.
    void vaultThumbnails() {
        VaultFixture f;
        auto &vault = f.open();
        const int mainBefore = CaptureThumbnailRenderer::rendersOnMainThread();
        const auto still = vault.recordScreenshot(VaultFixture::image(400, 300), false);
        QVERIFY(still);
        f.settle();
        QList<QSize> sizes;
        for (int size : {64, 128}) {
            vault.thumbnailAsync(*still, size,
                                 [&](std::optional<QImage> image) { sizes << (image ? image->size() : QSize()); });
        }
        QTRY_COMPARE(sizes.size(), 2);
        QVERIFY(sizes.contains(QSize(64, 48)) && sizes.contains(QSize(128, 96)));
        QCOMPARE(vault.thumbnails().cache().count(), 2);
        vault.applyTrim(still->id, 1);  // any change of the files empties it
        QCOMPARE(vault.thumbnails().cache().count(), 0);
        QCOMPARE(CaptureThumbnailRenderer::rendersOnMainThread(), mainBefore);
    }

    // The small copy on disk serves later requests without decoding the
    // capture; a replaced capture, a damaged copy or a size above the kept
    // one goes back to the capture.
    void storedThumbnailFiles() {
        const VaultLayout layout(path("support"));
        layout.ensureDirectories();
        const CaptureThumbnailFiles files(layout);
        QVERIFY(filled(400, 200).save(path("capture.png")));
        const CaptureHistoryRecord record = recordFor(path("capture.png"));
        QList<int> renderedAt;
        const auto render = [&](const CaptureHistoryRecord &r, int size, const MediaReadOptions &options) {
            renderedAt << size;
            return CaptureThumbnailRenderer::generateThumbnail(r, size, options);
        };
        const auto sizeOf = [&](int maxPixelSize) {
            const auto image = files.thumbnail(record, maxPixelSize, {}, render);
            return image ? image->size() : QSize();
        };
        QCOMPARE(sizeOf(320), QSize(320, 160));
        QCOMPARE(renderedAt, QList<int>{CaptureThumbnailFiles::kStoredSize});
        QVERIFY(QFileInfo::exists(layout.thumbnailPathFor(record.id)));
        QCOMPARE(sizeOf(100), QSize(100, 50));  // from the file
        QCOMPARE(renderedAt.size(), 1);

        // Replaced by an edit: the old copy no longer counts.
        QVERIFY(filled(300, 300, Qt::blue).save(path("capture.png")));
        const auto edited = files.thumbnail(record, 320, {}, render);
        QVERIFY(edited && edited->size() == QSize(300, 300) && edited->pixelColor(5, 5) == QColor(Qt::blue));
        QCOMPARE(renderedAt.size(), 2);

        // A damaged row copy is made again from the larger one; with both
        // damaged, from the capture.
        const QString row = layout.thumbnailPathFor(record.id, CaptureThumbnailFiles::kRowSize);
        VaultFixture::writeFile(row, "not a thumbnail");
        QCOMPARE(sizeOf(320), QSize(300, 300));
        QCOMPARE(renderedAt.size(), 2);
        QVERIFY(QImage(row).size() == QSize(300, 300));
        VaultFixture::writeFile(row, "not a thumbnail");
        VaultFixture::writeFile(layout.thumbnailPathFor(record.id), "not a thumbnail");
        QCOMPARE(sizeOf(320), QSize(300, 300));
        QCOMPARE(renderedAt.size(), 3);
        QCOMPARE(sizeOf(480), QSize(300, 300));  // the grid's size, from the larger copy
        QCOMPARE(sizeOf(320), QSize(300, 300));
        QCOMPARE(renderedAt.size(), 3);

        // Larger than the kept copy: from the capture, at that size.
        QCOMPARE(sizeOf(1000), QSize(300, 300));
        QCOMPARE(renderedAt.last(), 1000);

        QFile::remove(path("capture.png"));
        QCOMPARE(sizeOf(320), QSize());
    }

    // A new capture's copy is made as it is stored, from the picture in
    // memory (at a HiDPI scale too, and a tall Scroll Snip), in both of the
    // store's forms: the views never decode the capture for it.
    void newCaptureKeepsItsThumbnail() {
        VaultFixture f;
        auto &vault = f.open();
        std::optional<CaptureHistoryRecord> wide;
        vault.recordScreenshotInBackground(
            VaultFixture::image(1200, 600, 2.0, Qt::blue), false,
            [&](std::optional<CaptureHistoryRecord> record) { wide = std::move(record); }, std::nullopt);
        QTRY_VERIFY(wide);
        const auto tall = vault.recordScreenshot(VaultFixture::image(300, 900, 1.0, Qt::green), true);
        QVERIFY(tall);
        vault.finishPendingWrites();

        const CaptureThumbnailFiles files(vault.layout());
        int renders = 0;
        const auto render = [&](const CaptureHistoryRecord &, int, const MediaReadOptions &) {
            ++renders;
            return std::optional<QImage>();
        };
        const struct {
            const CaptureHistoryRecord &record;
            int side;
            QSize size;
            QColor color;
        } cases[] = {{*wide, 320, QSize(320, 160), Qt::blue},
                     {*wide, 480, QSize(480, 240), Qt::blue},
                     {*tall, 320, QSize(107, 320), Qt::green},
                     {*tall, 512, QSize(171, 512), Qt::green}};
        for (const auto &c : cases) {
            const std::optional<QImage> image = files.thumbnail(c.record, c.side, {}, render);
            QVERIFY(image);
            QCOMPARE(image->size(), c.size);
            QCOMPARE(image->devicePixelRatio(), 1.0);
            QCOMPARE(image->pixelColor(image->width() / 2, image->height() / 2), c.color);
        }
        QCOMPARE(renders, 0);

        // Edited after it was stored: that copy no longer counts.
        QVERIFY(VaultFixture::image(50, 50, 1.0, Qt::yellow).save(tall->filePath, "png"));
        QVERIFY(!files.thumbnail(*tall, 320, {}, render));
        QCOMPARE(renders, 1);
    }

    // Copies made for a view are written after it has the picture, and
    // only while the capture is still the one they were made from.
    void copiesMadeForAViewAreWrittenAfterIt() {
        const VaultLayout layout(path("deferred"));
        layout.ensureDirectories();
        const CaptureThumbnailFiles files(layout);
        QVERIFY(filled(400, 200).save(path("deferred.png")));
        const CaptureHistoryRecord record = recordFor(path("deferred.png"));
        const auto render = [](const CaptureHistoryRecord &r, int size, const MediaReadOptions &options) {
            return CaptureThumbnailRenderer::generateThumbnail(r, size, options);
        };
        std::vector<std::function<void()>> later;
        const auto defer = [&later](std::function<void()> job) { later.push_back(std::move(job)); };
        const QString copy = layout.thumbnailPathFor(record.id);
        const QString rowCopy = layout.thumbnailPathFor(record.id, CaptureThumbnailFiles::kRowSize);

        QVERIFY(files.thumbnail(record, 320, {}, render, defer));
        QCOMPARE(later.size(), size_t(1));
        QVERIFY(!QFileInfo::exists(copy) && !QFileInfo::exists(rowCopy));
        later.front()();
        QVERIFY(QFileInfo::exists(copy) && QFileInfo::exists(rowCopy));

        // Edited before the write ran: nothing is written for the old picture.
        QVERIFY(QFile::remove(copy) && QFile::remove(rowCopy));
        later.clear();
        QVERIFY(files.thumbnail(record, 320, {}, render, defer));
        QVERIFY(filled(300, 300, Qt::blue).save(path("deferred.png")));
        later.front()();
        QVERIFY(!QFileInfo::exists(copy) && !QFileInfo::exists(rowCopy));
    }

    // The vault keeps a copy per capture and deletes it with the record.
    // (Here made again on first view, as for a capture stored before.)
    void vaultThumbnailFileGoesWithItsRecord() {
        VaultFixture f;
        auto &vault = f.open();
        const auto still = vault.recordScreenshot(VaultFixture::image(400, 300), false);
        QVERIFY(still);
        vault.finishPendingWrites();
        f.settle();
        const QString copy = vault.layout().thumbnailPathFor(still->id);
        const QString rowCopy = vault.layout().thumbnailPathFor(still->id, CaptureThumbnailFiles::kRowSize);
        QVERIFY(QFile::remove(copy) && QFile::remove(rowCopy));
        bool answered = false;
        vault.thumbnailAsync(*still, 128, [&](std::optional<QImage> image) { answered = image.has_value(); });
        QTRY_VERIFY(answered);
        QTRY_VERIFY(QFileInfo::exists(copy) && QFileInfo::exists(rowCopy));
        QVERIFY(vault.deleteRecord(*still));
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(!QFileInfo::exists(rowCopy));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureHistoryThumbnails)
#include "tst_capture_history_thumbnails.moc"
