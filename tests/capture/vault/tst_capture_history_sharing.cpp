#include "VaultTestSupport.h"

#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <thread>

namespace {

// What reached the clipboard.
struct Pasteboard {
    // The sink receives a raw pointer, and emplace_back() takes ownership of it here, so the data
    // stays readable for the rest of the test.
    std::vector<std::unique_ptr<QMimeData>> writes;
    void attach(ClipboardWriter &clipboard) {
        // The sink captures this, so the Pasteboard must not move while the clipboard can still
        // write to it.
        clipboard.setSink([this](QMimeData *data) { writes.emplace_back(data); });
    }
};

// Answers every upload at once from another thread, as the service would.
class ScriptedUploader : public SnipUploader {
public:
    // The answer for the next upload; a test replaces it to script a failure.
    SnipUploadResult result = SnipUploadResult::success(QStringLiteral("https://s.test/x"));
    int uploads = 0;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    void uploadSnip(const QImage &, const QString &, const std::optional<QString> &hudSubtitle,
                    const std::optional<QString> &sentTitle, const std::optional<QString> &,
                    Completion completion) override {
        ++uploads;
        title = sentTitle;
        subtitle = hudSubtitle;
        // The completion runs on a foreign thread, so the vault is exercised with a callback from
        // outside its own thread. join() makes sure it has returned before uploadSnip() does, so
        // no thread is left running when a test ends.
        std::thread([completion, r = result] { completion(r); }).join();
    }
};

// The order of the members matters: vault is a reference obtained from f.open(), so f has to be
// constructed before it. The vault is given the addresses of clipboard and uploader, so the
// fixture must stay where it was built.
struct SharingFixture {
    VaultFixture f;
    ClipboardWriter clipboard;
    Pasteboard pasteboard;
    ScriptedUploader uploader;
    CaptureHistoryManager &vault;

    SharingFixture() : vault(f.open()) {
        pasteboard.attach(clipboard);
        vault.setSharingServices(&clipboard, &uploader);
    }
    // Draining the clipboard and running the event loop can each leave work for the other, so the
    // pair is repeated: a write started by an event in one round is drained in the next.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            clipboard.drain();
            QCoreApplication::processEvents();
        }
    }
    // Returns the record as it was passed in, not the vault's stored one. Later changes, such as a
    // new link, have to be read from vault.records().
    CaptureHistoryRecord add(CaptureHistoryRecord record) {
        vault.insert(record);
        f.settle();
        return record;
    }
};

}  // namespace

class TestCaptureHistorySharing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Copy gives the link, else the image, else the file, else nothing.
    void copyPicksLinkImageOrFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("uploaded: the link") << "link"
                                            << "Link Copied";
        QTest::newRow("image") << "image"
                               << "Copied to Clipboard";
        QTest::newRow("recording: the file") << "video"
                                             << "File Copied";
        QTest::newRow("unreadable image: the file") << "broken"
                                                    << "File Copied";
        QTest::newRow("file gone: nothing") << "gone"
                                            << "";
    }
    void copyPicksLinkImageOrFile() {
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        SharingFixture s;
        const QString path = s.f.saveDir() + "/capture.png";
        CaptureHistoryRecord record = VaultFixture::stillAt(path, QDateTime::currentDateTimeUtc(), "Board notes");
        // The image file stays in place, so this row shows that a link wins over an image.
        if (kind == "link") record.remoteURL = QStringLiteral("https://s.test/abc");
        // The path still ends in .png; the kind is what makes this a recording.
        if (kind == "video") {
            record.kind = CaptureHistoryKind::video;
            VaultFixture::writeFile(path, "not really a movie");
        }
        // A correct PNG signature with no image behind it: it looks like a PNG from its first
        // bytes but cannot be decoded.
        if (kind == "broken") VaultFixture::writeFile(path, "\x89PNG\r\n\x1a\ntruncated");
        if (kind == "gone") QFile::remove(path);
        s.add(record);

        s.vault.copy(record);
        s.settle();
        // An empty notice in the table means that copy() must leave no trace, neither on the
        // clipboard nor as a notice.
        if (notice.isEmpty()) {
            QVERIFY(s.pasteboard.writes.empty());
            QVERIFY(s.f.notifier.notices.isEmpty());
            return;
        }
        QCOMPARE(s.pasteboard.writes.size(), size_t(1));
        const QMimeData &data = *s.pasteboard.writes.front();
        QCOMPARE(s.f.notifier.notices.size(), 1);
        const auto &sent = s.f.notifier.notices.front();
        QCOMPARE(sent.title, notice);
        QVERIFY(!sent.sound && !sent.critical);
        if (kind == "link") {
            QCOMPARE(data.text(), QStringLiteral("https://s.test/abc"));
            QCOMPARE(sent.body, QStringLiteral("Ready to share."));
        } else if (kind == "image") {
            // The stored PNG itself, offered as it is.
            QCOMPARE(data.data("image/png"), VaultFixture::readFile(path));
            QCOMPARE(sent.body, QStringLiteral("Capture is ready to paste."));
        } else {
            QCOMPARE(data.urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
            // GNOME's file manager reads this format: the word "copy" on the first line, then the
            // file URLs.
            QVERIFY(data.data("x-special/gnome-copied-files").startsWith("copy\nfile://"));
            QCOMPARE(sent.body, QStringLiteral("Board notes"));
        }
    }

    void uploadImageStoresAndCopiesTheLink() {
        SharingFixture s;
        const auto record = s.add(
            VaultFixture::stillAt(s.f.saveDir() + "/a.png", QDateTime::currentDateTimeUtc(), "Release checklist"));
        std::optional<SnipUploadResult> result;
        s.vault.uploadImage(record, QStringLiteral("key"), [&](SnipUploadResult r) { result = r; });
        // Runs the event loop until the completion has set result, or fails after a timeout.
        QTRY_VERIFY(result);
        QVERIFY(result->ok());
        QCOMPARE(s.uploader.title, std::optional<QString>("Release checklist"));
        QCOMPARE(s.uploader.subtitle, std::optional<QString>("Release checklist"));
        QCOMPARE(s.vault.records().front().remoteURL, std::optional<QString>("https://s.test/x"));
        QCOMPARE(s.pasteboard.writes.back()->text(), QStringLiteral("https://s.test/x"));
    }

    void uploadImageFailures() {
        SharingFixture s;
        // A recording is no image: refused before any upload.
        CaptureHistoryRecord video = VaultFixture::stillAt(s.f.saveDir() + "/v.mp4", QDateTime::currentDateTimeUtc());
        video.kind = CaptureHistoryKind::video;
        std::optional<SnipUploadResult> result;
        s.vault.uploadImage(video, QStringLiteral("key"), [&](SnipUploadResult r) { result = r; });
        // No waiting here: the refusal has to arrive before uploadImage() returns.
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error.domain, QStringLiteral("CaptureHistory"));
        QCOMPARE(result->error.description, QStringLiteral("Capture file is missing."));
        QCOMPARE(s.uploader.uploads, 0);

        // A failed upload changes nothing and copies nothing.
        const auto record = s.add(VaultFixture::stillAt(s.f.saveDir() + "/b.png", QDateTime::currentDateTimeUtc()));
        s.uploader.result = SnipUploadResult::failure({QStringLiteral("Net"), 5, QStringLiteral("Offline.")});
        // Cleared so that the wait below cannot be satisfied by the previous answer.
        result.reset();
        s.vault.uploadImage(record, QStringLiteral("key"), [&](SnipUploadResult r) { result = r; });
        QTRY_VERIFY(result);
        QCOMPARE(result->error.description, QStringLiteral("Offline."));
        QVERIFY(!s.uploader.title);  // the placeholder title is not sent
        // The recording above was not inserted, so front() is the record whose upload failed.
        QVERIFY(!s.vault.records().front().remoteURL);
        QVERIFY(s.pasteboard.writes.empty());

        // Without sharing services the vault says uploads are not available.
        s.vault.setSharingServices(nullptr, nullptr);
        result.reset();
        s.vault.uploadImage(record, QStringLiteral("key"), [&](SnipUploadResult r) { result = r; });
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error.description, QStringLiteral("Uploads aren't available in this session."));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureHistorySharing)
#include "tst_capture_history_sharing.moc"
