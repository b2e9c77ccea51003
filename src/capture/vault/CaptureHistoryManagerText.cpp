// The store's text recognition and naming, and Copy Text.

#include "capture/vault/CaptureHistoryManager.h"

#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "platform/ocr/OcrEngine.h"
#include "support/AppLog.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <iterator>

// Keeps the vault's records in step with the text recognition run by m_naming. Records whose
// ocrText is unset go out as passes; recognized text and names come back by id and are written
// into m_records, names from the language model in a second step. Copy Text uses the stored text,
// or asks for a pass of its own first.
void CaptureHistoryManager::backfillTextRecognition() {
    if (!m_settings.textRecognition()) return;
    // Records already waiting for their pass are not queued (or counted) twice.
    std::vector<CaptureHistoryRecord> unrecognized;
    std::copy_if(m_records.begin(), m_records.end(), std::back_inserter(unrecognized),
                 [this](const CaptureHistoryRecord &r) { return !r.ocrText && !m_naming.isQueued(r.id); });
    if (unrecognized.empty()) return;
    logg(LogArea::ocr, QStringLiteral("backfilling %1 captures").arg(unrecognized.size()));
    m_naming.backfill(unrecognized);
}

void CaptureHistoryManager::textRecognitionSettingChanged() {
    if (m_settings.textRecognition()) {
        backfillTextRecognition();
    } else {
        // A pass already running is no longer in the waiting list, so it still delivers its
        // result.
        m_naming.dropAutomaticPasses();
    }
}

void CaptureHistoryManager::applyRecognizedText(const QUuid &id, const CaptureHistoryNaming::Recognition &result) {
    // A pass cut short by quitting says nothing of the capture: it is
    // recognised again at the next launch.
    if (OcrEngine::isCancelled()) return;
    auto it = find(id);
    // The record may have been removed while its pass ran.
    if (it == m_records.end()) return;
    it->ocrText = result.text;  // an empty text too: the record counts as recognized
    const bool named = CaptureHistoryNaming::applyNames(*it, result.title, result.caption);
    changed(false);
    if (named) pushMetadataIfNamed(id);
}

void CaptureHistoryManager::applyRefinedNaming(const TitleGenerator::Naming &naming, const QUuid &id) {
    auto it = find(id);
    if (it == m_records.end()) return;
    // With no name taken nothing in the record has changed, so there is nothing to announce.
    if (!CaptureHistoryNaming::applyNames(*it, naming.title, naming.summary)) return;
    changed(false);
    pushMetadataIfNamed(id);
}

void CaptureHistoryManager::copyText(const CaptureHistoryRecord &record) {
    // The caller's copy may predate a finished pass; the stored record may already have the text.
    const std::optional<CaptureHistoryRecord> current = this->record(record.id);
    const CaptureHistoryRecord &target = current ? *current : record;
    if (target.ocrText) {
        putOnPasteboard(*target.ocrText);
        return;
    }
    logg(LogArea::ocr, "copyText: recognizing record " + target.shortId() + " on demand");
    // The result is handed to the recognized handler before this callback runs. An unreadable
    // image arrives here as an empty string.
    m_naming.recognizeNow(target, [this](const QString &text) { putOnPasteboard(text); });
}

void CaptureHistoryManager::putOnPasteboard(const QString &text) {
    if (text.isEmpty()) {
        if (m_notifier) {
            m_notifier->send(QStringLiteral("No Text Found"),
                             QStringLiteral("There's no readable text in this capture."), false, false);
        }
        return;
    }
    // The clipboard needs a QGuiApplication; under a plain QCoreApplication the cast gives null.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) QGuiApplication::clipboard()->setText(text);
    // Empty lines don't count: "a\n\nb\n" is reported as 2 lines.
    const qsizetype lines = text.split(u'\n', Qt::SkipEmptyParts).size();
    if (m_notifier) {
        m_notifier->send(QStringLiteral("Text Copied"),
                         QStringLiteral("%1 line%2 ready to paste.").arg(lines).arg(lines == 1 ? "" : "s"), false,
                         false);
    }
}
