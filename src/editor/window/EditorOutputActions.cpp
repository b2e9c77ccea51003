#include "editor/window/EditorOutputActions.h"

#include "capture/vault/CapturePng.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"
#include "capture/vault/TextRecognizer.h"
#include "core/UserNotifier.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorVault.h"
#include "editor/window/PendingAnswer.h"
#include "support/AppLog.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

namespace {

// Runs `work` on a worker thread and `then` with its result later on the
// main thread, in the context of `context` (skipped when it is gone).
template <typename Work, typename Then>
void offMainThread(QObject *context, Work work, Then then, QThreadPool *pool = WorkerPool::instance()) {
    QPointer<QObject> guard(context);
    WorkerPool::start(
        [guard, work = std::move(work), then = std::move(then)]() mutable {
            auto result = work();
            if (!guard) return;
            QMetaObject::invokeMethod(
                guard.data(),
                [then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); },
                Qt::QueuedConnection);
        },
        pool);
}

// Text recognition keeps one engine per thread: one long-lived thread for
// the editor's Copy Text keeps one engine warm instead of one per pool thread,
// until a minute without Copy Text ends the thread and its engine with it.
QThreadPool *recognitionPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(60000);
        return true;
    }();
    Q_UNUSED(configured);
    return &pool;
}

struct WriteOutcome {
    qint64 bytes = -1;  // -1: nothing written
    QString error;      // why not, for the user
    QString logCode;    // domain:code for the log
};

// Encodes and writes the PNG at `path` atomically (a temporary file renamed
// over it), so a failed write never leaves half a picture behind.
WriteOutcome writePng(const QImage &image, const QString &path) {
    const std::optional<QByteArray> png = CapturePng::encode(image);
    if (!png) return {-1, QStringLiteral("The snip couldn't be encoded as a PNG image."), QStringLiteral("png")};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit()) {
        return {-1, file.errorString(), safeLogDescription(QStringLiteral("QFileDevice"), file.error())};
    }
    return {png->size(), QString(), QString()};
}

}  // namespace

EditorOutputActions::EditorOutputActions(EditorHost &host, EditorServices &services)
    : m_host(host), m_services(services) {}

EditorOutputActions::~EditorOutputActions() {
    sessionEnded();
}

void EditorOutputActions::sessionEnded() {
    // Whoever waits returns "not stored": there is no editor left to close.
    if (m_closingSave) m_closingSave->answer(false);
}

QString EditorOutputActions::linesBody(qsizetype lines) {
    return QString::number(lines) + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines")) +
           QStringLiteral(" ready to paste.");
}

void EditorOutputActions::notifyEditsNotSaved(EditorServices &services) {
    services.notifier.send(QStringLiteral("Edits Not Saved"),
                           QStringLiteral("Your annotations couldn't be stored with this capture. The editor stays "
                                          "open so nothing is lost."),
                           false, true);
}

void EditorOutputActions::persistThen(const EditorEdits &edits, const QImage &flattened,
                                      std::function<void(EditorOutputActions &actions, bool stored)> then) {
    QPointer<EditorHost> host(&m_host);
    EditorServices *services = &m_services;
    m_host.persistEditsThen(edits, flattened, [host, services, then = std::move(then)](bool stored) {
        // Told even when the editor went meanwhile: the user must know.
        if (!stored) notifyEditsNotSaved(*services);
        // A retired host's session moved on: nothing more is shown for it.
        if (host && !host->isRetired()) then(host->actions(), stored);
    });
}

void EditorOutputActions::renderThen(const QString &action, EditorHost::Rendered then) {
    if (m_rendering) {
        // One export at a time: a second click while the first image is
        // drawn would store and deliver the same document twice.
        logg(LogArea::export_, "action: " + action + " \u2014 ignored, an export is being drawn");
        return;
    }
    logg(LogArea::export_, "action: " + action);
    m_rendering = true;
    m_host.renderImageThen([this, then = std::move(then)](const QImage &flattened, const EditorEdits &edits) {
        m_rendering = false;
        if (!flattened.isNull()) then(flattened, edits);
    });
}

void EditorOutputActions::saveSnip() {
    renderThen(QStringLiteral("Save"), [this](const QImage &flattened, const EditorEdits &edits) {
        persistThen(edits, flattened,
                    [flattened](EditorOutputActions &actions, bool stored) { actions.savePicture(flattened, stored); });
    });
}

void EditorOutputActions::savePicture(const QImage &flattened, bool stored) {
    const QString name = QStringLiteral("snip-%1.png").arg(m_services.secondsNow());
    QPointer<EditorHost> host(&m_host);
    EditorServices *services = &m_services;
    m_services.dialogs.chooseSaveFile(
        &m_host, name, [host, services, flattened, stored](const std::optional<QString> &path) {
            if (!path) {
                logg(LogArea::export_, QStringLiteral("save cancelled"));
                return;
            }
            const QString fileName = QFileInfo(*path).fileName();
            offMainThread(
                &services->clipboard, [flattened, path = *path] { return writePng(flattened, path); },
                [host, services, fileName, stored](const WriteOutcome &outcome) {
                    if (outcome.bytes < 0) {
                        logg(LogArea::export_, outcome.logCode == QLatin1String("png")
                                                   ? QStringLiteral("save failed \u2014 no PNG data")
                                                   : "save failed \u2014 " + outcome.logCode);
                        services->notifier.send(QStringLiteral("Save Failed"),
                                                "\"" + fileName + "\" wasn't saved. " + outcome.error, false, true);
                        return;
                    }
                    logg(LogArea::export_, "saved " + QString::number(outcome.bytes) + " bytes");
                    if (host && stored) host->closeEditor(true);
                    services->notifier.send(QStringLiteral("Snip Saved"), fileName, false, false);
                });
        });
}

void EditorOutputActions::copySnip() {
    renderThen(QStringLiteral("Copy"), [this](const QImage &flattened, const EditorEdits &edits) {
        persistThen(edits, flattened,
                    [flattened](EditorOutputActions &actions, bool stored) { actions.copyPicture(flattened, stored); });
    });
}

void EditorOutputActions::copyPicture(const QImage &flattened, bool stored) {
    QPointer<EditorHost> host(&m_host);
    EditorServices *services = &m_services;
    const QString size = logDescription(flattened.deviceIndependentSize());
    m_services.clipboard.setImage(flattened, [host, services, stored, size](ClipboardWriter::Outcome outcome) {
        switch (outcome) {
            case ClipboardWriter::Outcome::written:
                logg(LogArea::export_, "copied " + size + "pt to pasteboard");
                if (host && stored) host->closeEditor(true);
                services->notifier.send(QStringLiteral("Copied to Clipboard"),
                                        QStringLiteral("Annotated snip is ready to paste."), false, false);
                break;
            case ClipboardWriter::Outcome::failed:
                logg(LogArea::export_, QStringLiteral("copy failed \u2014 no PNG data"));
                services->notifier.send(QStringLiteral("Copy Failed"),
                                        QStringLiteral("The snip couldn't be put on the clipboard."), false, true);
                break;
            case ClipboardWriter::Outcome::superseded:
                break;  // a later copy took the clipboard
        }
    });
}

void EditorOutputActions::copyTextInSnip() {
    logg(LogArea::export_, QStringLiteral("action: Copy Text"));
    // The capture as taken: no annotations, redactions or crop.
    const QImage image = m_host.model().image();
    EditorServices *services = &m_services;
    auto recognize = m_services.recognize;
    offMainThread(
        &m_services.clipboard,
        [image, recognize] {
            const std::vector<RecognizedLine> lines =
                image.isNull() || !recognize ? std::vector<RecognizedLine>{} : recognize(image);
            return std::make_pair(TextRecognizer::fullText(lines), qsizetype(lines.size()));
        },
        [services](const std::pair<QString, qsizetype> &result) {
            if (result.first.isEmpty()) {
                logg(LogArea::ocr, QStringLiteral("copy text: nothing readable in this image"));
                services->notifier.send(QStringLiteral("No Text Found"),
                                        QStringLiteral("There's no readable text in this image."), false, false);
                return;
            }
            services->clipboard.setText(result.first);
            logg(LogArea::ocr, "copy text: " + QString::number(result.second) + " lines to pasteboard");
            services->notifier.send(QStringLiteral("Text Copied"), linesBody(result.second), false, false);
        },
        recognitionPool());
}

void EditorOutputActions::pinSnip() {
    renderThen(QStringLiteral("Pin"), [this](const QImage &flattened, const EditorEdits &edits) {
        persistThen(edits, flattened, [](EditorOutputActions &, bool) {});
        if (m_services.pin) m_services.pin(flattened);
    });
}

void EditorOutputActions::uploadSnip() {
    const QString key = (m_services.apiKey ? m_services.apiKey() : QString()).trimmed();
    if (key.isEmpty()) {
        logg(LogArea::export_, QStringLiteral("action: Upload"));
        logg(LogArea::export_, QStringLiteral("upload blocked \u2014 no API key"));
        if (m_services.dialogs.askForApiKey(&m_host) == EditorDialogs::ApiKeyAnswer::openPreferences &&
            m_services.openPreferences) {
            m_services.openPreferences();
        }
        return;
    }
    renderThen(QStringLiteral("Upload"), [this, key](const QImage &flattened, const EditorEdits &edits) {
        uploadPicture(flattened, edits, key);
    });
}

void EditorOutputActions::uploadPicture(const QImage &flattened, const EditorEdits &edits, const QString &key) {
    if (const std::optional<QUuid> record = m_host.recordID()) {
        persistThen(edits, flattened, [flattened, key, record](EditorOutputActions &actions, bool stored) {
            actions.startUpload(flattened, key, record, stored);
        });
        return;
    }
    // An image from outside the vault joins it now (the vault tells the user
    // itself when it cannot write it).
    startUpload(flattened, key, m_services.vault.recordScreenshot(flattened, m_host.isScrollSnip()), true);
}

void EditorOutputActions::startUpload(const QImage &flattened, const QString &key,
                                      const std::optional<QUuid> &uploadRecord, bool stored) {
    // The window closes before the upload starts, unless the edits could
    // not be stored: then it stays, so nothing is lost. (The host may be
    // deleted later, not while this runs.)
    const bool isScrollSnip = m_host.isScrollSnip();
    if (stored) m_host.closeEditor(true);

    std::optional<QString> title;
    std::optional<QString> caption;
    if (uploadRecord) {
        if (const auto names = m_services.vault.names(*uploadRecord)) {
            if (!names->hasGenericTitle && !names->title.trimmed().isEmpty()) title = names->title;
            caption = names->caption;
        }
    }
    const std::optional<QString> subtitle =
        isScrollSnip ? std::optional<QString>(QStringLiteral("Scroll Snip")) : std::nullopt;
    EditorServices *services = &m_services;
    QPointer<QObject> context(&m_services.clipboard);
    m_services.uploader.uploadSnip(
        flattened, key, subtitle, title, caption,
        [context, services, uploadRecord, flattened](SnipUploadResult result) {
            if (!context) return;
            QMetaObject::invokeMethod(
                context.data(),
                [services, uploadRecord, flattened, result = std::move(result)] {
                    if (result.ok()) {
                        logg(LogArea::cloud, QStringLiteral("upload completed"));
                        if (uploadRecord) services->vault.markUploaded(*uploadRecord, *result.link);
                        services->clipboard.setText(*result.link);
                        const bool sound = services->notificationSoundsEnabled && services->notificationSoundsEnabled();
                        services->notifier.send(QStringLiteral("Snip Uploaded \u2713"),
                                                QStringLiteral("Link copied to clipboard."), sound, false);
                        return;
                    }
                    logg(LogArea::cloud,
                         "upload failed \u2014 " + safeLogDescription(result.error.domain, result.error.code));
                    const QString folder = services->downloadsFolder ? services->downloadsFolder() : QString();
                    const qint64 now = services->secondsNow ? services->secondsNow() : 0;
                    const bool kept = saveImageLocally(flattened, folder, now).has_value();
                    services->notifier.send(QStringLiteral("Upload Failed"),
                                            (kept ? QStringLiteral("Saved to local directory instead. ")
                                                  : QStringLiteral("A local copy couldn't be saved either. ")) +
                                                result.error.description,
                                            false, true);
                },
                Qt::QueuedConnection);
        });
}

std::optional<QString> EditorOutputActions::saveImageLocally(const QImage &image, const QString &folder,
                                                             qint64 seconds) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) return std::nullopt;
    const std::optional<QByteArray> png = CapturePng::encode(image);
    if (!png) return std::nullopt;
    const QString base = QStringLiteral("snip-fallback-%1").arg(seconds);
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".png") : QStringLiteral("%1 %2.png").arg(base).arg(n);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // Never over another file: two failures in one second get two names.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path)) continue;
            return std::nullopt;  // the folder refuses new files
        }
        const bool written = file.write(*png) == png->size() && file.flush();
        file.close();
        if (!written) {
            file.remove();
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

void EditorOutputActions::close() {
    if (confirmDiscardOrSave()) m_host.closeEditor(true);
}

bool EditorOutputActions::confirmDiscardOrSave() {
    EditorModel &model = m_host.model();
    if (m_closingSave) {
        // A close asked while the edits are being stored for an earlier one
        // (the app quitting, another capture opening) goes with its answer.
        logg(LogArea::editor, QStringLiteral("close \u2014 waiting for the edits being saved"));
        const std::shared_ptr<PendingAnswer> pending = m_closingSave;
        QPointer<EditorHost> host(&m_host);
        const PendingAnswer::Waited waited = pending->wait(kCloseSaveBound);
        if (!host) return false;
        if (!waited.interrupted) return waited.answer.value_or(false);
        const bool stored = storeBeforeTheEnd(QStringLiteral("quitting"));
        pending->answer(stored);
        return stored;
    }
    if (!model.hasEdits()) return true;
    if (!m_host.recordID()) {
        const bool discard = m_services.dialogs.askKeepEdits(&m_host, false) == EditorDialogs::KeepEditsAnswer::discard;
        logg(LogArea::editor, "close with unsaved edits, no record \u2014 " +
                                  (discard ? QStringLiteral("discarded") : QStringLiteral("cancelled")));
        return discard;
    }
    switch (m_services.dialogs.askKeepEdits(&m_host, true)) {
        case EditorDialogs::KeepEditsAnswer::saveEdits:
            return saveEditsBeforeClosing();
        case EditorDialogs::KeepEditsAnswer::discard:
            logg(LogArea::editor,
                 "close \u2014 " + QString::number(model.annotations().size()) + " annotations discarded");
            return true;
        case EditorDialogs::KeepEditsAnswer::cancel:
            break;
    }
    return false;
}

bool EditorOutputActions::saveEditsBeforeClosing() {
    logg(LogArea::export_, QStringLiteral("action: Save Edits"));
    const auto pending = std::make_shared<PendingAnswer>();
    m_closingSave = pending;
    QPointer<EditorHost> host(&m_host);
    EditorServices *services = &m_services;
    m_host.renderImageThen([host, services, pending](const QImage &flattened, const EditorEdits &edits) {
        if (flattened.isNull()) {
            pending->answer(false);
            return;
        }
        host->persistEditsThen(edits, flattened, [services, pending](bool stored) {
            if (!stored) notifyEditsNotSaved(*services);
            pending->answer(stored);
        });
    });
    const PendingAnswer::Waited waited = pending->wait(kCloseSaveBound);
    // The editor may have gone while the loop ran: nothing of it is touched then.
    if (!host) return false;
    // The application quits: its loops end before the answer could come,
    // so the edits are stored now, the main thread waiting (bounded).
    if (waited.interrupted) {
        const bool stored = storeBeforeTheEnd(QStringLiteral("quitting"));
        pending->answer(stored);
        if (m_closingSave == pending) m_closingSave.reset();
        return stored;
    }
    if (m_closingSave == pending) m_closingSave.reset();
    const std::optional<bool> stored = waited.answer;
    if (!stored) {
        logg(LogArea::editor, QStringLiteral("close \u2014 edits still being saved, the editor stays open"));
        return false;
    }
    // Closing after a failed save would lose the annotations; so would
    // closing over a change made meanwhile.
    return *stored && m_host.editsAreStored();
}

bool EditorOutputActions::storeOnTermination() {
    EditorModel &model = m_host.model();
    if (!model.hasEdits()) return true;
    if (!m_host.recordID()) {
        logg(LogArea::editor, QStringLiteral("terminating with unsaved edits, no record \u2014 discarded"));
        return false;
    }
    // Drawing and writing a large document again takes seconds: quit at once
    // when the record already holds these very edits.
    if (m_host.editsAreStored()) {
        logg(LogArea::editor, "terminating \u2014 " + QString::number(model.annotations().size()) +
                                  " annotations already stored, unchanged");
        return true;
    }
    const bool stored = storeBeforeTheEnd(QStringLiteral("terminating"));
    // A close waiting for its store goes with this answer.
    if (m_closingSave) m_closingSave->answer(stored);
    return stored;
}

bool EditorOutputActions::storeBeforeTheEnd(const QString &why) {
    EditorModel &model = m_host.model();
    const EditorEdits edits = model.edits();
    const QString count = QString::number(model.annotations().size());
    if (m_host.editsAreStored()) return true;
    if (m_host.editsAreBeingStored(edits)) {
        // Queued in the vault already: its writes are finished before the
        // program exits; encoding them again would only hold the end up.
        logg(LogArea::editor, why + " \u2014 " + count + " annotations being stored");
        return true;
    }
    // An export of these edits being drawn (Save Edits, Save, Copy…) is
    // waited for instead of drawn a second time.
    std::optional<QImage> flattened = m_host.takeExportUnderWay(edits, kCloseSaveBound);
    if (!flattened) flattened = m_host.renderImage();
    const bool stored = !flattened->isNull() && m_host.persistEdits(edits, *flattened);
    logg(LogArea::editor, why + " \u2014 " + count + " annotations " +
                              (stored ? QStringLiteral("stored") : QStringLiteral("could not be stored")));
    return stored;
}
