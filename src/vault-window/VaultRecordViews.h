#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/RecordRowDelegate.h"
#include "vault-window/VaultDateSections.h"

#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class VaultListModel;
class VaultSidebar;

// The sidebar's two views of the listed captures, the sectioned list and the
// grid: fills the one shown (the hidden one stays empty until it comes back,
// so a keystroke never rebuilds both), keeps their highlight on the window's
// selection, passes on what the user asks of them, and says which captures
// are on screen. Opening and the context menu belong to the grid; list rows
// only select. Thumbnails and upload marks come from the window. Main thread only.
class VaultRecordViews : public QObject {
    Q_OBJECT
public:
    static constexpr int kRowThumbnailSize = 320;
    static constexpr int kGridThumbnailSize = 480;

    struct Marks {
        // The cached thumbnail of a record at a size, never decoding.
        std::function<std::optional<QImage>(const QUuid &id, int size)> cachedThumbnail;
        // The upload marks of a record as the detail pane knows them.
        std::function<RecordRowDelegate::Status(const CaptureHistoryRecord &)> status;
    };

    VaultRecordViews(VaultSidebar &sidebar, const std::vector<CaptureHistoryRecord> &records, Marks marks,
                     QObject *parent = nullptr);

    VaultListModel *model() const { return m_model; }
    RecordRowDelegate *delegate() const { return m_delegate; }

    // Shows `sections` (indexes into the records) in the grid or the list,
    // keeping the list's scroll position, highlighted on `selection`.
    void show(const std::vector<VaultDateSections::Section> &sections, bool grid,
              const std::optional<QUuid> &selection);
    // Moves the highlight of both views to `selection` (none clears it).
    void select(const std::optional<QUuid> &selection);
    // The captures on screen in the shown view, top to bottom.
    std::vector<const CaptureHistoryRecord *> visible(bool grid) const;
    // A record's thumbnail or marks changed: its row and card are drawn again.
    void refreshRecord(const QUuid &id);
    void refreshMarks();

Q_SIGNALS:
    // The user picked a row in the list or a card in the grid.
    void chosen(const QUuid &id);
    // A card's "Open" or double click, and its "Move to Trash".
    void openRequested(const QUuid &id);
    void trashRequested(const QUuid &id);
    // The Delete key, for the selected capture.
    void deleteRequested();
    // Scrolled, resized or refilled: other captures may be on screen now.
    void visibleChanged();

private:
    void listSelectionChanged();

    VaultSidebar &m_sidebar;
    const std::vector<CaptureHistoryRecord> &m_records;
    VaultListModel *m_model;
    RecordRowDelegate *m_delegate;
    // Set while the views' highlight follows the window, not the user.
    bool m_syncing = false;
};
