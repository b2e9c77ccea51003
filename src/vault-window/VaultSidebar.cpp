/*
 * Lays out the search block, the progress line and a stack that shows the list, the grid or the
 * notice for an empty result. Two flags decide the stack's page: showEmpty() sets m_showsEmpty and
 * setGridMode() sets m_gridMode, and each reads the other's flag, so they can be called in either
 * order. The sidebar does no filtering itself: typed text goes out as searchTextChanged(), and
 * whoever handles it reports back through showEmpty(). The list likewise only signals the Delete
 * key and changes to its visible rows.
 */
#include "vault-window/VaultSidebar.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultGrid.h"
#include "vault-window/VaultHoverButton.h"
#include "vault-window/VaultPaint.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The search block's frame: sunken fill, outline in the accent while focused.
class SearchBlock : public QWidget {
public:
    // Set after construction, since the field is a child of this block; painting treats null as
    // not focused.
    QLineEdit *field = nullptr;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const bool focused = field && field->hasFocus();
        const QPalette &pal = palette();
        VaultPaint::roundedRect(painter, QRectF(rect()), 8, Brand::Surface::sunken(pal),
                                focused ? PaintKit::faded(Brand::accent(), 0.45) : Brand::Surface::hairline(pal),
                                focused ? 1.0 : 0.7);
        // Painted rather than laid out: it takes x 10 to 22, and the search row's left margin has
        // to keep that space free.
        VaultPaint::symbol(painter, QRectF(10, 0, 12, height()), QStringLiteral("magnifyingglass"), 12,
                           focused ? Brand::accent() : VaultPaint::secondary(pal));
    }
};

class ClearSearchButton : public VaultHoverButton {
public:
    explicit ClearSearchButton(QWidget *parent) : VaultHoverButton(parent) {
        setToolTip(QStringLiteral("Clear search"));
        setAccessibleName(QStringLiteral("Clear search"));
        setHoverScale(1.08);
        // The symbol of 13 grows to about 14 at the hover scale, which still fits in 18.
        setFixedSize(18, 18);
    }

protected:
    void paintButton(QPainter &painter, const QRectF &rect) override {
        VaultPaint::symbol(painter, rect, QStringLiteral("xmark.circle.fill"), 13, VaultPaint::secondary(palette()));
    }
};

}  // namespace

VaultListView::VaultListView(QWidget *parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The scroll bar then counts pixels, so a saved value brings back the same place even in the
    // middle of a row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The rows are painted on the viewport, a widget of its own, so hover and background are set
    // there as well as on the view.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setAccessibleName(QStringLiteral("Captures"));
}

void VaultListView::keyPressEvent(QKeyEvent *event) {
    // Backspace counts as Delete. The signal names no row, so the receiver acts on its own
    // selection, and accepting the event keeps it from reaching the parent widgets.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        Q_EMIT deleteRequested();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void VaultListView::resizeEvent(QResizeEvent *event) {
    // The base class goes first, so that whoever answers the signal by asking for the visible rows
    // sees the new geometry.
    QListView::resizeEvent(event);
    Q_EMIT visibleRowsChanged();
}

void VaultListView::scrollContentsBy(int dx, int dy) {
    // As with resizing, the contents move before the signal goes out.
    QListView::scrollContentsBy(dx, dy);
    Q_EMIT visibleRowsChanged();
}

VaultSidebar::VaultSidebar(QWidget *parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *block = new SearchBlock(this);
    m_searchBlock = block;
    block->setFixedHeight(kSearchHeight);
    auto *searchRow = new QHBoxLayout(block);
    // The left margin of 29 is the magnifier's offset of 10, its width of 12 and a gap of 7; it
    // must change along with the position painted in SearchBlock.
    searchRow->setContentsMargins(10 + 12 + 7, 0, 10, 0);
    searchRow->setSpacing(7);
    m_search = new QLineEdit(block);
    block->field = m_search;
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search captures"));
    m_search->setFont(PaintKit::pixelFont(12.5));
    m_search->setAccessibleName(QStringLiteral("Search captures"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The focus belongs to the field but the outline to the block around it, so eventFilter()
    // watches the field to know when to repaint the block.
    m_search->installEventFilter(this);
    m_clearSearch = new ClearSearchButton(block);
    m_hint = new VaultBadge(VaultBadge::keyHint(QStringLiteral("Ctrl+F")), block);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clearSearch);
    searchRow->addWidget(m_hint);
    auto *blockHolder = new QVBoxLayout;
    blockHolder->setContentsMargins(kSearchMargin, kSearchMargin, kSearchMargin, kSearchMargin);
    blockHolder->addWidget(block);
    column->addLayout(blockHolder);

    m_progress = new QLabel(this);
    m_progress->setFont(PaintKit::pixelFont(11, QFont::Medium));
    m_progress->setContentsMargins(14, 0, 14, 8);
    m_progress->setWordWrap(true);
    m_progress->hide();
    column->addWidget(m_progress);

    m_stack = new QStackedLayout;
    m_list = new VaultListView(this);
    // The first page added becomes the current one, so the list shows until showEmpty() or
    // setGridMode() picks another.
    m_stack->addWidget(m_list);
    m_grid = new VaultGrid(this);
    m_stack->addWidget(m_grid);
    m_empty = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(26, 26, 26, 26);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setFont(PaintKit::pixelFont(13, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyLine = new QLabel(m_empty);
    m_emptyLine->setFont(PaintKit::pixelFont(11));
    m_emptyLine->setAlignment(Qt::AlignCenter);
    m_emptyLine->setWordWrap(true);
    m_emptyLine->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(m_emptySymbol);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyLine);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);
    // The stretch gives the stack all the height that the search block and the progress line
    // leave.
    column->addLayout(m_stack, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateSearchAccessories();
        Q_EMIT searchTextChanged(text);
    });
    // Clearing goes through the field, so textChanged fires and the accessories and the search
    // follow as they do for typing.
    connect(m_clearSearch, &QAbstractButton::clicked, m_search, &QLineEdit::clear);
    // No textChanged has fired yet, so the first state is set by hand.
    updateSearchAccessories();
}

QAbstractButton *VaultSidebar::clearSearchButton() const {
    return m_clearSearch;
}

void VaultSidebar::updateSearchAccessories() {
    // The text is not trimmed: a single space already swaps the key hint for the clear button.
    const bool empty = m_search->text().isEmpty();
    m_clearSearch->setVisible(!empty);
    m_hint->setVisible(empty);
}

bool VaultSidebar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_searchBlock->update();
    // The event is only observed; passing on the base result lets the field handle its focus
    // change as usual.
    return QWidget::eventFilter(watched, event);
}

// A search takes precedence over the kind: one that finds nothing among the videos says "No
// matches", while the video filter alone says "No recordings yet". The texts are left untouched
// when `empty` is false, as their page is then hidden.
void VaultSidebar::showEmpty(bool empty, bool searching, std::optional<CaptureHistoryKind> kind) {
    if (empty) {
        const QString symbol = searching ? QStringLiteral("magnifyingglass") : QStringLiteral("tray");
        m_emptySymbol->setPixmap(
            SymbolIcon::pixmap(symbol, 26, VaultPaint::secondary(palette(), 0.7), devicePixelRatioF()));
        QString title = QStringLiteral("No captures yet");
        QString line = QStringLiteral("New snips and recordings appear here.");
        if (searching) {
            title = QStringLiteral("No matches");
            line = QStringLiteral("Try a different search or filter.");
        } else if (kind) {
            // A kind with no case here would keep the general title and still get the line about
            // choosing All.
            switch (*kind) {
                case CaptureHistoryKind::screenshot:
                    title = QStringLiteral("No images yet");
                    break;
                case CaptureHistoryKind::scrollSnip:
                    title = QStringLiteral("No Scroll Snips yet");
                    break;
                case CaptureHistoryKind::video:
                    title = QStringLiteral("No recordings yet");
                    break;
            }
            line = QStringLiteral("Choose All to see every capture.");
        }
        m_emptyTitle->setText(title);
        m_emptyLine->setText(line);
    }
    // Kept for setGridMode(), which must not bring up a records page over the notice.
    m_showsEmpty = empty;
    // The casts are needed because the two views are unrelated pointer types and the conditional
    // needs a common one.
    QWidget *records = m_gridMode ? static_cast<QWidget *>(m_grid) : static_cast<QWidget *>(m_list);
    m_stack->setCurrentWidget(empty ? m_empty : records);
}

void VaultSidebar::setGridMode(bool grid) {
    if (m_gridMode == grid) return;
    // Read before the switch, because hiding a page takes its focus away. The focus moves to the
    // new view only if the old one had it, so switching while typing leaves the cursor in the
    // search field.
    const bool focused = m_stack->currentWidget() && m_stack->currentWidget()->hasFocus();
    m_gridMode = grid;
    // While the notice is up only the mode is stored; the next showEmpty(false, …) picks the page
    // from it.
    if (!m_showsEmpty) {
        QWidget *records = grid ? static_cast<QWidget *>(m_grid) : static_cast<QWidget *>(m_list);
        m_stack->setCurrentWidget(records);
        if (focused) records->setFocus();
    }
}

void VaultSidebar::setProgressText(const QString &text) {
    m_progress->setText(text);
    // A hidden label takes no room in the column, so an empty text closes the gap above the
    // captures.
    m_progress->setVisible(!text.isEmpty());
}
