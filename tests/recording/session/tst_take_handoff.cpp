#include "SessionFakes.h"

#include "recording/session/TakeHandoff.h"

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

QTEST_MAIN(TestTakeHandoff)
#include "tst_take_handoff.moc"
