#include "app/CaptureCommands.h"

#include "app/CaptureSourceService.h"
#include "app/QuickAccessService.h"
#include "recording/session/RecorderState.h"
#include "app/ScreenshotService.h"
#include "app/ScrollSnipService.h"
#include "app/OwnWindowRegions.h"
#include "app/WindowCoordinator.h"
#include "app/WindowStepAside.h"
#include "core/AppEvents.h"
#include "core/PermissionsSource.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

CaptureCommands::CaptureCommands(Services services, QObject *parent) : QObject(parent), m_s(services) {
    // Captures are started from menus, which close just before.
    WindowStepAside::followClosingMenus();
}

void CaptureCommands::notAvailable(const QString &logName, const QString &userName) {
    logg(LogArea::app, QStringLiteral("%1 — not available in this session").arg(logName));
    // Critical, so a desktop without notifications still shows it in the tray.
    m_s.notifier.send(QStringLiteral("Not Available"),
                      QStringLiteral("%1 isn't available in this session.").arg(userName), false, true);
}

bool CaptureCommands::ensureScreenRecording() {
    const bool granted =
        screenRecordingGrantedNow ? screenRecordingGrantedNow() : m_s.permissions.screenRecordingGranted();
    if (granted) return true;
    logg(LogArea::app, QStringLiteral("capture blocked — Screen Recording not granted"));
    m_s.permissions.refreshInBackground();
    if (const QString notice = screenUnavailableNotice ? screenUnavailableNotice() : QString(); !notice.isEmpty()) {
        m_s.notifier.send(QStringLiteral("Screen Capture Unavailable"), notice, false, true);
        return false;
    }
    m_s.windows.showOnboardingWindow();
    return false;
}

void CaptureCommands::snapshotSource(std::function<void(std::optional<QString>)> next) {
    if (!modules.captureSource) {
        // Only the automatic title depends on it; the capture goes on.
        logg(LogArea::app, QStringLiteral("capture source snapshot — not available in this session"));
        next(std::nullopt);
        return;
    }
    QPointer<CaptureCommands> self(this);
    modules.captureSource->snapshot([self, next = std::move(next)](const std::optional<QString> &title) {
        if (self) next(title);
    });
}

void CaptureCommands::showCapture(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle,
                                  const QList<QRect> &ownWindows, const QByteArray &desktopPng,
                                  std::function<void()> recorded) {
    if (modules.quickAccess) {
        modules.quickAccess->show(image, isScrollSnip, sourceTitle, ownWindows, desktopPng, std::move(recorded));
    } else {
        if (recorded) recorded();
        notAvailable(QStringLiteral("post-capture actions"), QStringLiteral("Keeping captures"));
    }
}

void CaptureCommands::triggerFullSnip() {
    if (!ensureScreenRecording()) return;
    snapshotSource([this, inFlight = fullSnipUnderWay()](const std::optional<QString> &title) mutable {
        fullSnip(title, std::move(inFlight));
    });
}

std::shared_ptr<void> CaptureCommands::fullSnipUnderWay() {
    ++m_fullSnipsInFlight;
    QPointer<CaptureCommands> self(this);
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (self) --self->m_fullSnipsInFlight;
    });
}

void CaptureCommands::fullSnip(const std::optional<QString> &title, std::shared_ptr<void> inFlight) {
    if (!modules.screenshots) {
        notAvailable(QStringLiteral("full-display snip"), QStringLiteral("Full Screen Snip"));
        return;
    }
    // None of our management windows is in the picture: they stay aside
    // until the grab has answered (a portal answers later), and are back
    // before the card shows. A capture that failed or yielded nothing ends
    // silently.
    // The main thread keeps answering while the windows below draw again.
    QPointer<CaptureCommands> self(this);
    WindowStepAside::stepAsideThen(
        [self, title, inFlight = std::move(inFlight)](std::shared_ptr<WindowStepAside::Lease> aside) mutable {
            if (self) self->grabFullDisplay(title, std::move(aside), std::move(inFlight));
        });
}

void CaptureCommands::grabFullDisplay(const std::optional<QString> &title,
                                      std::shared_ptr<WindowStepAside::Lease> aside, std::shared_ptr<void> inFlight) {
    // Ours that stay (the editor, pinned snips, cards) are in the picture:
    // their texts do not name it.
    const QList<QRect> ownWindows = OwnWindowRegions::onScreen(*aside);
    QPointer<CaptureCommands> self(this);
    modules.screenshots->captureFullDisplay([self, title, aside, ownWindows, inFlight = std::move(inFlight)](
                                                std::optional<QImage> image, const QByteArray &desktopPng) mutable {
        // Counted until this returns: by then the picture is with the vault,
        // which writes it out even at quit, or there is none.
        const std::shared_ptr<void> underWay = std::move(inFlight);
        if (!self || !image) {
            aside->restore();
            return;
        }
        // Back once the picture is on disk: their return (the window
        // manager mapping them, the windows below drawing again) would take
        // the processor from the PNG's encoding. Never later than the bound.
        aside->yieldToNextCapture();
        QTimer::singleShot(kBackAfterGrabMs, self.data(), [aside] { aside->restore(); });
        const QScreen *primary = QGuiApplication::primaryScreen();
        self->showCapture(*image, false, title,
                          primary
                              ? OwnWindowRegions::inPicture(ownWindows, primary->geometry(), image->devicePixelRatio())
                              : QList<QRect>(),
                          desktopPng, [aside] { aside->restore(); });
    });
}

void CaptureCommands::triggerAreaSnip() {
    if (!ensureScreenRecording()) return;
    // Taken before the selection overlay shows, so it names what the user
    // was looking at.
    snapshotSource([this](const std::optional<QString> &title) { areaSnip(title); });
}

void CaptureCommands::areaSnip(const std::optional<QString> &title) {
    if (!modules.screenshots) {
        notAvailable(QStringLiteral("area snip"), QStringLiteral("Select Area Snip"));
        return;
    }
    // Out of the frozen picture; back once the selection has ended.
    QPointer<CaptureCommands> self(this);
    WindowStepAside::stepAsideThen([self, title](std::shared_ptr<WindowStepAside::Lease> aside) {
        if (self) self->selectArea(title, std::move(aside));
    });
}

void CaptureCommands::selectArea(const std::optional<QString> &title, std::shared_ptr<WindowStepAside::Lease> aside) {
    QPointer<CaptureCommands> self(this);
    // Ours that stay are frozen into the picture with the rest.
    const QList<QRect> ownWindows = OwnWindowRegions::onScreen(*aside);
    modules.screenshots->capturePartial([self, title, aside, ownWindows](std::optional<QImage> image) {
        aside->restore();
        if (!image || !self) return;  // cancelled or failed: nothing to say
        const std::optional<QRect> area = self->modules.screenshots->lastSelectedArea();
        const qreal ratio = image->devicePixelRatio();
        // The area is in the picture's pixels; the windows' frames in points.
        const QList<QRect> inPicture =
            area ? OwnWindowRegions::inPicture(
                       ownWindows,
                       QRectF(QPointF(area->topLeft()) / ratio, QSizeF(area->size()) / ratio).toAlignedRect(), ratio)
                 : QList<QRect>();
        // On a later turn, so the selection overlay is gone first.
        QMetaObject::invokeMethod(
            self.data(),
            [self, image = std::move(*image), title, inPicture] {
                if (self) self->showCapture(image, false, title, inPicture);
            },
            Qt::QueuedConnection);
    });
}

void CaptureCommands::triggerScrollSnip() {
    if (!ensureScreenRecording()) return;
    snapshotSource([this](const std::optional<QString> &title) { scrollSnip(title); });
}

void CaptureCommands::scrollSnip(const std::optional<QString> &title) {
    if (!modules.scrollSnips) {
        notAvailable(QStringLiteral("Scroll Snip"), QStringLiteral("Scroll Snip"));
        return;
    }
    // Out of every frame of the snip; back once it has ended. The main
    // thread keeps answering while they leave.
    QPointer<CaptureCommands> self(this);
    WindowStepAside::stepAsideThen([self, title](std::shared_ptr<WindowStepAside::Lease> aside) {
        if (self) self->captureScroll(title, std::move(aside));
    });
}

void CaptureCommands::captureScroll(const std::optional<QString> &title,
                                    std::shared_ptr<WindowStepAside::Lease> aside) {
    QPointer<CaptureCommands> self(this);
    modules.scrollSnips->capture([self, title, aside](ScrollOutcome<QImage> outcome) {
        aside->restore();
        if (!self) return;
        if (!outcome) {
            if (outcome.error().isCancellation()) return;
            self->m_s.notifier.send(QStringLiteral("Scroll Snip Failed"), outcome.error().message, false, false);
            return;
        }
        self->showCapture(outcome.value(), true, title);
        // A Scroll Snip whose seams could not all be placed is kept, and the
        // user is told to check it instead of being told it is ready.
        if (!outcome.notice().isEmpty()) {
            self->m_s.notifier.send(QStringLiteral("Check This Scroll Snip"), outcome.notice(), false, false);
            return;
        }
        self->m_s.notifier.send(QStringLiteral("Scroll Snip Ready"),
                                QStringLiteral("Choose Copy, Save, Annotate, or Upload."), false, false);
    });
}

void CaptureCommands::pasteSnip() {
    if (!modules.screenshots) {
        notAvailable(QStringLiteral("Paste Snip"), QStringLiteral("Paste Snip"));
        return;
    }
    modules.screenshots->imageFromClipboard([this, self = QPointer(this)](std::optional<QImage> image) {
        if (!self) return;
        if (!image) {
            m_s.notifier.send(QStringLiteral("Nothing to Paste"),
                              QStringLiteral("Copy an image or screenshot to the clipboard first."), false, true);
            return;
        }
        openEditor(*image, false, std::nullopt, std::nullopt);
    });
}

void CaptureCommands::recordScreen() {
    if (ensureScreenRecording()) m_s.windows.showRecorderWindow();
}

void CaptureCommands::togglePauseFromMenu() {
    m_s.recorder.togglePause();
}

void CaptureCommands::stopRecordingFromMenu() {
    m_s.recorder.stopRecording();
}

void CaptureCommands::startRecordingFromShortcut() {
    Q_EMIT m_s.events.openRecorderWindow();
}

void CaptureCommands::stopRecordingFromShortcut() {
    if (!m_s.recorder.isRecording() && !m_s.recorder.isStartingRecording()) return;
    m_s.recorder.stopRecording();
    m_s.notifier.send(QStringLiteral("Recording Stopped"), QStringLiteral("Processing video..."), false, false);
}

void CaptureCommands::annotateFromVault(const CaptureHistoryRecord &record) {
    if (!loadEditable) {
        openFromVault(record, std::nullopt);
        return;
    }
    if (!m_loads) m_loads = std::make_unique<SerialQueue>(QStringLiteral("com.quibra.annotate.load"));
    m_loads->async([this, load = loadEditable, record] {
        auto editable = std::make_shared<std::optional<CaptureHistoryManager::Editable>>(load(record));
        // Dropped by Qt when these commands are gone before it is delivered.
        QMetaObject::invokeMethod(
            this, [this, record, editable] { openFromVault(record, *editable); }, Qt::QueuedConnection);
    });
}

void CaptureCommands::openFromVault(const CaptureHistoryRecord &record,
                                    const std::optional<CaptureHistoryManager::Editable> &editable) {
    if (!editable) {
        m_s.notifier.send(QStringLiteral("Can't Open Capture"),
                          QStringLiteral("The image file is missing or unreadable."), false, true);
        return;
    }
    if (editable->editsSetAside) {
        m_s.notifier.send(QStringLiteral("Edits Not Loaded"),
                          QStringLiteral("This capture's saved edits are damaged or too large to open. They were kept "
                                         "aside in the Capture Vault folder; the capture opens without them."),
                          false, true);
    }
    if (editable->editsSimplified) {
        m_s.notifier.send(QStringLiteral("Edits Simplified"),
                          QStringLiteral("Some pen strokes in this capture's saved edits had more points than can be "
                                         "drawn quickly and were simplified. Saving the edits keeps the simpler "
                                         "strokes."),
                          false, true);
    }
    openEditor(editable->image, record.kind == CaptureHistoryKind::scrollSnip, record.id, editable->edits);
}

bool CaptureCommands::openEditor(const QImage &image, bool isScrollSnip, const std::optional<QUuid> &recordID,
                                 const std::optional<EditorEdits> &edits) {
    RecorderState &recorder = m_s.recorder;
    // A new session would replace the open one and lose its unsaved
    // annotations: the editor decides (save, discard or keep).
    if (recorder.isEditorOpen() && recorder.editorShouldClose && !recorder.editorShouldClose()) {
        logg(LogArea::editor, QStringLiteral("openEditor declined — the open session keeps its edits"));
        m_s.windows.showEditorWindow(QImage());
        return false;
    }
    recorder.openEditor(image, isScrollSnip, recordID, edits);
    m_s.windows.showEditorWindow(image);
    return true;
}
