// The editor's host and output actions against fakes of every service: each
// action's success and failure paths, the close-time prompt, and the
// flattened image the actions share.

#include "editor/window/EditorWindowFakes.h"
#include "testing/EditorFixture.h"
#include "testing/EventLoopMarker.h"

#include "capture/vault/CapturePng.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorOutputActions.h"
#include "editor/window/MainView.h"

#include "editor/model/EditorExport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace {

Annotation rectangleAt(const QPointF &start, const QColor &color = Qt::red) {
    ToolStyle style;
    style.color = RGBAColor::from(color);
    style.filled = true;
    return Annotation::make(AnnotationKind::rectangle, start, start + QPointF(40, 30), style);
}

QImage capture(int width, int height, double dpr = 1.0) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setDevicePixelRatio(dpr);
    return image;
}

// Holds the threads that make redaction patches until released, once armed;
// notes whether one was the main thread (which it never holds).
struct PatchGate {
    std::atomic<bool> armed{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> onMainThread{false};
    std::atomic<int> calls{0};  // while armed
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;

    void enter() {
        if (!armed) return;
        ++calls;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            onMainThread = true;
            return;
        }
        entered = true;
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    }
};

// A document whose export is held on a worker by its blur box's patch
// until the gate is released (armed by the caller).
std::shared_ptr<PatchGate> holdExports(EditorModel &model) {
    auto gate = std::make_shared<PatchGate>();
    RedactionStore &store = model.redactions();
    store.setScheduler([](std::chrono::milliseconds, std::function<void()>) {});  // no background renders
    store.setPatchMaker([gate](const QImage &source, const QSizeF &size, AnnotationKind kind, const QRectF &rect,
                               double strength, const RedactionKey &key) {
        gate->enter();
        return RedactionPatches::make(source, size, kind, rect, strength, key);
    });
    model.annotationList().add(rectangleAt({10, 10}));
    model.annotationList().add(Annotation::make(AnnotationKind::blur, {200, 100}, {900, 350}, ToolStyle{}));
    return gate;
}

// Runs `step` every few milliseconds from whatever event loop runs, until
// it answers true (a close waiting for its store runs a loop of its own).
class Driver : public QObject {
public:
    explicit Driver(std::function<bool()> step) : m_step(std::move(step)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_step()) m_timer.stop();
        });
        m_timer.start(5);
    }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

// A folder no file can be created in, whoever runs the test: sysfs refuses
// new files even to root, who ignores permission bits.
QString unwritableFolder(QTemporaryDir &dir) {
    if (geteuid() == 0) return QStringLiteral("/sys");
    const QString path = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

class TestEditorActions : public QObject {
    Q_OBJECT

    struct Session {
        EditorServicesFixture fx;
        FakeEditorSession session;
        LogCapture log;
        std::unique_ptr<EditorHost> host;

        explicit Session(const QImage &image, std::optional<QUuid> record = QUuid::createUuid()) {
            session.hand(image, record);
            host = std::make_unique<EditorHost>(session.current, session, fx.services);
            host->resize(1168, 865);
            host->show();
        }
        EditorModel &model() { return host->model(); }
        EditorOutputActions &actions() { return host->actions(); }
        bool ended() const { return !session.open && session.windowCloses == 1; }
    };

private Q_SLOTS:
    // The flattened image: at the source's density, framed to the crop, the
    // very image when nothing was edited; logged as such.
    void renderImage() {
        Session s(capture(2880, 1800, 2.0));
        s.log.take();
        QVERIFY(s.host->renderImage().cacheKey() == s.model().image().cacheKey());
        QVERIFY(s.log.take().contains(QStringLiteral("no edits \u2014 exporting original 1440\u00D7900pt")));
        for (int i = 0; i < 3; ++i) s.model().annotationList().add(rectangleAt({100.0 + 50 * i, 100}));
        const QImage flat = s.host->renderImage();
        QCOMPARE(flat.size(), QSize(2880, 1800));
        QVERIFY(
            s.log.take().contains(QStringLiteral("render 3 annotations, crop none, target 1440\u00D7900pt @2.0x \u2192 "
                                                 "1440\u00D7900pt / 2880\u00D71800px")));
        s.model().setTool(EditorTool::crop);
        s.model().crop().setPendingCrop(QRectF(0, 0, 400, 300));
        QCOMPARE(s.host->renderImage().size(), QSize(800, 600));
        QCOMPARE(s.model().tool(), EditorTool::select);
        QVERIFY(s.log.take().contains(QStringLiteral("committing un-applied crop selection before export")));
    }

    // The eyedropper samples the whole image even with a crop applied: a
    // point of the image reads its own colour, not one shifted by the crop.
    void samplingIgnoresTheCrop() {
        Session s(capture(400, 300));
        s.model().annotationList().add(rectangleAt({300, 200}, Qt::blue));
        s.model().setTool(EditorTool::crop);
        s.model().crop().setPendingCrop(QRectF(200, 150, 200, 150));
        QVERIFY(s.model().applyCrop());
        QCOMPARE(s.host->compositePixel({320, 215})->pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(s.host->compositePixel({10, 10})->pixelColor(0, 0), QColor(Qt::white));
        s.model().setTool(EditorTool::eyedropper);
        s.model().eyedropper().sampleColor({320, 215});
        QCOMPARE(s.model().eyedropper().sampledColor()->hex(), QStringLiteral("#0000FF"));
    }

    // The export image is drawn on a worker (here held there by its
    // redaction patches): the window answers meanwhile, a second action is
    // ignored, and what is pinned and stored is the document as it was at
    // the click, with the very pixels the same export drawn at once has.
    void exportIsDrawnOffTheMainThread() {
        Session s(capture(1600, 1000));
        auto gate = std::make_shared<PatchGate>();
        RedactionStore &store = s.model().redactions();
        store.setScheduler([](std::chrono::milliseconds, std::function<void()>) {});  // no background renders
        store.setPatchMaker([gate](const QImage &source, const QSizeF &size, AnnotationKind kind, const QRectF &rect,
                                   double strength, const RedactionKey &key) {
            gate->enter();
            return RedactionPatches::make(source, size, kind, rect, strength, key);
        });
        s.model().annotationList().add(rectangleAt({10, 10}));
        for (const AnnotationKind kind : {AnnotationKind::blur, AnnotationKind::pixelate}) {
            s.model().annotationList().add(
                Annotation::make(kind, {200, 100 + 300.0 * int(kind == AnnotationKind::pixelate)},
                                 {900, 350 + 300.0 * int(kind == AnnotationKind::pixelate)}, ToolStyle{}));
        }
        const QList<Annotation> atTheClick = s.model().annotations();
        gate->armed = true;
        s.log.take();

        s.actions().pinSnip();
        QVERIFY2(!gate->onMainThread, "the export was drawn on the main thread");
        QTRY_VERIFY(gate->entered);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(10);
        QTRY_VERIFY(ticks >= 3);
        s.actions().pinSnip();
        s.model().annotationList().add(rectangleAt({1200, 800}, Qt::blue));
        QVERIFY(s.fx.pinned.isEmpty());
        QVERIFY(s.fx.vault.saved.isEmpty());
        gate->release();

        QTRY_COMPARE(s.fx.pinned.size(), 1);
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(s.fx.pinned.size(), 1);
        QVERIFY(!gate->onMainThread);
        QVERIFY(s.log.take().contains(QStringLiteral("action: Pin \u2014 ignored, an export is being drawn")));
        QCOMPARE(s.fx.vault.saved.size(), 1);
        QCOMPARE(s.fx.vault.saved.first().first.annotations, atTheClick);
        // The patches the export made reach the canvas too.
        QCOMPARE(store.patches().size(), 2);

        gate->armed = false;
        s.model().annotationList().removeAnnotation(s.model().annotations().last().id);
        QCOMPARE(s.model().annotations(), atTheClick);
        const QImage atOnce = EditorExport::renderImage(s.model());
        QCOMPARE(s.fx.pinned.first(), atOnce);
        QCOMPARE(s.fx.pinned.first().pixelColor(20, 20), QColor(Qt::red));
        QCOMPARE(s.fx.pinned.first().pixelColor(1210, 810), QColor(Qt::white));
    }

    void saveCancelledKeepsTheEditorOpenWithEditsStored() {
        Session s(capture(400, 300));
        s.model().annotationList().add(rectangleAt({10, 10}));
        s.fx.dialogs.saveAnswers = {std::nullopt};
        s.actions().saveSnip();
        QTRY_COMPARE(s.fx.vault.saved.size(), 1);
        QCOMPARE(s.fx.dialogs.lastDefaultName, QStringLiteral("snip-1700000000.png"));
        QVERIFY(s.log.take().contains(QStringLiteral("save cancelled")));
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(s.session.open);
        QVERIFY(s.fx.notifier.notices.isEmpty());
    }

    void saveWritesPngWithItsResolution_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("dpi");
        QTest::newRow("1x") << 1.0 << 72.0;
        QTest::newRow("2x") << 2.0 << 144.0;
    }
    void saveWritesPngWithItsResolution() {
        QFETCH(double, dpr);
        QFETCH(double, dpi);
        Session s(capture(int(400 * dpr), int(300 * dpr), dpr));
        s.model().annotationList().add(rectangleAt({10, 10}));
        const QString path = s.fx.dir.filePath(QStringLiteral("out.png"));
        s.fx.dialogs.saveAnswers = {path};
        s.actions().saveSnip();
        QTRY_VERIFY(s.ended());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        QVERIFY(qAbs(CapturePng::storedDpi(png).value_or(0) - dpi) < 0.05);
        QCOMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Snip Saved")});
        QCOMPARE(s.fx.notifier.notices.first().body, QStringLiteral("out.png"));
    }

    // A failed write or a failed store of the edits is reported, never
    // followed by "Snip Saved", and the editor stays open.
    void saveFailuresKeepTheEditorOpen() {
        Session s(capture(400, 300));
        s.model().annotationList().add(rectangleAt({10, 10}));
        QTemporaryDir dir;
        s.fx.dialogs.saveAnswers = {unwritableFolder(dir) + QStringLiteral("/snip.png")};
        s.actions().saveSnip();
        QTRY_COMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Save Failed")});
        QVERIFY(s.fx.notifier.notices.first().critical);
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(s.session.open);

        s.fx.notifier.notices.clear();
        s.fx.vault.saveSucceeds = false;
        s.fx.dialogs.saveAnswers = {s.fx.dir.filePath(QStringLiteral("ok.png"))};
        s.actions().saveSnip();
        QTRY_COMPARE(s.fx.noticeTitles(),
                     (QStringList{QStringLiteral("Edits Not Saved"), QStringLiteral("Snip Saved")}));
        QVERIFY(QFileInfo::exists(s.fx.dir.filePath(QStringLiteral("ok.png"))));
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(s.session.open);
    }

    // Save goes on only once the vault answered: while its store is under
    // way the editor stays open and asks nothing; a failed store is told and
    // keeps the editor open with its edits; the stored edits are those of
    // the click. An answer that comes after the editor went is still told.
    void saveGoesOnOnceTheStoreAnswered() {
        Session s(capture(400, 300));
        s.model().annotationList().add(rectangleAt({10, 10}));
        s.fx.vault.holdSaves = true;
        s.fx.vault.saveSucceeds = false;
        s.fx.dialogs.saveAnswers = {std::nullopt};
        s.actions().saveSnip();
        QTRY_COMPARE(s.fx.vault.held.size(), 1);
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(s.fx.dialogs.lastDefaultName.isEmpty());
        QVERIFY(s.session.open);
        s.model().annotationList().add(rectangleAt({60, 10}));  // while it is stored
        s.fx.vault.held.takeFirst()();
        QCOMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Edits Not Saved")});
        QVERIFY(!s.fx.dialogs.lastDefaultName.isEmpty());
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(s.session.open);
        QCOMPARE(s.model().annotations().size(), 2);
        QVERIFY(!s.host->editsAreStored());

        s.fx.notifier.notices.clear();
        s.fx.vault.saveSucceeds = true;
        s.fx.dialogs.saveAnswers = {s.fx.dir.filePath(QStringLiteral("ok.png"))};
        s.actions().saveSnip();
        QTRY_COMPARE(s.fx.vault.held.size(), 1);
        s.fx.vault.held.takeFirst()();
        QTRY_VERIFY(s.ended());
        QCOMPARE(s.fx.vault.saved.size(), 1);
        QCOMPARE(s.fx.vault.saved.first().first.annotations.size(), 2);
        QCOMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Snip Saved")});

        // Pin does not wait; its store's failure is told even after the
        // editor went.
        Session gone(capture(400, 300));
        gone.model().annotationList().add(rectangleAt({10, 10}));
        gone.fx.vault.holdSaves = true;
        gone.fx.vault.saveSucceeds = false;
        gone.actions().pinSnip();
        QTRY_COMPARE(gone.fx.pinned.size(), 1);
        QCOMPARE(gone.fx.vault.held.size(), 1);
        gone.host.reset();
        gone.fx.vault.held.takeFirst()();
        QCOMPARE(gone.fx.noticeTitles(), QStringList{QStringLiteral("Edits Not Saved")});
    }

    void copyPutsTheFlattenedSnipOnTheClipboard() {
        Session s(capture(400, 300));
        s.model().annotationList().add(rectangleAt({10, 10}));
        s.actions().copySnip();
        QTRY_VERIFY(s.ended());
        QCOMPARE(s.fx.clipboardPngs.size(), 1);
        QImage copied = QImage::fromData(s.fx.clipboardPngs.first(), "PNG");
        QCOMPARE(copied.pixelColor(20, 20), QColor(Qt::red));
        QCOMPARE(s.fx.vault.saved.size(), 1);
        QCOMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Copied to Clipboard")});
    }

    void copyText_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("none") << 0 << "No Text Found"
                              << "There's no readable text in this image.";
        QTest::newRow("one") << 1 << "Text Copied"
                             << "1 line ready to paste.";
        QTest::newRow("three") << 3 << "Text Copied"
                               << "3 lines ready to paste.";
    }
    void copyText() {
        QFETCH(int, lines);
        QFETCH(QString, title);
        QFETCH(QString, body);
        Session s(capture(400, 300));
        s.model().annotationList().add(rectangleAt({10, 10}));  // never part of the recognized image
        QImage seen;
        s.fx.services.recognize = [&](const QImage &image) {
            seen = image;
            std::vector<RecognizedLine> out;
            for (int i = 0; i < lines; ++i)
                out.push_back({QStringLiteral("line %1").arg(i), {0, 1.0 - 0.1 * i, 1, 0.05}, 1});
            return out;
        };
        s.actions().copyTextInSnip();
        QTRY_COMPARE(s.fx.noticeTitles(), QStringList{title});
        QCOMPARE(s.fx.notifier.notices.first().body, body);
        QCOMPARE(seen.pixelColor(20, 20), QColor(Qt::white));
        QCOMPARE(s.fx.clipboardTexts.size(), lines ? 1 : 0);
        QVERIFY(s.session.open);
        QVERIFY(s.fx.vault.saved.isEmpty());
    }

    // Pin stores the edits each time; a later Discard keeps what it stored.
    void pinThenDiscard() {
        Session s(capture(400, 300));
        s.model().annotationList().add(rectangleAt({10, 10}));
        s.actions().pinSnip();
        QTRY_COMPARE(s.fx.pinned.size(), 1);
        QCOMPARE(s.fx.vault.saved.size(), 1);
        QVERIFY(s.session.open);
        s.model().annotationList().add(rectangleAt({100, 100}));
        s.fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer::discard};
        s.actions().close();
        QVERIFY(s.ended());
        QCOMPARE(s.fx.vault.saved.size(), 1);
        QCOMPARE(s.fx.vault.saved.first().first.annotations.size(), 1);
        QVERIFY(s.log.take().contains(QStringLiteral("close \u2014 2 annotations discarded")));
    }

    void uploadWithoutKey() {
        Session s(capture(400, 300));
        s.fx.apiKey = QStringLiteral("  \n");
        s.fx.dialogs.apiKeyAnswers = {EditorDialogs::ApiKeyAnswer::openPreferences,
                                      EditorDialogs::ApiKeyAnswer::cancel};
        s.actions().uploadSnip();
        s.actions().uploadSnip();
        QCOMPARE(s.fx.preferencesOpened, 1);
        QVERIFY(s.fx.uploader.calls.isEmpty());
        QVERIFY(s.session.open);
        QVERIFY(s.log.take().contains(QStringLiteral("upload blocked \u2014 no API key")));
    }

    // An image from outside the vault joins it first; the upload sends no
    // names for it and marks the new record with the link.
    void uploadOfAnImageWithoutRecord() {
        Session s(capture(400, 300), std::nullopt);
        s.fx.apiKey = QStringLiteral(" key ");
        s.model().annotationList().add(rectangleAt({10, 10}));
        s.actions().uploadSnip();
        QTRY_VERIFY(s.ended());
        QCOMPARE(s.fx.vault.recorded.size(), 1);
        QCOMPARE(s.fx.uploader.calls.size(), 1);
        QCOMPARE(s.fx.uploader.calls.first().key, QStringLiteral("key"));
        QCOMPARE(s.fx.uploader.calls.first().title, std::nullopt);
        QTRY_COMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Snip Uploaded \u2713")});
        QVERIFY(s.fx.notifier.notices.first().sound);
        QCOMPARE(s.fx.vault.uploaded.size(), 1);
        QCOMPARE(s.fx.vault.uploaded.first().first, *s.fx.vault.nextRecord);
        QCOMPARE(s.fx.clipboardTexts, QStringList{QStringLiteral("https://example.test/s/1")});
    }

    void uploadNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("generic");
        QTest::addColumn<QString>("sent");
        QTest::newRow("generic") << "Screenshot" << true << "";
        QTest::newRow("only spaces") << "   " << false << "";
        QTest::newRow("own title, untrimmed") << " Invoice " << false << " Invoice ";
    }
    void uploadNames() {
        QFETCH(QString, title);
        QFETCH(bool, generic);
        QFETCH(QString, sent);
        const QUuid record = QUuid::createUuid();
        Session s(capture(400, 300), record);
        s.fx.vault.records[record] = {title, QStringLiteral("A caption"), generic};
        s.actions().uploadSnip();
        QTRY_COMPARE(s.fx.uploader.calls.size(), 1);
        QCOMPARE(s.fx.uploader.calls.first().title, sent.isEmpty() ? std::nullopt : std::optional<QString>(sent));
        QCOMPARE(s.fx.uploader.calls.first().caption, QStringLiteral("A caption"));
    }

    // Two failures in one second keep two local copies; without a writable
    // Downloads folder the notice says no copy was kept.
    void failedUploadsKeepLocalCopies() {
        Session s(capture(400, 300));
        s.fx.uploader.result = SnipUploadResult::failure({QStringLiteral("Net"), 7, QStringLiteral("Offline.")});
        s.actions().uploadSnip();
        QTRY_COMPARE(s.fx.notifier.notices.size(), 1);
        QCOMPARE(s.fx.notifier.notices.first().title, QStringLiteral("Upload Failed"));
        QCOMPARE(s.fx.notifier.notices.first().body, QStringLiteral("Saved to local directory instead. Offline."));
        QVERIFY(s.fx.notifier.notices.first().critical);
        QVERIFY(s.log.take().contains(QStringLiteral("upload failed \u2014 Net:7")));

        Session again(capture(400, 300));
        again.fx.downloads = s.fx.downloads;
        again.fx.uploader.result = s.fx.uploader.result;
        again.actions().uploadSnip();
        QTRY_COMPARE(again.fx.notifier.notices.size(), 1);
        QCOMPARE(QDir(s.fx.downloads).entryList(QDir::Files),
                 (QStringList{QStringLiteral("snip-fallback-1700000000 2.png"),
                              QStringLiteral("snip-fallback-1700000000.png")}));

        QTemporaryDir dir;
        again.fx.downloads = unwritableFolder(dir) + QStringLiteral("/Downloads");
        QVERIFY(!EditorOutputActions::saveImageLocally(capture(10, 10), again.fx.downloads, 1).has_value());
        Session third(capture(400, 300));
        third.fx.downloads = again.fx.downloads;
        third.fx.uploader.result = s.fx.uploader.result;
        third.actions().uploadSnip();
        QTRY_COMPARE(third.fx.notifier.notices.size(), 1);
        QCOMPARE(third.fx.notifier.notices.first().body,
                 QStringLiteral("A local copy couldn't be saved either. Offline."));
    }

    void closePrompt_data() {
        QTest::addColumn<bool>("edits");
        QTest::addColumn<bool>("record");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("vaultWorks");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("logLine");
        using A = EditorDialogs::KeepEditsAnswer;
        QTest::newRow("no edits: no question") << false << true << -1 << true << true << 0 << "";
        QTest::newRow("no record, cancel") << true << false << int(A::cancel) << true << false << 0
                                           << "close with unsaved edits, no record \u2014 cancelled";
        QTest::newRow("no record, discard") << true << false << int(A::discard) << true << true << 0
                                            << "close with unsaved edits, no record \u2014 discarded";
        QTest::newRow("save edits") << true << true << int(A::saveEdits) << true << true << 1 << "";
        QTest::newRow("save edits fails") << true << true << int(A::saveEdits) << false << false << 0 << "";
        QTest::newRow("cancel") << true << true << int(A::cancel) << true << false << 0 << "";
    }
    void closePrompt() {
        QFETCH(bool, edits);
        QFETCH(bool, record);
        QFETCH(int, answer);
        QFETCH(bool, vaultWorks);
        QFETCH(bool, closes);
        QFETCH(int, stored);
        QFETCH(QString, logLine);
        Session s(capture(400, 300), record ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt);
        if (edits) s.model().annotationList().add(rectangleAt({10, 10}));
        if (answer >= 0) s.fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer(answer)};
        s.fx.vault.saveSucceeds = vaultWorks;
        // The window's own close button asks the same hook.
        QVERIFY(s.session.hook);
        QCOMPARE(s.session.hook(), closes);
        QCOMPARE(s.fx.dialogs.asked.size(), answer >= 0 ? 1 : 0);
        QCOMPARE(s.fx.vault.saved.size(), stored);
        if (!logLine.isEmpty()) QVERIFY(s.log.take().contains(logLine));
        if (!vaultWorks) QCOMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Edits Not Saved")});
    }

    // "Save Edits" at the close draws the image on a worker and the vault
    // stores it on its own: while the drawing and then the store are held,
    // the main thread runs, the window stays, and a second close (the shell
    // quitting) waits for the same save instead of asking again. Then the
    // window closes only when stored; a failed store keeps the editor and
    // its edits and tells the user.
    void closeSaveRunsOffTheMainThread_data() {
        QTest::addColumn<bool>("storeWorks");
        QTest::newRow("stored") << true;
        QTest::newRow("store fails") << false;
    }
    void closeSaveRunsOffTheMainThread() {
        QFETCH(bool, storeWorks);
        Session s(capture(1600, 1000));
        auto gate = holdExports(s.model());
        const QList<Annotation> atTheClick = s.model().annotations();
        s.fx.vault.holdSaves = true;
        s.fx.vault.saveSucceeds = storeWorks;
        s.fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer::saveEdits};
        gate->armed = true;

        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(10);
        int phase = 0;
        bool secondAsked = false;
        std::optional<bool> secondAnswer;
        QString problem;
        Driver driver([&] {
            switch (phase) {
                case 0:  // the drawing is held on its worker
                    if (!gate->entered || ticks < 3) return false;
                    if (!s.fx.vault.held.isEmpty() || s.session.windowCloses) problem = "stored before drawn";
                    QMetaObject::invokeMethod(
                        qApp,
                        [&] {
                            secondAsked = true;
                            secondAnswer = s.session.hook();
                        },
                        Qt::QueuedConnection);
                    ticks = 0;
                    phase = 1;
                    return false;
                case 1:  // the second close waits too; the drawing goes on
                    if (!secondAsked || ticks < 3) return false;
                    gate->release();
                    phase = 2;
                    return false;
                case 2:  // the store is held in the vault
                    if (s.fx.vault.held.isEmpty()) return false;
                    ticks = 0;
                    phase = 3;
                    return false;
                default:
                    if (ticks < 3) return false;
                    if (s.session.windowCloses || !s.fx.vault.saved.isEmpty()) problem += "closed before stored";
                    s.fx.vault.held.takeFirst()();
                    return true;
            }
        });
        s.actions().close();
        QVERIFY2(!gate->onMainThread, "the close's image was drawn on the main thread");
        QCOMPARE(phase, 3);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(secondAnswer, std::optional<bool>(storeWorks));
        QCOMPARE(s.fx.dialogs.asked, QStringList{QStringLiteral("keep")});
        QCOMPARE(gate->calls.load(), 1);
        QVERIFY(s.fx.vault.held.isEmpty());
        QCOMPARE(s.ended(), storeWorks);
        QCOMPARE(s.model().annotations(), atTheClick);
        if (storeWorks) {
            QCOMPARE(s.fx.vault.saved.size(), 1);
            QCOMPARE(s.fx.vault.saved.first().first.annotations, atTheClick);
            QVERIFY(s.host->editsAreStored());
            QVERIFY(s.fx.notifier.notices.isEmpty());
        } else {
            QCOMPARE(s.fx.noticeTitles(), QStringList{QStringLiteral("Edits Not Saved")});
            QVERIFY(!s.host->editsAreStored());
            // Asked again, it asks again.
            s.fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer::cancel};
            QVERIFY(!s.session.hook());
        }
    }

    // SIGTERM while the close's save is under way: the image being drawn is
    // waited for, not drawn again, and stored once (or, when its store is
    // queued already, left to the vault, which finishes its writes before
    // the program ends); the close goes with that answer.
    void terminationDuringTheCloseSave_data() {
        QTest::addColumn<bool>("storeQueued");
        QTest::newRow("image being drawn") << false;
        QTest::newRow("store queued") << true;
    }
    void terminationDuringTheCloseSave() {
        QFETCH(bool, storeQueued);
        Session s(capture(1600, 1000));
        auto gate = holdExports(s.model());
        s.fx.vault.holdSaves = storeQueued;
        s.fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer::saveEdits};
        gate->armed = true;
        bool terminated = false;
        Driver driver([&] {
            if (!gate->entered) return false;
            gate->release();
            if (storeQueued && s.fx.vault.held.isEmpty()) return false;
            s.log.take();
            s.session.endForTermination();
            terminated = true;
            return true;
        });
        const bool closes = s.session.hook();
        QVERIFY(terminated);
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(gate->calls.load(), 1);
        QVERIFY(!gate->onMainThread);
        const QStringList log = s.log.take();
        if (storeQueued) {
            QVERIFY2(log.contains(QStringLiteral("terminating \u2014 2 annotations being stored")),
                     qPrintable(log.join(u'\n')));
            QVERIFY(s.fx.vault.saved.isEmpty());
            QCOMPARE(s.fx.vault.held.size(), 1);
            s.fx.vault.held.takeFirst()();
        } else {
            QVERIFY2(log.contains(QStringLiteral("terminating \u2014 2 annotations stored")),
                     qPrintable(log.join(u'\n')));
            QVERIFY(closes);
        }
        QCOMPARE(s.fx.vault.saved.size(), 1);
        QCOMPARE(s.fx.vault.saved.first().first.annotations, s.model().annotations());
    }

    // The application quits (tray Quit, the session's end) while the
    // close's image is drawn: every event loop ends before the answer could
    // come, so the close stores the edits before it returns, with the image
    // being drawn (not drawn again); the window may then close.
    void quitDuringTheCloseSaveStoresFirst() {
        Session s(capture(1600, 1000));
        auto gate = holdExports(s.model());
        s.fx.dialogs.keepAnswers = {EditorDialogs::KeepEditsAnswer::saveEdits};
        gate->armed = true;
        std::optional<bool> closes;
        int savedAtTheEnd = -1;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                closes = s.session.hook();
                savedAtTheEnd = int(s.fx.vault.saved.size());
            },
            Qt::QueuedConnection);
        Driver driver([&] {
            if (!gate->entered) return false;
            s.log.take();
            QCoreApplication::exit(0);
            gate->release();
            return true;
        });
        QTimer bound;  // the quit never came
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(60000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(closes, std::optional<bool>(true));
        QCOMPARE(savedAtTheEnd, 1);
        QCOMPARE(gate->calls.load(), 1);
        QVERIFY(!gate->onMainThread);
        QVERIFY(s.log.take().contains(QStringLiteral("quitting \u2014 2 annotations stored")));
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(s.fx.vault.saved.size(), 1);
        QCOMPARE(s.fx.vault.saved.first().first.annotations, s.model().annotations());
    }

    // Ended from outside (SIGTERM): nobody is asked; edits go to the record
    // when there is one, and the close hook is gone either way, so nothing
    // holds the quit up.
    void terminationStoresWithoutAsking_data() {
        QTest::addColumn<bool>("edits");
        QTest::addColumn<bool>("record");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("edits with a record") << true << true << 1 << "terminating \u2014 1 annotations stored";
        QTest::newRow("edits without a record")
            << true << false << 0 << "terminating with unsaved edits, no record \u2014 discarded";
        QTest::newRow("nothing edited") << false << true << 0 << "";
    }
    void terminationStoresWithoutAsking() {
        QFETCH(bool, edits);
        QFETCH(bool, record);
        QFETCH(int, stored);
        QFETCH(QString, logLine);
        Session s(capture(400, 300), record ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt);
        if (edits) s.model().annotationList().add(rectangleAt({10, 10}));
        QVERIFY(s.session.hook);
        s.log.take();
        s.session.endForTermination();
        QVERIFY(s.fx.dialogs.asked.isEmpty());
        QVERIFY(!s.session.hook);
        QCOMPARE(s.fx.vault.saved.size(), stored);
        if (stored) QCOMPARE(s.fx.vault.saved.first().first.annotations, s.model().annotations());
        if (!logLine.isEmpty()) QVERIFY(s.log.take().contains(logLine));
    }

    // Edits that came with the record are not drawn and written again at
    // termination while unchanged; once changed, or after a store and a
    // change, they are.
    void terminationStoresOnlyChangedEdits() {
        EditorEdits loaded;
        loaded.annotations = {rectangleAt({10, 10}), rectangleAt({60, 10})};
        loaded.imageSize = QSizeF(400, 300);
        for (const bool change : {false, true}) {
            EditorServicesFixture fx;
            FakeEditorSession session;
            LogCapture log;
            session.hand(capture(400, 300), QUuid::createUuid(), loaded);
            EditorHost host(session.current, session, fx.services);
            QCOMPARE(host.model().annotations().size(), 2);
            QVERIFY(host.editsAreStored());
            if (change) host.model().annotationList().add(rectangleAt({110, 10}));
            log.take();
            session.endForTermination();
            QCOMPARE(fx.vault.saved.size(), change ? 1 : 0);
            QVERIFY(log.take().contains(
                change ? QStringLiteral("terminating \u2014 3 annotations stored")
                       : QStringLiteral("terminating \u2014 2 annotations already stored, unchanged")));
            QVERIFY(host.editsAreStored());
        }
    }

    // One host per hand-off: a new hand-off, even of the same picture,
    // starts a fresh document; the same hand-off keeps it.
    void mainViewFollowsTheHandoff() {
        EditorServicesFixture fx;
        FakeEditorSession session;
        MainView view(session, fx.services);
        view.show();
        QVERIFY(!view.host());
        const QImage image = capture(400, 300);
        session.hand(image, QUuid::createUuid());
        QPointer<EditorHost> first = view.host();
        QVERIFY(first);
        first->model().annotationList().add(rectangleAt({10, 10}));
        QVERIFY(session.hook);
        Q_EMIT session.changed();  // the same hand-off
        QCOMPARE(view.host(), first.data());
        session.hand(image, QUuid::createUuid());
        QVERIFY(view.host() != first.data());
        QVERIFY(view.host()->model().annotations().isEmpty());
        QTRY_VERIFY(!first);
        QVERIFY(session.hook);  // the new host's
        session.setEditorOpen(false);
        QVERIFY(!view.host());
        QVERIFY(!session.hook);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorActions)
#include "tst_editor_actions.moc"
