#include "SessionFakes.h"

#include "recording/engine/RecordingRecovery.h"
#include "recording/session/RecoveredTake.h"
#include "recording/session/TakeHandoff.h"
#include "testing/AbandonedTake.h"
#include "testing/MediaProbe.h"

#include <QStandardPaths>
#include <QTest>

class TestTakeHandoff : public QObject {
    Q_OBJECT

    struct Rig {
        QTemporaryDir dir;
        SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
        RecorderState state;
        FakeNotifier notifier;
        FakeLibrary library;
        int fronted = 0;
        TakeHandoff handoff{{state, settings, notifier, library, [] {}, [this] { ++fronted; }}};

        QString file(const QString &name) {
            const QString path = dir.filePath(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            return path;
        }
    };

private Q_SLOTS:
    void savedBody() {
        QCOMPARE(TakeHandoff::savedBody("1080p", 125, "snip-a.mp4"),
                 QStringLiteral("1080p · 2m 5s · Saved to snip-a.mp4"));
        QCOMPARE(TakeHandoff::savedBody("720p", 59, "x.mp4"), QStringLiteral("720p · 0m 59s · Saved to x.mp4"));
    }

    void recordTitle() {
        const PendingRecording take{"/v/snip-a.mp4", "1080p", 60, 3};
        const CaptureHistoryRecord titled = TakeHandoff::makeRecord(take, QStringLiteral("Budget"));
        QCOMPARE(titled.title, QStringLiteral("Budget"));
        QVERIFY(titled.titleIsAuto);
        QCOMPARE(titled.kind, CaptureHistoryKind::video);
        QCOMPARE(titled.width, 0);
        const CaptureHistoryRecord untitled = TakeHandoff::makeRecord(take, std::nullopt);
        QCOMPARE(untitled.title, QStringLiteral("snip-a.mp4"));
        QVERIFY(!untitled.titleIsAuto);
    }

    void uploadNeedsAKey() {
        Rig rig;
        rig.settings.setPostRecordingAction(PostRecordingAction::uploadToCloud);
        rig.settings.setLicenseKey("  \n");
        rig.handoff.takeFinished({"/v/a.mp4", "1080p", 60, 3}, std::nullopt);
        QCOMPARE(rig.library.records.size(), 1);
        QVERIFY(rig.library.uploads.isEmpty());
        rig.settings.setLicenseKey(" key ");
        rig.handoff.takeFinished({"/v/b.mp4", "1080p", 60, 3}, std::nullopt);
        QCOMPARE(rig.library.uploads, QStringList{"/v/b.mp4|key"});
        QCOMPARE(rig.notifier.titles(), (QStringList{"Recording Saved", "Recording Saved"}));
    }

    void closingTheTrimWindowSavesOnce() {
        Rig rig;
        const QString file = rig.file("snip-a.mp4");
        rig.handoff.takeFinished({file, "1080p", 60, 9}, QStringLiteral("Budget"));
        QVERIFY(rig.state.isTrimOpen());
        rig.handoff.useFullRecording();
        rig.handoff.useFullRecording();
        QCOMPARE(rig.library.records.size(), 1);
        QCOMPARE(rig.library.records.first().title, QStringLiteral("Budget"));
        QCOMPARE(rig.notifier.notices.size(), 1);
        QVERIFY(!rig.state.isTrimOpen());
    }

    void commitIsKeyedToTheFile() {
        Rig rig;
        const QString file = rig.file("snip-a.mp4");
        rig.handoff.takeFinished({file, "1080p", 60, 9}, std::nullopt);
        rig.handoff.commitTrim(rig.dir.filePath("other.mp4"), 4);
        QVERIFY(rig.state.isTrimOpen());
        QVERIFY(rig.library.records.isEmpty());
        rig.handoff.commitTrim(file, 4);
        QCOMPARE(rig.library.records.first().duration, 4);
        QVERIFY(!rig.state.pendingRecording());
    }

    void newTakeDuringATrimIsSavedStraightAway() {
        Rig rig;
        const QString first = rig.file("snip-a.mp4");
        rig.handoff.takeFinished({first, "1080p", 60, 9}, std::nullopt);
        rig.handoff.takeFinished({rig.file("snip-b.mp4"), "720p", 30, 2}, std::nullopt);
        QCOMPARE(rig.state.pendingRecording()->url, first);
        QCOMPARE(rig.library.records.size(), 1);
        QCOMPARE(rig.library.records.first().resolution, QStringLiteral("720p"));
        // A re-trim asked for meanwhile only fronts the open window.
        CaptureHistoryRecord video = TakeHandoff::makeRecord({rig.file("v.mp4"), "1080p", 60, 5}, std::nullopt);
        rig.handoff.beginReTrim(video);
        QCOMPARE(rig.fronted, 1);
        QCOMPARE(rig.state.pendingRecording()->url, first);
        QVERIFY(!rig.handoff.isReTrimming());
    }

    void reTrim() {
        Rig rig;
        CaptureHistoryRecord video;
        video.id = QUuid::createUuid();
        video.kind = CaptureHistoryKind::video;
        video.filePath = rig.file("v.mp4");
        rig.handoff.beginReTrim(video);
        QVERIFY(rig.handoff.isReTrimming());
        const PendingRecording pending = *rig.state.pendingRecording();
        QCOMPARE(pending.resolution, QStringLiteral("1080p"));
        QCOMPARE(pending.fps, 60);
        QCOMPARE(pending.duration, 0);
        // Cancelling leaves the vault's file and record alone.
        rig.handoff.discardRecording();
        QVERIFY(QFile::exists(video.filePath));
        QVERIFY(rig.library.records.isEmpty() && rig.library.trims.isEmpty());
        rig.handoff.beginReTrim(video);
        rig.handoff.commitTrim(video.filePath, 3);
        QCOMPARE(rig.library.trims.size(), 1);
        QCOMPARE(rig.library.trims.first().first, video.id);
        QVERIFY(rig.library.records.isEmpty());
        // Not a video, or its file is gone: nothing happens.
        video.kind = CaptureHistoryKind::screenshot;
        rig.handoff.beginReTrim(video);
        video.kind = CaptureHistoryKind::video;
        video.filePath = rig.dir.filePath("missing.mp4");
        rig.handoff.beginReTrim(video);
        QVERIFY(!rig.state.isTrimOpen());
    }

    void resolutionLabels_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("label");
        QTest::newRow("720p") << QSize(1280, 720) << "720p";
        QTest::newRow("1080p") << QSize(1920, 1080) << "1080p";
        QTest::newRow("4K") << QSize(3840, 2160) << "4K";
        QTest::newRow("1440p") << QSize(2560, 1440) << "1440p";
        // An area take is named by its frame, not by the recorder's choice.
        QTest::newRow("an area") << QSize(440, 480) << "440\u00D7480";
        QTest::newRow("720 lines, not 16:9") << QSize(960, 720) << "960\u00D7720";
    }
    void resolutionLabels() {
        QFETCH(QSize, size);
        QFETCH(QString, label);
        QCOMPARE(RecoveredTake::resolutionLabel(size), label);
    }

    // A take the application left mid-way (three seconds at 25 fps, 720
    // lines, some frames dropped), finished at the next launch: read back
    // and saved like a finished one, with its own notice and the upload the
    // settings ask for.
    void recoveredTakeIsReadBackAndSaved() {
        Rig rig;
        const QString output = rig.dir.filePath("snip-r.mp4");
        // Never finished: the fragments stay, as a crash leaves them. Every
        // third frame was dropped (a busy machine): the take still was
        // recorded at 25 fps.
        writeAbandonedTake(output, {QSize(1280, 720), 25, 75, 3});
        QCOMPARE(RecordingRecovery::finishLeftovers(rig.dir.path()), QStringList{output});
        const double seconds =
            MediaProbe::probe(output).value("format").toObject().value("duration").toString().toDouble();
        QVERIFY(seconds >= 1.5);

        rig.settings.setPostRecordingAction(PostRecordingAction::uploadToCloud);
        rig.settings.setLicenseKey("key");
        rig.handoff.adoptRecovered(RecoveredTake::describe(output));
        QCOMPARE(rig.library.records.size(), 1);
        const CaptureHistoryRecord &record = rig.library.records.first();
        QCOMPARE(record.filePath, output);
        QCOMPARE(record.resolution, std::optional<QString>("720p"));
        QCOMPARE(record.fps, std::optional<int64_t>(25));
        QCOMPARE(record.duration, std::optional<int64_t>(std::llround(seconds)));
        QCOMPARE(rig.notifier.titles(), QStringList{"Recording Recovered"});
        QCOMPARE(rig.notifier.notices.last().body,
                 TakeHandoff::savedBody("720p", int(std::llround(seconds)), "snip-r.mp4"));
        QCOMPARE(rig.library.uploads, QStringList{output + "|key"});
    }

    // With "Trim & Review", a recovered take opens in the trim window over
    // its saved record: Delete there only closes the window (the take that
    // survived a crash stays in the vault), a trim applies to that record,
    // and a second recovered take waits in the vault.
    void recoveredTakeWithTheTrimActionIsReviewedOverItsRecord() {
        Rig rig;
        rig.settings.setPostRecordingAction(PostRecordingAction::trim);
        const QString first = rig.file("snip-r1.mp4");
        const QString second = rig.file("snip-r2.mp4");
        rig.handoff.adoptRecovered({first, "1080p", 30, 12});
        rig.handoff.adoptRecovered({second, "720p", 30, 5});
        QCOMPARE(rig.library.records.size(), 2);
        QCOMPARE(rig.notifier.titles(), (QStringList{"Recording Recovered", "Recording Recovered"}));
        QVERIFY(rig.state.isTrimOpen());
        QCOMPARE(rig.state.pendingRecording()->url, first);
        QCOMPARE(rig.handoff.reTrimRecordID(), std::optional(rig.library.records.first().id));
        QCOMPARE(rig.fronted, 1);  // the second only fronts the open window

        rig.handoff.commitTrim(first, 7);
        QCOMPARE(rig.library.trims.size(), 1);
        QCOMPARE(rig.library.trims.first(), std::make_pair(rig.library.records.first().id, qint64(7)));
        QCOMPARE(rig.library.records.size(), 2);  // no second record of the same file

        rig.handoff.adoptRecovered({second, "720p", 30, 5});
        rig.handoff.discardRecording();
        QVERIFY(QFile::exists(second));
        QVERIFY(!rig.state.isTrimOpen());
    }

    // Delete in the trim window: the take goes to the desktop Trash, where
    // the user can get it back; when the Trash refuses it, it stays.
    void discardMovesANewTakeToTheTrash() {
        Rig rig;
        const QString file = rig.file("snip-a.mp4");
        rig.handoff.takeFinished({file, "1080p", 60, 9}, std::nullopt);
        rig.handoff.discardRecording();
        QVERIFY(!QFile::exists(file));
        const QString trashed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/Trash/files/snip-a.mp4");
        QVERIFY2(QFile::exists(trashed), qPrintable(trashed));
        QFile::remove(trashed);
        QVERIFY(rig.library.records.isEmpty());
        QVERIFY(!rig.state.isTrimOpen());
        QCOMPARE(rig.notifier.titles(), QStringList{"Recording Moved to Trash"});

        // A name too long for the Trash's records: refused, and kept.
        const QString longName = rig.file(QString(250, 'a') + QStringLiteral(".mp4"));
        rig.handoff.takeFinished({longName, "1080p", 60, 9}, std::nullopt);
        rig.handoff.discardRecording();
        QVERIFY(QFile::exists(longName));
        QCOMPARE(rig.notifier.titles().last(), QStringLiteral("Couldn't Move to Trash"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestTakeHandoff)
#include "tst_take_handoff.moc"
