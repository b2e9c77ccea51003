#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/VaultDateSections.h"
#include "vault-window/VaultGridFaces.h"
#include "vault-window/VaultGridLayout.h"

#include <QImage>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QScrollBar;
class VaultGridMotion;

// The vault's captures as a grid of cards under date sections whose headers
// stay pinned at the top while their cards scroll. The grid owns no data: it
// points into the window's records and sections, paints only the cards on
// screen (their thumbnails as the cache holds them, never decoding) and
// reports clicks: a click selects, a double click selects and opens, the
// context menu opens or moves to the Trash, Delete deletes the selection.
// Arrow keys do not move the selection.
class VaultGrid : public QWidget {
    Q_OBJECT

public:
    struct UploadStatus {
        bool isUploading = false;
        bool uploadFailed = false;
        bool uploadPaused = false;
    };
    // What the cache holds for a card now; painting never waits for more.
    std::function<std::optional<QImage>(const CaptureHistoryRecord &)> thumbnail;
    std::function<UploadStatus(const CaptureHistoryRecord &)> status;

    explicit VaultGrid(QWidget *parent = nullptr);

    // `sections` hold indexes into `records`, which must stay alive and
    // unchanged until the next call. The scroll position stays (clamped).
    void setContent(const std::vector<CaptureHistoryRecord> *records,
                    const std::vector<VaultDateSections::Section> &sections);
    void setSelection(const std::optional<QUuid> &id);
    std::optional<QUuid> selection() const { return m_selection; }

    // The cards on screen, top to bottom and left to right.
    std::vector<const CaptureHistoryRecord *> visibleRecords() const;
    // A card's rectangle in widget coordinates; empty when it has no card.
    QRect cardRect(const QUuid &id) const;
    void scrollToRecord(const QUuid &id);
    // Repaints one card (its thumbnail arrived, its upload state moved).
    void refreshRecord(const QUuid &id);
    // Repaints every card on screen.
    void refreshCards() { update(); }

    // The menu a secondary click on a card opens ("Open", "Move to Trash").
    QMenu *contextMenu(const QUuid &id);

    QScrollBar *scrollBar() const { return m_bar; }
    const VaultGridLayout::Layout &gridLayout() const { return m_layout; }
    int cardCount() const { return int(m_items.size()); }
    // Cards drawn by the last paint (tests: only those on screen are).
    int lastPaintedCards() const { return m_lastPainted; }

Q_SIGNALS:
    void cardClicked(const QUuid &id);
    void openRequested(const QUuid &id);
    void trashRequested(const QUuid &id);
    // The Delete key, for the selected capture.
    void deleteRequested();
    // Scrolled, resized or refilled: other cards may be on screen now.
    void visibleCardsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    const CaptureHistoryRecord *recordAt(VaultGridLayout::CardIndex card) const;
    std::optional<VaultGridLayout::CardIndex> cardAt(QPoint pos) const;
    std::optional<VaultGridLayout::CardIndex> indexOf(const QUuid &id) const;
    void relayout();
    void paintHeader(QPainter &painter, int section, qreal top, bool pinned) const;
    void setHovered(const std::optional<QUuid> &id);

    const std::vector<CaptureHistoryRecord> *m_records = nullptr;
    std::vector<int> m_items;         // record indexes, section after section
    std::vector<int> m_sectionStart;  // first item of each section
    std::vector<QString> m_titles;    // upper-cased section titles
    VaultGridLayout::Layout m_layout;
    std::optional<QUuid> m_selection;
    std::optional<QUuid> m_hovered;
    VaultGridMotion *m_motion;
    int m_lastPainted = 0;
    VaultGridFaces m_faces;
    QScrollBar *m_bar;
};
