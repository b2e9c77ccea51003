/*
 * Brings recognized text from the naming passes onto the vault's records and to the clipboard. New
 * captures and backfills are queued in m_naming, which answers through the callbacks given to it
 * in the constructor. The callbacks carry an id and look the record up again, since it may have
 * been deleted or changed while the pass ran. Copy Text uses the stored text when there is one and
 * otherwise starts a pass whose text goes straight to the clipboard.
 */
#include "capture/vault/CaptureHistoryText.h"

#include "capture/vault/CaptureRecordEdits.h"
#include "capture/vault/CaptureRecordList.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "platform/ocr/OcrEngine.h"
#include "support/AppLog.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <iterator>

// The callbacks handed to m_naming use m_list and m_edits, which are declared before it and are
// therefore already set when it is constructed. Keep that order in the class.
CaptureHistoryText::CaptureHistoryText(CaptureRecordList &list, const CaptureRecordEdits &edits,
                                       const VaultSettings &settings, UserNotifier *notifier, QObject *parent)
    : QObject(parent),
      m_list(list),
      m_edits(edits),
      m_settings(settings),
      m_notifier(notifier),
      m_naming(
          settings,
          {[this](const QUuid &id) {
               // False for a record that was deleted or that got its text in the meantime.
               const CaptureHistoryRecord *record = m_list.find(id);
               return record && !record->ocrText;
           },
           [this](const QUuid &id, const CaptureHistoryNaming::Recognition &result) { applyRecognized(id, result); },
           [this](const QUuid &id, const TitleGenerator::Naming &naming) { applyRefined(id, naming); }}) {
    connect(&m_settings, &VaultSettings::textRecognitionChanged, this, &CaptureHistoryText::settingChanged);
}

void CaptureHistoryText::recognizeNew(const CaptureHistoryRecord &record, const QList<QRect> &ownWindows) {
    if (m_settings.textRecognition() && !record.ocrText) m_naming.recognize(record, ownWindows);
}

void CaptureHistoryText::backfill() {
    if (!m_settings.textRecognition()) return;
    // Records already waiting for their pass are not queued (or counted) twice.
    std::vector<CaptureHistoryRecord> unrecognized;
    std::copy_if(m_list.records().begin(), m_list.records().end(), std::back_inserter(unrecognized),
                 [this](const CaptureHistoryRecord &r) { return !r.ocrText && !m_naming.isQueued(r.id); });
    if (unrecognized.empty()) return;
    logg(LogArea::ocr, QStringLiteral("backfilling %1 captures").arg(unrecognized.size()));
    m_naming.backfill(unrecognized);
}

// Switching on also catches up on captures added while the setting was off, which recognizeNew()
// had passed over.
void CaptureHistoryText::settingChanged() {
    if (m_settings.textRecognition()) {
        backfill();
    } else {
        m_naming.dropAutomaticPasses();
    }
}

void CaptureHistoryText::applyRecognized(const QUuid &id, const CaptureHistoryNaming::Recognition &result) {
    // A pass cut short by quitting says nothing of the capture: it is
    // recognised again at the next launch.
    if (OcrEngine::isCancelled()) return;
    // The pointer is looked up afresh and used only within this call; holding it across a pass
    // would risk a record that has moved or gone.
    CaptureHistoryRecord *record = m_list.find(id);
    if (!record) return;
    record->ocrText = result.text;  // an empty text too: the record counts as recognized
    // The text is kept whether or not a name is taken, so changed() runs in both cases, while
    // metadata is pushed only after a new name.
    const bool named = CaptureHistoryNaming::applyNames(*record, result.title, result.caption);
    m_list.changed(false);
    if (named) m_edits.pushMetadataIfNamed(id);
}

void CaptureHistoryText::applyRefined(const QUuid &id, const TitleGenerator::Naming &naming) {
    CaptureHistoryRecord *record = m_list.find(id);
    if (!record) return;
    // Unlike in applyRecognized(), there is no text to keep here, so a result that changes no name
    // leaves the list untouched.
    if (!CaptureHistoryNaming::applyNames(*record, naming.title, naming.summary)) return;
    m_list.changed(false);
    m_edits.pushMetadataIfNamed(id);
}

void CaptureHistoryText::copyText(const CaptureHistoryRecord &record) {
    // The caller's copy may predate a pass that has since finished, so the list's record is
    // preferred. A record no longer in the list is still served from the caller's copy.
    const std::optional<CaptureHistoryRecord> current = m_list.record(record.id);
    const CaptureHistoryRecord &target = current ? *current : record;
    if (target.ocrText) {
        putOnClipboard(*target.ocrText);
        return;
    }
    logg(LogArea::ocr, "copyText: recognizing record " + target.shortId() + " on demand");
    m_naming.recognizeNow(target, [this](const QString &text) { putOnClipboard(text); });
}

void CaptureHistoryText::putOnClipboard(const QString &text) {
    // Returns before the clipboard is touched, so what the user had copied earlier stays there.
    if (text.isEmpty()) {
        if (m_notifier) {
            m_notifier->send(QStringLiteral("No Text Found"),
                             QStringLiteral("There's no readable text in this capture."), false, false);
        }
        return;
    }
    // The clipboard needs a QGuiApplication; under a plain QCoreApplication the cast gives null
    // and the write is skipped.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) QGuiApplication::clipboard()->setText(text);
    // Empty lines are not counted: "a\n\nb\n" gives 2 and reads "2 lines ready to paste.", while
    // "a" gives "1 line".
    const qsizetype lines = text.split(u'\n', Qt::SkipEmptyParts).size();
    if (m_notifier) {
        m_notifier->send(QStringLiteral("Text Copied"),
                         QStringLiteral("%1 line%2 ready to paste.").arg(lines).arg(lines == 1 ? "" : "s"), false,
                         false);
    }
}
