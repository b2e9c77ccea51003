#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"
#include "editor/model/EditorEdits.h"

#include <QImage>
#include <QSizeF>

#include <optional>

// Saved edits of a capture: the untouched original and the editor's document
// kept beside a record, so an annotated capture can be reopened with movable
// annotations.
class CaptureHistorySavedEdits {
public:
    // What reopening a capture for editing gives: the image (its device
    // pixel ratio set so its point width is right), its exact size in
    // points, and the saved edits when there are readable ones.
    struct Editable {
        QImage image;
        QSizeF pointSize;
        std::optional<EditorEdits> edits;
        // The saved edits could not be taken (damaged, or past the bounds no
        // real document reaches) and were set aside beside the file: the
        // capture opens without them, and the user is told.
        bool editsSetAside = false;
        // Strokes of the saved edits held more points than are drawn and
        // were simplified: the user is told (the file stays as it was until
        // the edits are saved again).
        bool editsSimplified = false;
    };

    explicit CaptureHistorySavedEdits(const VaultLayout &layout) : m_layout(layout) {}

    // Keeps the original (once), writes the flattened picture over the capture
    // file and the edits beside it. The updated record, or nullopt (logged)
    // when nothing was saved.
    std::optional<CaptureHistoryRecord> save(const CaptureHistoryRecord &record, const EditorEdits &edits,
                                             const QImage &flattened, bool *editsWritten = nullptr) const;
    std::optional<Editable> editable(const CaptureHistoryRecord &record) const;
    // Removes the vault's own original and edits of the record.
    void deleteSidecars(const CaptureHistoryRecord &record) const;

private:
    const VaultLayout &m_layout;
};
