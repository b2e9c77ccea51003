/*
 * Shows records as cards under dated headers, scrolled by a child scroll bar whose value is the
 * offset between content and widget coordinates. setContent flattens the sections into one index
 * list, relayout turns their sizes into geometry, and painting and hit tests both read that
 * geometry. Selection and hover are kept as ids, so they outlast a change of records, while record
 * pointers do not. Clicks are only reported: the highlight moves when the owner calls
 * setSelection. Content has to be set again whenever the records change, since the list holds
 * plain indexes into them.
 */
#include "vault-window/VaultGrid.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultGridCard.h"
#include "vault-window/VaultGridMotion.h"
#include "vault-window/VaultPaint.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int kScrollBarWidth = 10;

}  // namespace

VaultGrid::VaultGrid(QWidget *parent)
    : QWidget(parent), m_motion(new VaultGridMotion(this)), m_bar(new QScrollBar(Qt::Vertical, this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Captures"));
    // A slim bar over the grid's right inset, so the cards keep the full
    // width: 290 points inside the insets of the 322-point sidebar.
    m_bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px;"
                       " min-height: 28px; margin: 2px 2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(kScrollBarWidth));
    m_bar->setSingleStep(40);
    m_bar->hide();
    // Scrolling moves the cards without a mouse event, so the hovered card may no longer be under
    // the pointer; the hover is dropped until the pointer moves again.
    connect(m_bar, &QScrollBar::valueChanged, this, [this] {
        setHovered(std::nullopt);
        update();
        Q_EMIT visibleCardsChanged();
    });
    connect(m_motion, &VaultGridMotion::frame, this, qOverload<>(&QWidget::update));
}

// Sections holding items {4, 1} and {0} become m_items {4, 1, 0} and m_sectionStart {0, 2}. The
// selection is kept even when its record is gone, in which case no card matches it.
void VaultGrid::setContent(const std::vector<CaptureHistoryRecord> *records,
                           const std::vector<VaultDateSections::Section> &sections) {
    m_records = records;
    m_items.clear();
    m_sectionStart.clear();
    m_titles.clear();
    size_t total = 0;
    for (const auto &section : sections) total += section.items.size();
    m_items.reserve(total);
    m_sectionStart.reserve(sections.size());
    m_titles.reserve(sections.size());
    for (const auto &section : sections) {
        m_sectionStart.push_back(int(m_items.size()));
        m_titles.push_back(section.title.toUpper());
        m_items.insert(m_items.end(), section.items.begin(), section.items.end());
    }
    relayout();
    update();
    Q_EMIT visibleCardsChanged();
}

// Rebuilds the geometry for the current width and item lists. The bar's range is what lies beyond
// the widget: content 900.2 high in a widget 600 high gives 901 - 600 = 301, and content that fits
// gives 0, which hides the bar.
void VaultGrid::relayout() {
    std::vector<int> counts;
    counts.reserve(m_sectionStart.size());
    for (size_t s = 0; s < m_sectionStart.size(); ++s) {
        const int end = s + 1 < m_sectionStart.size() ? m_sectionStart[s + 1] : int(m_items.size());
        counts.push_back(end - m_sectionStart[s]);
    }
    m_layout = VaultGridLayout::Layout(counts, width());
    const int maximum = std::max(0, int(std::ceil(m_layout.height())) - height());
    const QSignalBlocker block(m_bar);  // the caller repaints and reports once
    m_bar->setRange(0, maximum);
    m_bar->setPageStep(std::max(1, height()));
    m_bar->setGeometry(width() - kScrollBarWidth - 2, 0, kScrollBarWidth, height());
    m_bar->setVisible(maximum > 0);
}

void VaultGrid::setSelection(const std::optional<QUuid> &id) {
    if (m_selection == id) return;
    m_selection = id;
    m_motion->selectionStarted();
    update();
}

// Goes from card to flat item to record, and gives null for a card without one. The index within
// the section is not compared with that section's size, so cards should come from the layout or
// indexOf.
const CaptureHistoryRecord *VaultGrid::recordAt(VaultGridLayout::CardIndex card) const {
    if (!m_records || card.section < 0 || card.section >= int(m_sectionStart.size())) return nullptr;
    const size_t item = size_t(m_sectionStart[size_t(card.section)] + card.index);
    if (item >= m_items.size() || size_t(m_items[item]) >= m_records->size()) return nullptr;
    return &(*m_records)[size_t(m_items[item])];
}

// Takes widget coordinates and adds the scroll offset: with the bar at 300, a click at y = 50
// looks up content y = 350.
std::optional<VaultGridLayout::CardIndex> VaultGrid::cardAt(QPoint pos) const {
    // The pinned header covers the cards passing under it.
    if (const auto pinned = m_layout.pinnedHeader(m_bar->value());
        pinned && pos.y() < pinned->top + VaultGridLayout::kHeaderHeight)
        return std::nullopt;
    return m_layout.cardAt(QPointF(pos.x(), pos.y() + m_bar->value()));
}

std::optional<VaultGridLayout::CardIndex> VaultGrid::indexOf(const QUuid &id) const {
    if (!m_records) return std::nullopt;
    for (size_t item = 0; item < m_items.size(); ++item) {
        if ((*m_records)[size_t(m_items[item])].id != id) continue;
        // The last section starting at or before the item owns it. With starts {0, 3, 5}, item 4
        // gives section 1, card 1; with {0, 2, 2}, item 2 goes to section 2, past the empty
        // section 1.
        const auto after = std::upper_bound(m_sectionStart.begin(), m_sectionStart.end(), int(item));
        const int section = int(after - m_sectionStart.begin()) - 1;
        return VaultGridLayout::CardIndex{section, int(item) - m_sectionStart[size_t(section)]};
    }
    return std::nullopt;
}

// The pointers lead into the owner's records and are good only until those change.
std::vector<const CaptureHistoryRecord *> VaultGrid::visibleRecords() const {
    std::vector<const CaptureHistoryRecord *> out;
    const qreal top = m_bar->value();
    for (const auto card : m_layout.cardsIn(top, top + height()))
        if (const CaptureHistoryRecord *record = recordAt(card)) out.push_back(record);
    return out;
}

QRect VaultGrid::cardRect(const QUuid &id) const {
    const auto card = indexOf(id);
    if (!card) return {};
    // Rounded outwards to whole pixels, so an update of this rectangle leaves no edge of the card
    // unpainted.
    return m_layout.cardRect(*card).translated(0, -m_bar->value()).toAlignedRect();
}

void VaultGrid::scrollToRecord(const QUuid &id) {
    const auto card = indexOf(id);
    if (!card) return;
    const QRectF rect = m_layout.cardRect(*card);
    // The pinned header hides the top of the view, so a card counts as visible only below it.
    const qreal top = m_bar->value() + VaultGridLayout::kHeaderHeight;
    if (rect.top() < top) {
        m_bar->setValue(int(rect.top() - VaultGridLayout::kHeaderHeight - VaultGridLayout::kRowSpacing));
    } else if (rect.bottom() > m_bar->value() + height()) {
        // Scrolls just far enough: in a view 600 high, a card ending at 900 leads to 300 plus the
        // row spacing. The bar clamps the value, and its signal does the repaint.
        m_bar->setValue(int(std::ceil(rect.bottom() + VaultGridLayout::kRowSpacing)) - height());
    }
}

void VaultGrid::refreshRecord(const QUuid &id) {
    // An unknown id gives an empty rectangle, which intersects nothing, so missing and off-screen
    // cards cost no repaint.
    if (const QRect rect = cardRect(id); rect.intersects(this->rect())) update(rect);
}

// The actions keep the id, not the record, so they stay valid if the records change while the menu
// is open. The menu deletes itself on closing; do not hold the pointer beyond that.
QMenu *VaultGrid::contextMenu(const QUuid &id) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Open"), this, [this, id] { Q_EMIT openRequested(id); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Move to Trash"), this, [this, id] { Q_EMIT trashRequested(id); });
    return menu;
}

// ---------------------------------------------------------------------------
// Painting

void VaultGrid::paintHeader(QPainter &painter, int section, qreal top, bool pinned) const {
    const QPalette &pal = palette();
    const QRectF rect(0, top, width(), VaultGridLayout::kHeaderHeight);
    // A near-opaque band of the window colour: cards passing under the
    // pinned header stay out of the way of its text.
    QColor band = pal.color(QPalette::Window);
    band.setAlphaF(pinned ? 0.94f : 0.0f);
    if (pinned) {
        painter.fillRect(rect, band);
        painter.fillRect(QRectF(0, rect.bottom() - 0.5, width(), 0.5), Brand::Surface::hairline(pal));
    }
    const QRectF inner = rect.adjusted(16, 6, -16, -6);
    painter.setFont(PaintKit::pixelFont(10.5, QFont::Bold));
    painter.setPen(VaultPaint::secondary(pal));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, m_titles[size_t(section)]);
    const int end =
        section + 1 < int(m_sectionStart.size()) ? m_sectionStart[size_t(section) + 1] : int(m_items.size());
    const VaultBadge::Content badge = VaultBadge::countBadge(end - m_sectionStart[size_t(section)]);
    const QSizeF size = VaultBadge::size(badge);
    VaultBadge::paint(painter, QPointF(inner.right() - size.width(), inner.center().y() - size.height() / 2), badge,
                      pal);
}

// Chooses cards in content coordinates, then subtracts the scroll offset to draw them. Cards come
// first, then the headers, then the pinned header, which must cover the cards passing beneath it.
void VaultGrid::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const qreal scroll = m_bar->value();
    const QRectF dirty = QRectF(event->rect()).translated(0, scroll);
    int painted = 0;
    bool spinning = false;
    for (const auto card : m_layout.cardsIn(dirty.top(), dirty.bottom())) {
        const CaptureHistoryRecord *record = recordAt(card);
        const QRectF rect = m_layout.cardRect(card);
        // cardsIn is given only a vertical range, so the sideways test is made here; it keeps a
        // one-card update from redrawing the whole row.
        if (!record || !rect.intersects(dirty)) continue;
        const UploadStatus state = status ? status(*record) : UploadStatus{};
        const bool selected = m_selection == record->id;
        const bool hovering = m_hovered == record->id;
        VaultGridCard view{*record, selected, state.isUploading, state.uploadFailed, hovering};
        // Selection wins when a card is also hovered. The 1.0 for other cards has no effect, as
        // they get no background.
        view.emphasis = selected ? m_motion->selectionEmphasis() : hovering ? m_motion->hoverEmphasis() : 1.0;
        view.spinnerAngle = m_motion->spinnerAngle();
        view.uploadPaused = state.uploadPaused;
        spinning = spinning || state.isUploading;
        // Whole pixels, so the face picture lands on the pixel grid.
        const QRectF target(QPointF(std::round(rect.left()), std::round(rect.top() - scroll)), rect.size());
        // The tint lies under the face and the spinner over it; both change from frame to frame,
        // so they are painted directly each time.
        view.paintBackground(painter, target, palette());
        const std::optional<QImage> image = thumbnail ? thumbnail(*record) : std::nullopt;
        painter.drawPixmap(target.topLeft(),
                           m_faces.face(view, target.size().toSize(), devicePixelRatioF(), palette(), image));
        view.paintSpinner(painter, target);
        ++painted;
    }
    m_lastPainted = painted;

    // Headers where they lie, then the pinned one over the cards.
    const auto pinned = m_layout.pinnedHeader(scroll);
    const auto &sections = m_layout.sections();
    for (int s = 0; s < int(sections.size()); ++s) {
        const qreal top = sections[size_t(s)].headerTop - scroll;
        // Headers follow each other downwards, so the first one below the view ends the loop.
        if (top >= height()) break;
        if (top + VaultGridLayout::kHeaderHeight <= 0 || (pinned && pinned->section == s)) continue;
        paintHeader(painter, s, top, false);
    }
    if (pinned) paintHeader(painter, pinned->section, pinned->top, true);

    m_motion->setSpinning(spinning);
}

// ---------------------------------------------------------------------------
// Input

void VaultGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
    Q_EMIT visibleCardsChanged();
}

void VaultGrid::wheelEvent(QWheelEvent *event) {
    // The bar turns the wheel into a value, so this ends in the same valueChanged handler as
    // dragging it.
    QCoreApplication::sendEvent(m_bar, event);
}

void VaultGrid::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    if (const auto card = cardAt(event->position().toPoint()))
        if (const CaptureHistoryRecord *record = recordAt(*card)) Q_EMIT cardClicked(record->id);
}

void VaultGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const auto card = cardAt(event->position().toPoint());
    const CaptureHistoryRecord *record = card ? recordAt(*card) : nullptr;
    if (!record) return;
    // The first click of the pair has selected it already; the open may
    // change the records, so the id is taken first.
    const QUuid id = record->id;
    Q_EMIT cardClicked(id);
    Q_EMIT openRequested(id);
}

void VaultGrid::mouseMoveEvent(QMouseEvent *event) {
    const auto card = cardAt(event->position().toPoint());
    const CaptureHistoryRecord *record = card ? recordAt(*card) : nullptr;
    // Gaps and the pinned header clear the hover, since cardAt finds nothing there.
    setHovered(record ? std::optional(record->id) : std::nullopt);
}

void VaultGrid::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovered(std::nullopt);
}

void VaultGrid::setHovered(const std::optional<QUuid> &id) {
    if (m_hovered == id) return;
    // Only the two cards concerned are repainted. The update is merely queued, so the old card is
    // painted after m_hovered has changed.
    if (m_hovered) refreshRecord(*m_hovered);
    m_hovered = id;
    if (!id) return;
    m_motion->hoverStarted();
    refreshRecord(*id);
}

void VaultGrid::contextMenuEvent(QContextMenuEvent *event) {
    const auto card = cardAt(event->pos());
    const CaptureHistoryRecord *record = card ? recordAt(*card) : nullptr;
    if (!record) return;
    // The menu acts on this card whatever is selected, and selects nothing.
    contextMenu(record->id)->popup(event->globalPos());
}

void VaultGrid::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // Sent even when nothing is selected, so the receiver has to check selection().
            Q_EMIT deleteRequested();
            event->accept();
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Scrolling only; the grid has no keyboard selection.
            QCoreApplication::sendEvent(m_bar, event);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

// Tooltips are chosen by position rather than from the widget's own toolTip text: the upload
// mark's tip over the mark, otherwise the card's title.
bool VaultGrid::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const auto card = cardAt(help->pos());
    const CaptureHistoryRecord *record = card ? recordAt(*card) : nullptr;
    if (!record) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Back in widget coordinates, to match the help position and the area given to the tip, which
    // hides once the pointer leaves it.
    const QRectF rect = m_layout.cardRect(*card).translated(0, -m_bar->value());
    const UploadStatus state = status ? status(*record) : UploadStatus{};
    VaultGridCard view{*record, false, state.isUploading, state.uploadFailed};
    view.uploadPaused = state.uploadPaused;
    const QString markTip = VaultGridCard::markToolTip(view.mark());
    const QRectF markArea = VaultGridCard::markRect(rect);
    // Uploading and unmarked cards have an empty tip, so the title shows there too.
    if (!markTip.isEmpty() && markArea.contains(help->pos()))
        QToolTip::showText(help->globalPos(), markTip, this, markArea.toAlignedRect());
    else
        QToolTip::showText(help->globalPos(), record->title, this, rect.toAlignedRect());
    return true;
}
