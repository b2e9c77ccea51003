/*
 * Passes the editor's storage requests on to the CaptureHistoryManager. The manager is asked for
 * anew through m_vault in every method and never kept between calls. When there is none, the
 * methods that return an answer give false or no value.
 */
#include "editor/window/EditorVault.h"

#include "capture/vault/CaptureHistoryManager.h"

bool CaptureHistoryEditorVault::saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) {
    CaptureHistoryManager *vault = m_vault ? m_vault() : nullptr;
    return vault && vault->saveEdits(edits, flattened, recordID);
}

void CaptureHistoryEditorVault::saveEditsThen(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID,
                                              std::function<void(bool stored)> done) {
    CaptureHistoryManager *vault = m_vault ? m_vault() : nullptr;
    if (!vault) {
        // Without a manager the callback runs at once, before this method returns, so a caller
        // must be ready for an answer during the call.
        done(false);
        return;
    }
    vault->saveEditsInBackground(edits, flattened, recordID, std::move(done));
}

std::optional<QUuid> CaptureHistoryEditorVault::recordScreenshot(const QImage &image, bool isScrollSnip) {
    CaptureHistoryManager *vault = m_vault ? m_vault() : nullptr;
    if (!vault) return std::nullopt;
    const auto record = vault->recordScreenshot(image, isScrollSnip);
    if (!record) return std::nullopt;
    return record->id;
}

std::optional<EditorVault::RecordNames> CaptureHistoryEditorVault::names(const QUuid &recordID) const {
    CaptureHistoryManager *vault = m_vault ? m_vault() : nullptr;
    if (!vault) return std::nullopt;
    // Searches the records one by one; an unknown id ends in no value.
    for (const CaptureHistoryRecord &record : vault->records()) {
        if (record.id == recordID) return RecordNames{record.title, record.caption, record.hasGenericTitle()};
    }
    return std::nullopt;
}

void CaptureHistoryEditorVault::markUploaded(const QUuid &recordID, const QString &link) {
    // Without a manager the link is dropped silently, as there is no result to return.
    if (CaptureHistoryManager *vault = m_vault ? m_vault() : nullptr) vault->markUploaded(recordID, link);
}
