/*
 * Takes a finished snip to the clipboard, the save folder or a path the user picks, and tells the
 * user how it went. The answers come by callback, when this object may be gone, so the callbacks
 * hold a QPointer and check it before they use the object.
 */
#include "capture/SnipOutput.h"

#include "capture/vault/CapturePng.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/ImageFileReader.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

// The dialog of a desktop application: non-modal, PNG only, answers later.
void chooseWithDialog(const QString &folder, const QString &proposedName,
                      std::function<void(std::optional<QString>)> answer) {
    auto *dialog = new QFileDialog(nullptr, QStringLiteral("Save Snip"), folder, QStringLiteral("PNG Image (*.png)"));
    // The dialog has no parent to delete it, so closing it has to.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(proposedName);
    // Choosing a file brings both fileSelected and finished. The shared flag keeps finished from
    // answering again with nullopt, and a dialog closed without a choice still gets its one
    // answer.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString &path) {
        *answered = true;
        answer(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered] {
        if (!*answered) answer(std::nullopt);
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

SnipOutput::SnipOutput(Services services, QObject *parent) : QObject(parent), m_s(std::move(services)) {
    // A chooser given in the services wins; the dialog is the fallback, so saveAs can call it
    // unchecked.
    if (!m_s.chooseSavePath) m_s.chooseSavePath = chooseWithDialog;
}

void SnipOutput::tell(const QString &title, const QString &body, bool sound, bool critical) const {
    if (m_s.notifier) m_s.notifier->send(title, body, sound, critical);
}

bool SnipOutput::sounds() const {
    return m_s.settings.notificationSoundsEnabled();
}

QDateTime SnipOutput::now() const {
    return m_s.clock ? m_s.clock() : QDateTime::currentDateTime();
}

// The source holds copies of the image and path, so it can run after this returns. The file's own
// bytes spare a second encode; an unreadable file or one that is not PNG falls through to encoding
// the image.
void SnipOutput::copy(const QImage &image, const std::optional<QString> &pngFile) {
    ClipboardWriter::PngSource source = [image, pngFile]() -> std::optional<QByteArray> {
        if (pngFile) {
            ImageFileReader::Bytes bytes = ImageFileReader::read(*pngFile);
            if (bytes && ImageFileReader::isPng(bytes.data)) return std::move(bytes.data);
        }
        return CapturePng::encode(image, ClipboardWriter::kZlibLevel);
    };
    QPointer<SnipOutput> self(this);
    m_s.clipboard.setPngFrom(std::move(source), [self](ClipboardWriter::Outcome outcome) {
        // A failed copy is only logged, and any outcome besides these two passes in silence.
        if (!self) return;
        if (outcome == ClipboardWriter::Outcome::written) {
            self->tell(QStringLiteral("Copied to Clipboard"), QStringLiteral("Snip is ready to paste."), false, false);
        } else if (outcome == ClipboardWriter::Outcome::failed) {
            logg(LogArea::capture, QStringLiteral("copy failed — the image could not be encoded"));
        }
    });
}

// The name is built from whole seconds: prefix "snip" at 1700000000 gives "snip-1700000000". Two
// snips in one second share that base, and writeUnique keeps them apart.
void SnipOutput::writeToSaveFolder(const QImage &image, const QString &prefix,
                                   std::function<void(std::optional<QString>)> done) {
    const QString base = prefix + QLatin1Char('-') + QString::number(now().toSecsSinceEpoch());
    QPointer<SnipOutput> self(this);
    m_files.writeUnique(image, m_s.settings.getSaveDirectory(), base,
                        [self, done = std::move(done)](std::optional<QString> path) {
                            if (!path && self) {
                                self->tell(QStringLiteral("Save Failed"),
                                           QStringLiteral("Could not write image to disk."), self->sounds(), false);
                            }
                            // Runs even when this object has gone, so a caller's `done` must do
                            // its own check.
                            if (done) done(path);
                        });
}

void SnipOutput::announceSaved(const QImage &image, const std::optional<CaptureHistoryRecord> &record) {
    const QString saveFolder = QDir::cleanPath(m_s.settings.getSaveDirectory());
    // Both sides are cleaned first, so "/home/u/Snips/" matches "/home/u/Snips". Only a file
    // directly in the save folder counts; one in a subfolder is written again.
    if (record && QDir::cleanPath(QFileInfo(record->filePath).absolutePath()) == saveFolder) {
        // The vault wrote it into the user's folder already.
        tell(QStringLiteral("Snip Saved"), QFileInfo(record->filePath).fileName(), false, false);
        return;
    }
    QPointer<SnipOutput> self(this);
    writeToSaveFolder(image, QStringLiteral("snip"), [self](std::optional<QString> path) {
        // No path means writeToSaveFolder has already told of the failure.
        if (self && path) self->tell(QStringLiteral("Snip Saved"), QFileInfo(*path).fileName(), false, false);
    });
}

void SnipOutput::saveAs(const QImage &image) {
    const QString proposed = QStringLiteral("snip-%1.png").arg(now().toSecsSinceEpoch());
    QPointer<SnipOutput> self(this);
    m_s.chooseSavePath(m_s.settings.getSaveDirectory(), proposed, [self, image](std::optional<QString> path) {
        // No path means the user cancelled, which ends without a message. The image is held by the
        // callback while the dialog is open.
        if (!self || !path) return;
        self->m_files.writeTo(image, *path, [self](std::optional<QString> written) {
            if (!self) return;
            if (written) {
                self->tell(QStringLiteral("Snip Saved"), QFileInfo(*written).fileName(), self->sounds(), false);
            } else {
                self->tell(QStringLiteral("Save Failed"), QStringLiteral("Could not write image to disk."),
                           self->sounds(), false);
            }
        });
    });
}
