/*
 * Exercises a capture history vault against real folders: which files a scan adopts as records,
 * how their fields are derived, and what happens to files and records when the save folder
 * changes. A typical test prepares files, and often a saved index, in its own VaultFixture, opens
 * the vault so that its opening scan runs, then compares records, disk and the index read back.
 * Setup comes before opening because that scan is what many tests observe. A few tests skip the
 * vault and call the adoption rules, the scanner or the sync queue directly. Video clips are
 * generated once and shared; tests copy them and leave the originals alone.
 */
#include "VaultTestSupport.h"

#include "capture/vault/CaptureAdoption.h"
#include "capture/vault/CaptureFolderScanner.h"
#include "capture/vault/CaptureFolderSync.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "testing/FfmpegFixtures.h"
#include "testing/LogCapture.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QHash>
#include <QTest>

#include <sys/stat.h>

using Mode = CaptureHistoryManager::RelocateMode;

namespace {

QDateTime syncMinutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes);
}

// Decodes the index from disk, so a comparison with the vault's records shows what was really
// saved and not just what is in memory.
std::vector<CaptureHistoryRecord> readSyncIndex(const QString &path) {
    return CaptureHistoryIndex::decode(VaultFixture::readFile(path)).records;
}

// Writes the index before opening, so the vault starts out knowing these records and its opening
// scan has to recognise their files. The reference comes from the fixture, so tests take a new one
// after closing and opening again.
CaptureHistoryManager &openSyncWith(VaultFixture &f, const std::vector<CaptureHistoryRecord> &records) {
    VaultFixture::writeFile(f.indexPath(), *CaptureHistoryIndex::encode(records));
    return f.open();
}

// Compares only the last part of the path and returns the first match, so it suits names that
// occur once among the records. The result is a copy and stays usable when the record list changes
// later.
std::optional<CaptureHistoryRecord> byName(const CaptureHistoryManager &vault, const QString &fileName) {
    for (const CaptureHistoryRecord &r : vault.records()) {
        if (QFileInfo(r.filePath).fileName() == fileName) return r;
    }
    return std::nullopt;
}

// Gives 0 when the path cannot be examined. Callers compare two results to learn whether a move
// between the folders would cross file systems.
dev_t deviceOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

// Qt Test runs initTestCase first, then each private slot; a slot with a matching _data function
// runs once per row. Every vault test builds its own fixture, so m_clips is the only state shared
// between tests.
class TestCaptureHistorySync : public QObject {
    Q_OBJECT

    // Clips made once with ffmpeg and copied where a test needs them.
    QTemporaryDir m_clips;
    // Only builds the path; the file exists once initTestCase has made it.
    QString clip(const QString &name) const { return m_clips.filePath(name); }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the remaining tests, so they can rely on the clips
    // being present.
    void initTestCase() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        using FfmpegFixtures::makeVideo;
        // The rate 30000/1001 is about 29.97, and both it and the 12.6 seconds need rounding:
        // recordingFields expects 30 and 13.
        QVERIFY(makeVideo(clip("1080p.mp4"), "color=c=gray:size=1920x1080:rate=30000/1001", 12.6));
        // The length is an exact half on purpose: 2.5 seconds must be recorded as 3. This clip
        // also has to be made before the next step, which derives the portrait clip from it.
        QVERIFY(makeVideo(clip("720p.mp4"), "color=c=teal:size=1280x720:rate=30", 2.5));
        QVERIFY(FfmpegFixtures::tagRotation(clip("720p.mp4"), clip("portrait.mp4"), 90));
        QVERIFY(makeVideo(clip("4k.mp4"), "color=c=navy:size=3840x2160:rate=60", 0.4));
        QVERIFY(FfmpegFixtures::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac"},
                                       clip("audio.mp4")));
        // The name promises a video but the bytes are no container, which covers a recording that
        // cannot be probed.
        VaultFixture::writeFile(clip("garbage.mp4"), QByteArray(4096, 'x'));
    }

    // Which file becomes which record, in which folder.
    void adoptionRules_data() {
        QTest::addColumn<bool>("inMedia");
        QTest::addColumn<QString>("name");
        // Also decides what the test writes: a valid size gives a real image, an empty one gives a
        // clip or plain text depending on the name.
        QTest::addColumn<QSize>("size");  // empty: not an image (text or a clip)
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<QString>("title");  // empty: not adopted
        QTest::addColumn<int>("kind");
        // The enum travels as an int, so the table needs no metatype for it; the test converts the
        // record's kind the same way.
        const int shot = int(CaptureHistoryKind::screenshot);
        const int tall = int(CaptureHistoryKind::scrollSnip);
        const int video = int(CaptureHistoryKind::video);
        QTest::newRow("png in Media") << true << "a.png" << QSize(40, 30) << false << "Screenshot" << shot;
        QTest::newRow("jpg in Media") << true << "b.JPG" << QSize(40, 30) << false << "Screenshot" << shot;
        // Auto-save is on here to show that it does not matter in Media: this extension is refused
        // there, while the save folder accepts it below.
        QTest::newRow("jpeg in Media: no") << true << "c.jpeg" << QSize(40, 30) << true << "" << 0;
        // The limit itself still counts as a plain screenshot: 220 / 100 is exactly 2.2, while 221
        // / 100 = 2.21 in the next row is over it.
        QTest::newRow("exactly 2.2 times as tall")
            << true << "d.png" << QSize(100, 220) << false << "Screenshot" << shot;
        QTest::newRow("taller than 2.2") << true << "e.png" << QSize(100, 221) << false << "Scroll Snip" << tall;
        // The extension fits, but the content is text, so the name alone does not get a still
        // adopted.
        QTest::newRow("not an image in Media") << true << "f.png" << QSize() << false << "" << 0;
        QTest::newRow("hidden in Media") << true << ".g.png" << QSize(40, 30) << false << "" << 0;
        // In the save folder the title is the file name without its extension, unlike the fixed
        // placeholder titles used for files in Media.
        QTest::newRow("png in the save folder, auto-save on")
            << false << "Quibra Screenshot 2025-03-07 at 14.05.09.png" << QSize(40, 30) << true
            << "Quibra Screenshot 2025-03-07 at 14.05.09" << shot;
        // The height is 90 / 30 = 3 times the width, over 2.2, so the kind is scroll snip, yet the
        // title still comes from the file name.
        QTest::newRow("jpeg in the save folder, auto-save on")
            << false << "holiday.jpeg" << QSize(30, 90) << true << "holiday" << tall;
        // Stills in the save folder are adopted only with auto-save on. The next row shows that
        // recordings do not depend on that setting.
        QTest::newRow("png in the save folder, auto-save off") << false << "h.png" << QSize(40, 30) << false << "" << 0;
        // A recording keeps its extension in the title, unlike a still.
        QTest::newRow("mp4, auto-save off") << false << "snip-1.mp4" << QSize() << false << "snip-1.mp4" << video;
        QTest::newRow("MP4 in capitals") << false << "TALK.MP4" << QSize() << true << "TALK.MP4" << video;
        // The test fills this file with a valid clip, so it is the extension that rules it out.
        QTest::newRow("mov: never") << false << "clip.mov" << QSize() << true << "" << 0;
        QTest::newRow("hidden mp4") << false << ".snip-2.mp4" << QSize() << true << "" << 0;
    }
    void adoptionRules() {
        QFETCH(bool, inMedia);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, autoSave);
        QFETCH(QString, title);
        QFETCH(int, kind);
        VaultFixture f;
        f.settings->setAutoSaveScreenshots(autoSave);
        const QString folder = inMedia ? f.root() + "/Media" : f.saveDir();
        // The folder has to exist before the file is written, and the vault that might create it
        // is not open yet.
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        // A default QSize is -1 by -1 and therefore not valid, which is how the table marks files
        // that are not images.
        if (size.isValid()) {
            // The format is passed explicitly, so the bytes do not depend on how Qt reads a suffix
            // such as "JPG".
            QVERIFY(VaultFixture::image(size.width(), size.height()).save(path, name.endsWith("png") ? "png" : "jpg"));
        } else if (name.endsWith(".mp4", Qt::CaseInsensitive) || name.endsWith(".mov")) {
            QVERIFY(QFile::copy(clip("720p.mp4"), path));
        } else {
            VaultFixture::writeFile(path, "not an image");
        }
        QDir().mkpath(folder + "/sub");  // sub-folders are not entered
        // The same acceptable file one level down would add a second record, or a first one in the
        // refusal rows, if the scan went deeper.
        QVERIFY(QFile::copy(path, folder + "/sub/" + name));

        // Everything is on disk by now: the opening scan has to find it without any further
        // request.
        auto &vault = f.open();
        if (title.isEmpty()) {
            QVERIFY(vault.records().empty());
            return;
        }
        QCOMPARE(vault.records().size(), size_t(1));
        const CaptureHistoryRecord &r = vault.records()[0];
        QCOMPARE(r.filePath, path);
        QCOMPARE(r.title, title);
        QCOMPARE(int(r.kind), kind);
        // Adopted titles are not marked as automatic, and nothing is filled in that the file
        // itself cannot tell.
        QVERIFY(!r.titleIsAuto && !r.captionIsAuto && !r.caption && !r.remoteURL && !r.ocrText && !r.originalPath);
        // Recordings have no size in this table; recordingFields checks their size, length, rate
        // and resolution.
        if (r.kind != CaptureHistoryKind::video) {
            QCOMPARE(QSize(int(r.width), int(r.height)), size);
            QVERIFY(!r.duration && !r.fps && !r.resolution);
        }
        const QFileInfo info(path);
        // Some file systems record no birth time. The expected date then falls back to the last
        // modification, as the adopted record's must.
        QCOMPARE(r.createdAt, info.birthTime().isValid() ? info.birthTime() : info.lastModified());
        // The index is read only once the vault has settled, since the adopted records must have
        // reached the disk as well as memory.
        f.settle();
        QVERIFY(readSyncIndex(f.indexPath()) == vault.records());
    }

    // A recording's fields from its file, by the rules for recordings.
    void recordingFields_data() {
        QTest::addColumn<QString>("clipName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("fps");
        QTest::addColumn<QString>("resolution");
        // 12.6 seconds round to 13 and 29.97 frames per second to 30.
        QTest::newRow("1080p at 29.97 fps for 12.6 s") << "1080p.mp4" << QSize(1920, 1080) << 13LL << 30LL << "1080p";
        QTest::newRow("720p") << "720p.mp4" << QSize(1280, 720) << 3LL << 30LL << "720p";
        // The rotation tag swaps the sides from 1280x720 to 720x1280. The label stays 720p
        // although the height is now 1280, so it does not follow the height alone.
        QTest::newRow("rotated portrait") << "portrait.mp4" << QSize(720, 1280) << 3LL << 30LL << "720p";
        // 0.4 seconds round down to 0, and the record must hold that 0 rather than no duration at
        // all.
        QTest::newRow("4K under a second") << "4k.mp4" << QSize(3840, 2160) << 0LL << 60LL << "4K";
        // Without a picture the length is still taken from the file, while size, rate and label
        // fall back to 0x0, 60 and 720p.
        QTest::newRow("audio only") << "audio.mp4" << QSize(0, 0) << 2LL << 60LL << "720p";
        // A file that cannot be probed is still adopted, with the same fallbacks and a length of
        // 0, so the recording is not missing from the history.
        QTest::newRow("unreadable by FFmpeg") << "garbage.mp4" << QSize(0, 0) << 0LL << 60LL << "720p";
    }
    void recordingFields() {
        QFETCH(QString, clipName);
        QFETCH(QSize, size);
        QFETCH(qint64, duration);
        QFETCH(qint64, fps);
        QFETCH(QString, resolution);
        // Auto-save is left alone because recordings are adopted whatever it says.
        VaultFixture f;
        QVERIFY(QFile::copy(clip(clipName), f.saveDir() + "/" + clipName));
        auto &vault = f.open();
        QCOMPARE(vault.records().size(), size_t(1));
        const CaptureHistoryRecord &r = vault.records()[0];
        QCOMPARE(r.kind, CaptureHistoryKind::video);
        QCOMPARE(QSize(int(r.width), int(r.height)), size);
        QCOMPARE(r.duration, std::optional<int64_t>(duration));
        QCOMPARE(r.fps, std::optional<int64_t>(fps));
        QCOMPARE(r.resolution, std::optional<QString>(resolution));
    }

    // The rounding rules, on values no clip here has.
    void recordingFieldRules() {
        VideoProbe::Info info;
        info.hasVideo = true;
        // Just short of 3840x2160 on both sides, so the label drops to 1080p instead of being
        // rounded up to 4K.
        info.displaySize = QSize(3839, 2000);
        info.durationSeconds = 2.5;
        info.frameRate = 0.4;
        auto fields = CaptureAdoption::recordingFields(info);
        QCOMPARE(fields.duration, int64_t(3));  // halves away from zero
        QCOMPARE(fields.fps, int64_t(60));      // below one
        QCOMPARE(fields.resolution, QString("1080p"));
        // A length that is not a number has to become 0; converting NaN to an integer directly is
        // undefined in C++.
        info.durationSeconds = std::nan("");
        info.frameRate = 59.5;
        fields = CaptureAdoption::recordingFields(info);
        QCOMPARE(fields.duration, int64_t(0));
        QCOMPARE(fields.fps, int64_t(60));
        // No probe result at all is valid input and gives zero sizes.
        QCOMPARE(CaptureAdoption::recordingFields(std::nullopt).width, int64_t(0));
    }

    // Deleting history.json and restarting brings every capture in Media
    // back, with the placeholder titles and file dates.
    void lostIndexIsRebuiltAtStart() {
        VaultFixture f;
        auto &vault = f.open();
        const auto wide = vault.recordScreenshot(VaultFixture::image(300, 200), false);
        // At 400 / 100 = 4 times as tall as wide, this one can be recognised as a scroll snip from
        // its pixels alone once the index is gone.
        const auto tall = vault.recordScreenshot(VaultFixture::image(100, 400), true);
        QVERIFY(wide && tall);
        f.settle();
        // Title and caption live only in the index, so both must be missing after the rebuild;
        // that proves the records were made anew.
        vault.updateDetails(wide->id, "Named by hand", QStringLiteral("caption"));
        // Closing comes before the removal so that no open vault can write the index again.
        f.close();
        QVERIFY(QFile::remove(f.indexPath()));

        auto &reopened = f.open();
        QCOMPARE(reopened.records().size(), size_t(2));
        // Looked up by file name because the rebuilt records get new ids.
        const auto w = byName(reopened, QFileInfo(wide->filePath).fileName());
        const auto t = byName(reopened, QFileInfo(tall->filePath).fileName());
        QVERIFY(w && t);
        QCOMPARE(w->title, QString("Screenshot"));
        QCOMPARE(t->title, QString("Scroll Snip"));
        QCOMPARE(t->kind, CaptureHistoryKind::scrollSnip);
        QVERIFY(!w->caption);
        QVERIFY(w->id != wide->id);
        f.settle();
        QCOMPARE(readSyncIndex(f.indexPath()).size(), size_t(2));
    }

    // A save folder spelt another way, or the Media folder itself chosen as
    // the save folder, adopts nothing a second time.
    void pathsSpeltAnotherWayAreKnown_data() {
        // Each spelling is appended to the fixture's temporary folder and set as the recording
        // path, while the records keep the plain spelling.
        QTest::addColumn<QString>("spelling");
        QTest::newRow("trailing slash") << "/Saves/";
        QTest::newRow("dot-dot") << "/Saves/../Saves";
        QTest::newRow("dot") << "/./Saves";
        // Here one folder plays both roles, so its still could be found as a Media file and again
        // as a saved one.
        QTest::newRow("the Media folder") << "/support/CaptureHistory/Media/";
    }
    void pathsSpeltAnotherWayAreKnown() {
        QFETCH(QString, spelling);
        VaultFixture f;
        // Needed so that stills in the save folder are candidates at all; with auto-save off they
        // would be passed over and prove nothing.
        f.settings->setAutoSaveScreenshots(true);
        QDir().mkpath(f.root() + "/Media");
        const auto saved = VaultFixture::stillAt(f.saveDir() + "/known.png", syncMinutesAgo(1));
        // It has the same file name as the still in the save folder, so records have to be told
        // apart by full path.
        const auto media = VaultFixture::stillAt(f.root() + "/Media/known.png", syncMinutesAgo(2));
        QVERIFY(QFile::copy(clip("720p.mp4"), f.saveDir() + "/known.mp4"));
        // Starts as a copy of the still's record; it needs its own id, or two records would share
        // one.
        auto video = saved;
        video.id = QUuid::createUuid();
        video.kind = CaptureHistoryKind::video;
        video.filePath = f.saveDir() + "/known.mp4";
        f.settings->setRecordingPath(f.dir.path() + spelling);
        auto &vault = openSyncWith(f, {saved, media, video});
        // Three files, three records: any path not recognised as known would add a fourth.
        QCOMPARE(vault.records().size(), size_t(3));
    }

    void comparablePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("comparable");
        QTest::newRow("clean") << "/a/b.png"
                               << "/a/b.png";
        QTest::newRow("trailing slash") << "/a/b/"
                                        << "/a/b";
        QTest::newRow("double slash") << "/a//b.png"
                                      << "/a/b.png";
        QTest::newRow("dot") << "/a/./b.png"
                             << "/a/b.png";
        // The expected results hold without these folders existing, so the path is simplified as
        // text.
        QTest::newRow("dot-dot") << "/a/c/../b.png"
                                 << "/a/b.png";
        QTest::newRow("trailing dot-dot") << "/a/b/.."
                                          << "/a";
        // Only whole "." and ".." parts are dropped; dots that belong to a name stay, here and in
        // the next row.
        QTest::newRow("hidden name") << "/a/.b.png"
                                     << "/a/.b.png";
        QTest::newRow("dots in a name") << "/a/..b/c..png"
                                        << "/a/..b/c..png";
        QTest::newRow("root") << "/"
                              << "/";
        // A relative path is taken from the process's working directory, read while the table is
        // built.
        QTest::newRow("relative") << "x/y.png" << QDir::currentPath() + "/x/y.png";
    }
    void comparablePaths() {
        QFETCH(QString, path);
        QFETCH(QString, comparable);
        QCOMPARE(CaptureAdoption::comparablePath(path), comparable);
    }

    // A FIFO named like a capture would block a reader for good: it is
    // never opened, and the scan goes on.
    void onlyRegularFilesAreAdopted() {
        VaultFixture f;
        f.settings->setAutoSaveScreenshots(true);
        QDir().mkpath(f.root() + "/Media");
        // One pipe for each way in: a recording and a still in the save folder, and a still in
        // Media.
        for (const QString &path : {f.saveDir() + "/pipe.mp4", f.saveDir() + "/pipe.png", f.root() + "/Media/p.png"}) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        // A link to a device that never ends: the check has to judge the link's target, because
        // reading it as a video would not finish.
        QVERIFY(QFile::link("/dev/zero", f.saveDir() + "/zero.mp4"));
        // The one real capture among them shows that the scan carried on past the others.
        VaultFixture::image(8, 8).save(f.saveDir() + "/real.png");
        QElapsedTimer timer;
        timer.start();
        auto &vault = f.open();
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(vault.records().size(), size_t(1));
        QCOMPARE(QFileInfo(vault.records()[0].filePath).fileName(), QString("real.png"));
    }

    // A move cut short leaves hidden partial copies
    // (".<name>.quibra-partial-<tag>") in the save folder: a scan removes
    // those, and no other file.
    void scanRemovesOnlyPartialCopies() {
        QTemporaryDir dir;
        // The second name is the shortest that matches: the leading dot, an empty name, the marker
        // and an empty tag.
        const QStringList removed{".a.png.quibra-partial-1", "..quibra-partial-"};
        // Each of these misses one part of the pattern: no second dot before the marker, not
        // hidden, no marker, marker in capitals, marker cut short.
        const QStringList kept{".quibra-partial-2", "b.png.quibra-partial-3", ".c.png", ".a.png.QUIBRA-PARTIAL-4",
                               ".d.png.quibra-parti"};
        for (const QString &name : removed + kept) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        CaptureFolderScanner::Request request;
        request.saveDirectory = dir.path();
        request.scanTime = QDateTime::currentDateTime();
        // The result is not used; only the effect on the folder matters here.
        CaptureFolderScanner::scan(request);
        for (const QString &name : removed) QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : kept) QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }

    // Requests while a scan runs collapse into one more scan after it.
    void requestsDuringAScanRunOnceMore() {
        // The callbacks capture these locals by reference, so they are declared before the sync
        // object and outlive it.
        QObject context;
        int scans = 0;
        int adopts = 0;
        QTemporaryDir empty;
        // The first callback builds the request for each scan and so counts starts; the second
        // receives the results and counts finished scans.
        CaptureFolderSync sync(&context, {[&] {
                                              ++scans;
                                              CaptureFolderScanner::Request r;
                                              r.mediaDirectory = empty.path();
                                              return r;
                                          },
                                          [&](std::vector<CaptureHistoryRecord>, int) { ++adopts; }});
        sync.request();
        for (int i = 0; i < 5; ++i) sync.request();
        // Checked before the event loop runs again: the first scan's result cannot have been
        // handled yet, so no second scan may have started.
        QCOMPARE(scans, 1);
        QTRY_VERIFY(!sync.isSyncing());
        // Six requests give two scans: the first one, and one for the five that came while it ran.
        QCOMPARE(scans, 2);
        QCOMPARE(adopts, 2);
    }

    // The save folder changes while the opening scan still runs: the new
    // folder is scanned too, not left until the next start.
    void newSaveFolderIsScannedEvenDuringAScan() {
        // Outlives the vault, whose worker may still wait on it.
        QSemaphore release;
        auto released = qScopeGuard([&] { release.release(100); });
        VaultFixture f;
        const QString newDir = f.dir.path() + "/NewSaves";
        QDir().mkpath(newDir);
        // The clip is in the new folder before the vault opens, so only a scan of that folder can
        // bring it in.
        QVERIFY(QFile::copy(clip("720p.mp4"), newDir + "/placed.mp4"));
        // The opening scan is held on its worker until the folder changed.
        auto &vault = f.open(false, [&](CaptureHistoryManager &v) { v.setFolderScanHook([&] { release.acquire(); }); });
        QVERIFY(vault.isSyncing());  // its result has not come back yet
        // The change has to come before the release below; otherwise the opening scan could finish
        // first and the overlap would not be tested.
        f.settings->setRecordingPath(newDir);
        released.dismiss();
        // Each run of the hook takes one permit, so a generous number lets the held scan and later
        // ones pass without waiting.
        release.release(100);
        // Leave mode moves no captures, so the placed clip can be listed only through the scan
        // that follows.
        QVERIFY(f.relocate(f.saveDir(), newDir, Mode::leave));
        QVERIFY(byName(vault, "placed.mp4"));
    }

    void relocation_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("move") << int(Mode::move);
        QTest::newRow("copy") << int(Mode::copy);
        QTest::newRow("leave") << int(Mode::leave);
    }
    void relocation() {
        QFETCH(int, mode);
        const auto relocate = Mode(mode);
        VaultFixture f;
        const QString oldDir = f.saveDir();
        const QString newDir = f.dir.path() + "/NewSaves";
        QDir().mkpath(newDir + "/sub");
        const auto clash = VaultFixture::stillAt(oldDir + "/clash.png", syncMinutesAgo(1));
        const auto plain = VaultFixture::stillAt(oldDir + "/plain.png", syncMinutesAgo(2));
        // It already lies below the new folder, yet in a sub-folder: it must neither count as
        // living there nor be moved.
        const auto nested = VaultFixture::stillAt(newDir + "/sub/nested.png", syncMinutesAgo(3));
        // Takes the name that clash.png would get. Its content is no image, so the scan must not
        // adopt it as a fourth record either.
        VaultFixture::writeFile(newDir + "/clash.png", "already here");
        auto &vault = openSyncWith(f, {clash, plain, nested});
        QCOMPARE(vault.capturesLiving(oldDir).size(), size_t(2));
        QCOMPARE(vault.capturesLiving(newDir).size(), size_t(0));  // direct children only
        // The spies have to exist before the relocation, or its signals would be missed.
        QSignalSpy invalidated(&vault, &CaptureHistoryManager::thumbnailsInvalidated);
        QSignalSpy synced(&vault, &CaptureHistoryManager::folderSyncFinished);

        // The setting changes first, so the scan after the relocation looks at the new folder.
        f.settings->setRecordingPath(newDir);
        QVERIFY(f.relocate(oldDir, newDir, relocate));
        QCOMPARE(synced.count(), 1);
        QVERIFY(invalidated.count() >= 1);
        QCOMPARE(VaultFixture::readFile(newDir + "/clash.png"), QByteArray("already here"));
        // The count is the same in all modes: with copy, the record follows the new file and the
        // old one gets no record of its own.
        QCOMPARE(vault.records().size(), size_t(3));
        if (relocate == Mode::leave) {
            QCOMPARE(vault.record(clash.id)->filePath, clash.filePath);
            QVERIFY(!QFileInfo::exists(newDir + "/clash 2.png"));
        } else {
            // The name already taken gets a number before the extension, while plain.png, which
            // has no clash, keeps its name.
            QCOMPARE(vault.record(clash.id)->filePath, newDir + "/clash 2.png");
            QCOMPARE(vault.record(plain.id)->filePath, newDir + "/plain.png");
            // Both stills are expected to hold the same bytes, so this shows that the renamed file
            // is the capture and not the text that was there first.
            QCOMPARE(VaultFixture::readFile(newDir + "/plain.png"), VaultFixture::readFile(newDir + "/clash 2.png"));
            // Only copy leaves the original behind; after a move it must be gone.
            QCOMPARE(QFileInfo::exists(clash.filePath), relocate == Mode::copy);
        }
        QCOMPARE(vault.record(nested.id)->filePath, nested.filePath);
        f.settle();
        QVERIFY(readSyncIndex(f.indexPath()) == vault.records());
    }

    // The folder changed twice while files were still moving: the second
    // relocation starts from where the first one left the captures.
    void relocationsInARowFollowEachOther() {
        VaultFixture f;
        const QString b = f.dir.path() + "/B";
        const QString c = f.dir.path() + "/C";
        QDir().mkpath(b);
        QDir().mkpath(c);
        const auto one = VaultFixture::stillAt(f.saveDir() + "/one.png", syncMinutesAgo(1));
        const auto two = VaultFixture::stillAt(f.saveDir() + "/two.png", syncMinutesAgo(2));
        auto &vault = openSyncWith(f, {one, two});
        QSignalSpy finished(&vault, &CaptureHistoryManager::relocationFinished);
        // Both calls are made without returning to the event loop, so the second is asked for
        // while B is still waiting for its captures. It must look up what lives in B when its turn
        // comes, not now.
        vault.saveDirectoryChanged(f.saveDir(), b, Mode::move);
        vault.saveDirectoryChanged(b, c, Mode::move);
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(f.waitForSync());
        QCOMPARE(vault.record(one.id)->filePath, c + "/one.png");
        QCOMPARE(vault.record(two.id)->filePath, c + "/two.png");
        QVERIFY(QDir(b).isEmpty());
    }

    // Quitting while files move: whatever moved, the saved index names
    // where each capture is, and nothing is listed twice.
    void closingDuringARelocationLosesNothing() {
        VaultFixture f;
        const QString newDir = f.dir.path() + "/NewSaves";
        QDir().mkpath(newDir);
        std::vector<CaptureHistoryRecord> records;
        for (int i = 0; i < 20; ++i) {
            records.push_back(
                VaultFixture::stillAt(f.saveDir() + QStringLiteral("/c%1.png").arg(i), syncMinutesAgo(i)));
        }
        auto &vault = openSyncWith(f, records);
        f.settings->setRecordingPath(newDir);
        vault.saveDirectoryChanged(f.saveDir(), newDir, Mode::move);
        vault.saveDirectoryChanged(newDir, f.saveDir(), Mode::move);  // waits its turn, then never starts
        // Closes straight away, so any number of the twenty files may have moved. The checks below
        // hold for every such number.
        f.close();
        const std::vector<CaptureHistoryRecord> saved = readSyncIndex(f.indexPath());
        QCOMPARE(saved.size(), records.size());
        for (const CaptureHistoryRecord &r : saved) QVERIFY2(QFileInfo::exists(r.filePath), qPrintable(r.filePath));
        // If 7 files had moved, 13 would remain: the sum must be 20. More would mean a capture
        // left in both folders, fewer a lost one.
        QCOMPARE(QDir(f.saveDir()).entryList(QDir::Files).size() + QDir(newDir).entryList(QDir::Files).size(),
                 qsizetype(records.size()));
        // The new opening scan meets files that moved just before closing and must recognise them
        // as known.
        auto &reopened = f.open();
        QCOMPARE(reopened.records().size(), records.size());
    }

    // Choosing the current save folder again (also through a link to it)
    // neither renames nor duplicates the captures living there.
    void relocationIntoTheSameFolderChangesNothing_data() { relocation_data(); }
    void relocationIntoTheSameFolderChangesNothing() {
        QFETCH(int, mode);
        VaultFixture f;
        const auto still = VaultFixture::stillAt(f.saveDir() + "/still.png", syncMinutesAgo(1));
        const QString link = f.dir.path() + "/SavesLink";
        QVERIFY(QFile::link(f.saveDir(), link));
        auto &vault = openSyncWith(f, {still});
        // A trailing slash can be seen through as text, but the link has a different name, so the
        // folders have to be compared through the file system.
        for (const QString &to : {f.saveDir() + "/", link}) {
            QVERIFY(f.relocate(f.saveDir(), to, Mode(mode)));
            QCOMPARE(vault.record(still.id)->filePath, still.filePath);
            QVERIFY(QFileInfo::exists(still.filePath));
            // Hidden files are listed too, so a leftover partial copy would show up as well as a
            // numbered duplicate.
            QCOMPARE(QDir(f.saveDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"still.png"});
        }
    }

    // A copy that fails half way (a full disk) leaves the capture where it
    // was, whole and listed, and no half file in the new folder; the other
    // captures still arrive. Moves across file systems copy the same way.
    void copyFailingMidwayLosesNothing_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherFileSystem");
        // There is no row for a move within one file system, as such a move can be a rename and
        // would not reach the copy step that fails here.
        QTest::newRow("copy") << int(Mode::copy) << false;
        QTest::newRow("move to another file system") << int(Mode::move) << true;
        QTest::newRow("copy to another file system") << int(Mode::copy) << true;
    }
    void copyFailingMidwayLosesNothing() {
        QFETCH(int, mode);
        QFETCH(bool, otherFileSystem);
        VaultFixture f;
        QTemporaryDir shm(QStringLiteral("/dev/shm/quibra-test-XXXXXX"));
        const QString newDir = otherFileSystem ? shm.path() + "/NewSaves" : f.dir.path() + "/NewSaves";
        QVERIFY(QDir().mkpath(newDir));
        // On the same device the rows about another file system would not test a copy across
        // devices, so they are skipped.
        if (otherFileSystem && deviceOf(newDir) == deviceOf(f.saveDir())) QSKIP("/dev/shm is on the same file system");
        QVERIFY(QFile::copy(clip("720p.mp4"), f.saveDir() + "/big.mp4"));
        auto bigRecord = VaultFixture::stillAt(f.saveDir() + "/small.png", syncMinutesAgo(2));
        // Both records start from the same still; the big one then gets its own id, kind, path and
        // date, while this copy keeps the original values.
        auto small = bigRecord;
        bigRecord.id = QUuid::createUuid();
        bigRecord.kind = CaptureHistoryKind::video;
        bigRecord.filePath = f.saveDir() + "/big.mp4";
        bigRecord.createdAt = syncMinutesAgo(1);
        // Contents and time are noted before the relocation, because a move deletes the small
        // original.
        const QByteArray bigBytes = VaultFixture::readFile(bigRecord.filePath);
        const QDateTime smallModified = QFileInfo(small.filePath).lastModified();
        auto &vault = openSyncWith(f, {bigRecord, small});
        LogCapture log;
        // Writes half of the large file, then reports a full disk.
        vault.setRelocationCopyStep([](int from, int to, int *error) {
            struct stat st {};
            ::fstat(from, &st);
            // The size tells the two files apart: the small still is copied normally, and only the
            // clip runs into the failure.
            if (st.st_size < 1000) return CaptureRelocator::copyAll(from, to, error);
            QByteArray half(static_cast<int>(st.st_size / 2), '\0');
            const ssize_t n = ::read(from, half.data(), static_cast<size_t>(half.size()));
            // Half the data really reaches the target before the error, so there is a partial file
            // to clean up.
            if (n > 0 && ::write(to, half.constData(), static_cast<size_t>(n)) != n) return false;
            *error = ENOSPC;
            return false;
        });
        QSignalSpy finished(&vault, &CaptureHistoryManager::relocationFinished);
        QVERIFY(f.relocate(f.saveDir(), newDir, Mode(mode)));
        // The first argument counts captures that arrived, the second those that failed: one each
        // here.
        QCOMPARE(finished[0][0].toInt(), 1);
        QCOMPARE(finished[0][1].toInt(), 1);

        QCOMPARE(vault.record(bigRecord.id)->filePath, bigRecord.filePath);
        QCOMPARE(VaultFixture::readFile(bigRecord.filePath), bigBytes);
        QCOMPARE(vault.record(small.id)->filePath, newDir + "/small.png");
        // With hidden files included, this also proves that the half-written copy was removed.
        QCOMPARE(QDir(newDir).entryList(QDir::Files | QDir::Hidden), QStringList{"small.png"});
        // A move across file systems deletes the original after its copy is complete; copy mode
        // keeps it.
        QCOMPARE(QFileInfo::exists(small.filePath), Mode(mode) == Mode::copy);
        // The copy keeps the file's time, which dates it if the index is lost.
        QCOMPARE(QFileInfo(newDir + "/small.png").lastModified(), smallModified);
        QVERIFY(log.contains(QStringLiteral("relocate failed — POSIX:%1").arg(ENOSPC)));
    }

    // More captures than one flush covers, moved within and across file
    // systems: every one arrives whole and none stays behind.
    void largeMovesArriveWhole_data() {
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("same file system") << false;
        QTest::newRow("another file system") << true;
    }
    void largeMovesArriveWhole() {
        QFETCH(bool, otherFileSystem);
        VaultFixture f;
        QTemporaryDir shm(QStringLiteral("/dev/shm/quibra-test-XXXXXX"));
        const QString newDir = otherFileSystem ? shm.path() + "/NewSaves" : f.dir.path() + "/NewSaves";
        QVERIFY(QDir().mkpath(newDir));
        if (otherFileSystem && deviceOf(newDir) == deviceOf(f.saveDir())) QSKIP("/dev/shm is on the same file system");
        std::vector<CaptureHistoryRecord> records;
        // Keyed by file name, since the folder part changes with the move while the names stay
        // unique.
        QHash<QString, QByteArray> bytes;
        for (int i = 0; i < 150; ++i) {
            records.push_back(
                VaultFixture::stillAt(f.saveDir() + QStringLiteral("/c%1.png").arg(i), syncMinutesAgo(i)));
            bytes.insert(QFileInfo(records.back().filePath).fileName(),
                         VaultFixture::readFile(records.back().filePath));
        }
        auto &vault = openSyncWith(f, records);
        QSignalSpy finished(&vault, &CaptureHistoryManager::relocationFinished);
        QVERIFY(f.relocate(f.saveDir(), newDir, Mode::move));
        QCOMPARE(finished[0][0].toInt(), 150);
        QCOMPARE(finished[0][1].toInt(), 0);
        QCOMPARE(QDir(f.saveDir()).entryList(QStringList{"*.png"}, QDir::Files | QDir::Hidden).size(), 0);
        // Hidden files count too, so 150 means every capture arrived and no partial copy was left
        // beside them.
        QCOMPARE(QDir(newDir).entryList(QDir::Files | QDir::Hidden).size(), 150);
        for (const CaptureHistoryRecord &r : records) {
            const QString moved = vault.record(r.id)->filePath;
            QCOMPARE(QFileInfo(moved).absolutePath(), newDir);
            QCOMPARE(VaultFixture::readFile(moved), bytes.value(QFileInfo(r.filePath).fileName()));
        }
    }

    // What a user sees: captures saved outside the app and recordings put
    // into the save folder appear; changing the save folder keeps them all.
    void outsideCapturesAppearAndStayListedAcrossAFolderChange() {
        VaultFixture f;
        // With auto-save on, the app's own screenshot lies in the save folder, and stills from
        // other tools there can be adopted.
        f.settings->setAutoSaveScreenshots(true);
        auto &vault = f.open();
        const auto own = vault.recordScreenshot(VaultFixture::image(50, 40), false);
        QVERIFY(own);
        f.settle();
        // Added while the vault is open; the test expects these two only after the restart below.
        VaultFixture::image(64, 48).save(f.saveDir() + "/From another tool.png");
        QVERIFY(QFile::copy(clip("720p.mp4"), f.saveDir() + "/snip-abc.mp4"));
        f.close();
        auto &reopened = f.open();
        // The app's own screenshot, the foreign still and the recording. The own one must not be
        // adopted a second time from its file.
        QCOMPARE(reopened.records().size(), size_t(3));
        QVERIFY(byName(reopened, "From another tool.png"));
        QVERIFY(byName(reopened, "snip-abc.mp4"));

        const QString newDir = f.dir.path() + "/Elsewhere";
        QDir().mkpath(newDir);
        QVERIFY(QFile::copy(clip("portrait.mp4"), newDir + "/already-there.mp4"));
        f.settings->setRecordingPath(newDir);
        QVERIFY(f.relocate(f.saveDir(), newDir, Mode::move));
        // The three moved captures plus the clip that was already in the new folder.
        QCOMPARE(reopened.records().size(), size_t(4));
        for (const CaptureHistoryRecord &r : reopened.records()) {
            QCOMPARE(QFileInfo(r.filePath).absolutePath(), newDir);
            QVERIFY(QFileInfo::exists(r.filePath));
        }
        // Found by its original id, so the record itself survived the restart and the move and was
        // not replaced by a newly adopted one.
        QVERIFY(reopened.record(own->id));
    }
};

#include "testing/TestMain.h"
// The moc output is included below because the Q_OBJECT class is defined in a source file, not a
// header.
QUIBRA_TEST_MAIN(TestCaptureHistorySync)
#include "tst_capture_history_sync.moc"
