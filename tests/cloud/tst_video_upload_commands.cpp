/*
 * Checks how a video file, chosen from disk or retried from the history, becomes an upload call,
 * with the uploader, the probe, the file chooser and the notices replaced by recorders. A test
 * sets the key, the facts and the chosen file on the fixture, runs a command and compares what was
 * recorded. The way from disk is asynchronous: the file is probed on another thread, and
 * videoFileHandled tells when the uploader has been called. A retry reaches the uploader before it
 * returns. The rounding and fallback rules are tested apart from this, directly on
 * VideoUploadParameters::forFile.
 */
#include "cloud/VideoFileProbe.h"
#include "cloud/VideoUploadCommands.h"
#include "cloud/VideoUploadService.h"
#include "core/SettingsModel.h"
#include "testing/RecordingNotifier.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <limits>

namespace {

// Turns each upload into one line of file name, key, resolution, fps and seconds, such as
// "clip.mp4 key-1 1080p 60 0". The folder is left out because it is a temporary one that differs
// from run to run.
class CommandUploader : public VideoUploadService {
public:
    QStringList calls;
    void upload(const QString &path, const QString &key, const QString &resolution, int fps, qint64 duration) override {
        // The three strings fill %1 to %3 in one call; the two numbers then take the lowest
        // markers left, %4 and %5.
        calls
            << QStringLiteral("%1 %2 %3 %4 %5").arg(QFileInfo(path).fileName(), key, resolution).arg(fps).arg(duration);
    }
};

class CommandProbe : public VideoFileProbe {
public:
    std::optional<VideoFileFacts> facts;
    // Null means that no probe ran. It is mutable because probe() is const, and it is written on
    // the worker without a lock, so a test reads it after videoFileHandled has arrived.
    mutable QThread *ranOn = nullptr;
    std::optional<VideoFileFacts> probe(const QString &) const override {
        ranOn = QThread::currentThread();
        return facts;
    }
};

VideoFileFacts videoFacts(double duration, bool video, QSizeF size = {}, double fps = 0) {
    VideoFileFacts out;
    out.durationSeconds = duration;
    out.hasVideoTrack = video;
    out.displaySize = size;
    out.nominalFrameRate = fps;
    return out;
}

// The order of the members matters: settings builds its paths from dir, and videoUploads is
// constructed with settings and notifier, so each must stand below what it uses.
struct VideoCommandsFixture {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    RecordingNotifier notifier;
    QStringList preferencesOpened;
    VideoUploadCommands videoUploads{settings, [this](const QString &tab) { preferencesOpened << tab; }, notifier};
    CommandUploader uploader;
    CommandProbe probe;
    QString chosenFile;
    int choices = 0;

    VideoCommandsFixture() {
        videoUploads.uploader = &uploader;
        videoUploads.probe = &probe;
        videoUploads.chooseVideoFile = [this](std::function<void(const QString &)> chosen) {
            ++choices;
            // An empty chosenFile plays a cancelled dialog: the choice is counted, but the
            // callback is not called.
            if (!chosenFile.isEmpty()) chosen(chosenFile);
        };
    }
    // The file has to exist as a regular one, because the command turns a folder away before
    // probing. It is closed when the local QFile goes out of scope.
    QString videoFile() {
        QFile file(dir.filePath("clip.mp4"));
        file.open(QIODevice::WriteOnly);
        file.write("not really a video, the probe is a fake");
        return file.fileName();
    }
};

}  // namespace

class TestVideoUploadCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void videoUploadNeedsAKey();
    void videoUploadParameters_data();
    void videoUploadParameters();
    void uploadVideoFromDisk_data();
    void uploadVideoFromDisk();
    void retryVideoUpload();
};

void TestVideoUploadCommands::videoUploadNeedsAKey() {
    VideoCommandsFixture f;
    // A key of blanks and a newline counts as no key, and the command stops before the file
    // chooser opens.
    f.settings.setLicenseKey(QStringLiteral("   \n"));
    f.videoUploads.uploadVideoFromDisk();
    QCOMPARE(f.choices, 0);
    QCOMPARE(f.notifier.notices,
             QStringList{"API Key Required | Add your Quibra API key in Preferences before uploading videos."});
    // The command from disk opens the preferences without naming a tab, hence one empty string and
    // not an empty list.
    QCOMPARE(f.preferencesOpened, QStringList{QString()});

    f.notifier.notices.clear();
    f.videoUploads.retryVideoUploadFromHistory(CaptureHistoryRecord{});
    QCOMPARE(f.notifier.notices,
             QStringList{"API Key Required | Add your Quibra API key in Preferences to upload videos."});
    QVERIFY(f.uploader.calls.isEmpty());
    // The vault's retry lands on the Account tab, where the key is entered.
    QCOMPARE(f.preferencesOpened, (QStringList{QString(), QStringLiteral("account")}));
}

void TestVideoUploadCommands::videoUploadParameters_data() {
    QTest::addColumn<std::optional<VideoFileFacts>>("input");
    QTest::addColumn<QString>("defaultResolution");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("duration");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With no facts at all, the default resolution is used in its label form, 1080 as 1080p, with
    // the default rate of 60 and a duration of 0.
    QTest::newRow("unreadable") << std::optional<VideoFileFacts>() << "1080"
                                << "1080p" << 60 << qint64(0);
    QTest::newRow("4k default") << std::optional<VideoFileFacts>() << "4k"
                                << "4K" << 60 << qint64(0);
    QTest::newRow("720 default") << std::optional<VideoFileFacts>() << "720"
                                 << "720p" << 60 << qint64(0);
    // Each number is rounded to the nearest whole one: 12.6 s to 13 and 29.97 to 30. The displayed
    // size is used, so portrait stays 1080x1920.
    QTest::newRow("rotated portrait") << std::optional(videoFacts(12.6, true, QSizeF(1080, 1920), 29.97)) << "1080"
                                      << "1080x1920" << 30 << qint64(13);
    // A rotation transform can give negative extents.
    QTest::newRow("negative extents") << std::optional(videoFacts(2.5, true, QSizeF(-1919.6, 1080.2), 23.976)) << "1080"
                                      << "1920x1080" << 24 << qint64(3);
    // Without a video track the size and rate fall back to the defaults, but the duration is still
    // used: 5.4 becomes 5.
    QTest::newRow("audio only") << std::optional(videoFacts(5.4, false)) << "1080"
                                << "1080p" << 60 << qint64(5);
    QTest::newRow("half second") << std::optional(videoFacts(0.5, false)) << "1080"
                                 << "1080p" << 60 << qint64(1);
    QTest::newRow("under half a second") << std::optional(videoFacts(0.49, false)) << "1080"
                                         << "1080p" << 60 << qint64(0);
    // Each value is judged by itself. The NaN duration becomes 0 and a rate of 0.4, which would
    // round to 0, gives way to 60, while the size is kept.
    QTest::newRow("duration NaN") << std::optional(videoFacts(nan, true, QSizeF(640, 480), 0.4)) << "1080"
                                  << "640x480" << 60 << qint64(0);
    // One zero side is enough to reject the whole size, and an infinite duration or rate is
    // treated like a missing one.
    QTest::newRow("duration inf, rate inf") << std::optional(videoFacts(inf, true, QSizeF(0, 480), inf)) << "1080"
                                            << "1080p" << 60 << qint64(0);
}

void TestVideoUploadCommands::videoUploadParameters() {
    QFETCH(std::optional<VideoFileFacts>, input);
    QFETCH(QString, defaultResolution);
    QFETCH(QString, resolution);
    QFETCH(int, fps);
    QFETCH(qint64, duration);
    // The 60 is the default rate that the fallback rows expect back.
    const VideoUploadParameters p = VideoUploadParameters::forFile(input, defaultResolution, 60);
    QCOMPARE(p.resolution, resolution);
    QCOMPARE(p.fps, fps);
    QCOMPARE(p.durationSeconds, duration);
}

void TestVideoUploadCommands::uploadVideoFromDisk_data() {
    QTest::addColumn<bool>("withProbe");
    QTest::addColumn<QStringList>("uploads");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("probed") << true << QStringList{"clip.mp4 key-1 1080x1920 30 13"} << QStringList();
    // Without a probe the upload still goes ahead, with the same values as for an unreadable file.
    QTest::newRow("no probe in this build") << false << QStringList{"clip.mp4 key-1 1080p 60 0"} << QStringList();
}

void TestVideoUploadCommands::uploadVideoFromDisk() {
    QFETCH(bool, withProbe);
    QFETCH(QStringList, uploads);
    QFETCH(QStringList, notices);
    VideoCommandsFixture f;
    // Without an uploader in the build, it says so before asking anything.
    f.videoUploads.uploader = nullptr;
    // No key has been set yet either, so the notice shows that the uploader is checked before the
    // key.
    f.videoUploads.uploadVideoFromDisk();
    f.videoUploads.retryVideoUploadFromHistory(CaptureHistoryRecord{});
    QCOMPARE(f.choices, 0);
    QCOMPARE(f.notifier.notices, QStringList(2, "Not Available | Video upload isn't available in this session."));
    QCOMPARE(f.notifier.critical, (QList<bool>{true, true}));
    f.notifier.notices.clear();
    f.videoUploads.uploader = &f.uploader;

    f.settings.setLicenseKey(QStringLiteral("  key-1\n"));
    f.probe.facts = videoFacts(12.6, true, QSizeF(1080, 1920), 29.97);
    if (!withProbe) f.videoUploads.probe = nullptr;
    f.chosenFile = f.videoFile();
    // The spy must exist before the command starts, or the signal could be missed.
    QSignalSpy handled(&f.videoUploads, &VideoUploadCommands::videoFileHandled);
    f.videoUploads.uploadVideoFromDisk();
    QCOMPARE(f.choices, 1);
    QVERIFY(f.uploader.calls.isEmpty());  // probed on a worker first
    // Waiting runs the event loop, through which the worker's result comes back to this thread.
    QVERIFY(handled.wait(5000));
    QCOMPARE(f.uploader.calls, uploads);
    QCOMPARE(f.notifier.notices, notices);
    if (withProbe) {
        QVERIFY(f.probe.ranOn);
        QVERIFY(f.probe.ranOn != QThread::currentThread());
    }

    // A folder (or a pipe) is no video file: nothing is probed.
    f.notifier.notices.clear();
    // Cleared because the first upload may have set it; otherwise the last check could not tell
    // whether the folder was probed.
    f.probe.ranOn = nullptr;
    f.chosenFile = f.dir.path();
    f.videoUploads.uploadVideoFromDisk();
    // The notice is there as soon as the command returns, so no wait is needed here.
    QCOMPARE(f.notifier.notices, QStringList{"Can't Upload Video | Choose a video file to upload."});
    QVERIFY(!f.probe.ranOn);
}

void TestVideoUploadCommands::retryVideoUpload() {
    VideoCommandsFixture f;
    f.settings.setLicenseKey(QStringLiteral("key-1"));
    // Differs from the 60 used in the other tests, so the 30 expected below can only come from
    // this setting.
    f.settings.setDefaultFps(30);
    CaptureHistoryRecord bare;
    bare.kind = CaptureHistoryKind::video;
    bare.filePath = QStringLiteral("/videos/a.mp4");
    // The record has no resolution, rate or duration, so the upload gets "Native", the default
    // rate of 30 and 0 seconds.
    f.videoUploads.retryVideoUploadFromHistory(bare);
    CaptureHistoryRecord full = bare;
    full.resolution = QStringLiteral("1920x1080");
    full.fps = 24;
    full.duration = 95;
    f.videoUploads.retryVideoUploadFromHistory(full);
    // Neither call probes or waits, and the path need not exist: the stored values of the second
    // record go to the uploader unchanged.
    QCOMPARE(f.uploader.calls, (QStringList{"a.mp4 key-1 Native 30 0", "a.mp4 key-1 1920x1080 24 95"}));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVideoUploadCommands)
#include "tst_video_upload_commands.moc"
