#include "vault-window/VaultDetailPane.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultActionButton.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultHoverButton.h"
#include "vault-window/VaultLinkText.h"
#include "vault-window/VaultPaint.h"
#include "vault-window/VaultZoomBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using VaultDetail::Description;

namespace {

void clearLayout(QLayout *layout) {
    // Later, not now: a button being cleared may be the one whose click
    // led here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The empty state's disc with the stacked-layers symbol.
class EmptyDisc : public QWidget {
public:
    explicit EmptyDisc(QWidget *parent) : QWidget(parent) { setFixedSize(68, 68); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaintKit::faded(Brand::accent(), 0.12));
        painter.drawEllipse(QRectF(rect()));
        VaultPaint::symbol(painter, QRectF(rect()), QStringLiteral("square.stack.3d.up"), 28, Brand::accent());
    }
};

// A hairline between the preview and the information below it.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), PaintKit::textColor(palette(), 0.1)); }
};

// A small symbol in the secondary colour that grows under the pointer.
class SymbolButton : public VaultHoverButton {
public:
    SymbolButton(const QString &symbol, qreal side, QWidget *parent) : VaultHoverButton(parent), m_symbol(symbol) {
        m_side = side;
        setHoverScale(1.08);
        setFixedSize(int(side) + 10, int(side) + 8);
    }

protected:
    void paintButton(QPainter &painter, const QRectF &rect) override {
        VaultPaint::symbol(painter, rect, m_symbol, m_side, VaultPaint::secondary(palette(), hovering() ? 1.4 : 1.0));
    }

private:
    QString m_symbol;
    qreal m_side;
};

QColor tintColor(VaultDetail::Tint tint, const QPalette &palette) {
    switch (tint) {
        case VaultDetail::Tint::red:
            return VaultPaint::red();
        case VaultDetail::Tint::green:
            return VaultPaint::green();
        case VaultDetail::Tint::accent:
            return Brand::accentOnSurface(palette);
        case VaultDetail::Tint::secondary:
            break;
    }
    return VaultPaint::secondary(palette, 1.3);
}

}  // namespace

VaultDetailPane::VaultDetailPane(DetailEditor::SaveHandler onSave, PreviewArea::Images images, QWidget *parent)
    : QWidget(parent) {
    m_stack = new QStackedLayout(this);

    m_empty = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new EmptyDisc(m_empty), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Nothing selected"), m_empty);
    title->setFont(PaintKit::pixelFont(15, QFont::Bold));
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto *line =
        new QLabel(QStringLiteral("Your recent screenshots, scroll snips, and recordings will show up here."), m_empty);
    line->setFont(PaintKit::pixelFont(12));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setMaximumWidth(300);
    line->setForegroundRole(QPalette::PlaceholderText);
    // Centred by stretches, not by the column's alignment: an aligned item
    // is given the height its text needs at the column's full width, which
    // cuts off the lines the 300-pixel wrap adds.
    auto *lineRow = new QHBoxLayout;
    lineRow->addStretch(1);
    lineRow->addWidget(line, 2);
    lineRow->addStretch(1);
    emptyColumn->addLayout(lineRow);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_previewHolder = new QWidget(m_content);
    auto *previewBox = new QVBoxLayout(m_previewHolder);
    previewBox->setContentsMargins(18, 18, 18, 18);
    m_preview = new PreviewArea(std::move(images), m_previewHolder);
    m_preview->setMinimumHeight(180);
    previewBox->addWidget(m_preview);
    column->addWidget(m_previewHolder, 1);
    m_zoomBar = new VaultZoomBar(m_previewHolder);
    column->addWidget(new Hairline(m_content));

    auto *info = new QVBoxLayout;
    info->setContentsMargins(20, 16, 20, 16);
    info->setSpacing(12);
    m_editor = new DetailEditor(CaptureHistoryRecord{}, std::move(onSave), m_content);
    info->addWidget(m_editor);
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(7);
    info->addLayout(m_chips);
    m_linkRow = new QWidget(m_content);
    auto *link = new QHBoxLayout(m_linkRow);
    link->setContentsMargins(0, 0, 0, 0);
    link->setSpacing(6);
    auto *linkSymbol = new SymbolButton(QStringLiteral("link"), 10, m_linkRow);
    linkSymbol->setEnabled(false);
    linkSymbol->setCursor(Qt::ArrowCursor);
    link->addWidget(linkSymbol);
    m_linkText = new VaultLinkText(m_linkRow);
    link->addWidget(m_linkText, 1);
    auto *copy = new SymbolButton(QStringLiteral("doc.on.doc"), 10, m_linkRow);
    copy->setToolTip(QStringLiteral("Copy link"));
    m_copyLink = copy;
    link->addWidget(copy);
    info->addWidget(m_linkRow);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    info->addLayout(m_actions);
    m_note = new QLabel(m_content);
    m_note->setObjectName(QStringLiteral("detailNote"));
    m_note->setFont(PaintKit::pixelFont(11, QFont::Normal));
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->hide();
    info->addWidget(m_note);
    column->addLayout(info);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_empty);

    connect(m_zoomBar, &VaultZoomBar::zoomRequested, this, &VaultDetailPane::zoomRequested);
    connect(m_preview, &PreviewArea::shownScaleChanged, m_zoomBar, &VaultZoomBar::setShownScale);
    connect(m_zoomBar, &VaultZoomBar::expandRequested, this, &VaultDetailPane::expandImageRequested);
    connect(m_linkText, &VaultLinkText::activated, this, &VaultDetailPane::openLinkRequested);
    connect(m_copyLink, &QAbstractButton::clicked, this, [this] { Q_EMIT copyLinkRequested(m_linkText->text()); });
}

void VaultDetailPane::setZoom(double zoom) {
    m_zoomBar->setZoom(zoom);
    m_preview->setZoom(zoom);
    placeZoomBar();
}

void VaultDetailPane::show(const CaptureHistoryRecord *record, const Description &description) {
    if (!record) {
        m_shown.reset();
        m_description = {};
        m_preview->clear();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_shown = record->id;
    m_editor->setRecord(*record);
    m_preview->setRecord(*record);
    if (description.chips != m_description.chips || chips().isEmpty()) rebuildChips(description);
    if (!actionButton(QStringLiteral("Delete")) || !sameActions(description.buttons, m_description.buttons)) {
        rebuildActions(description);
    } else if (description.buttons != m_description.buttons) {
        updateActions(description);
    }
    updateLink(description);
    m_note->setText(description.note);
    m_note->setVisible(!description.note.isEmpty());
    m_zoomBar->setVisible(description.zoomBar);
    m_description = description;
    m_stack->setCurrentWidget(m_content);
    placeZoomBar();
}

void VaultDetailPane::rebuildChips(const Description &description) {
    clearLayout(m_chips);
    for (const VaultDetail::Chip &chip : description.chips) {
        auto *badge = new VaultBadge(VaultBadge::metadataChip(chip.symbol, chip.text, tintColor(chip.tint, palette())),
                                     m_content);
        if (!chip.help.isEmpty()) badge->setToolTip(chip.help);
        m_chips->addWidget(badge);
    }
    m_chips->addStretch(1);
}

void VaultDetailPane::rebuildActions(const Description &description) {
    clearLayout(m_actions);
    m_buttons.clear();
    for (const VaultDetail::Button &b : description.buttons) {
        if (b.spaceBefore) m_actions->addStretch(1);
        auto *button = new VaultActionButton(
            b.title, b.symbol, b.destructive ? VaultActionButton::Role::destructive : VaultActionButton::Role::none,
            b.prominent, b.help, m_content);
        button->setLoading(b.loading);
        button->setEnabled(b.enabled);
        connect(button, &QAbstractButton::clicked, this, [this, action = b.action] { Q_EMIT actionRequested(action); });
        m_actions->addWidget(button);
        m_buttons.append(button);
    }
}

bool VaultDetailPane::sameActions(const std::vector<VaultDetail::Button> &a,
                                  const std::vector<VaultDetail::Button> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const VaultDetail::Button &x, const VaultDetail::Button &y) {
                          return x.action == y.action && x.symbol == y.symbol && x.prominent == y.prominent &&
                                 x.destructive == y.destructive && x.spaceBefore == y.spaceBefore;
                      });
}

// The same buttons with new words or states (an upload's percentage on its
// Pause button, a greyed Trim): changed in place, so the button under the
// pointer stays and its tooltip can show; rebuilt, every tick would take it.
void VaultDetailPane::updateActions(const Description &description) {
    for (size_t i = 0; i < description.buttons.size() && i < size_t(m_buttons.size()); ++i) {
        const VaultDetail::Button &b = description.buttons[i];
        VaultActionButton *button = m_buttons[qsizetype(i)];
        if (button->text() != b.title) {
            button->setText(b.title);
            button->setAccessibleName(b.title);
            button->updateGeometry();
        }
        button->setToolTip(b.help.isEmpty() ? b.title : b.help);
        button->setLoading(b.loading);
        button->setEnabled(b.enabled);
    }
}

void VaultDetailPane::updateLink(const Description &description) {
    m_linkRow->setVisible(description.link.has_value());
    if (description.link) m_linkText->setLink(description.link->text, description.link->url);
}

void VaultDetailPane::placeZoomBar() {
    // 30 in from the bottom and right of the area inside the preview's margin.
    m_zoomBar->adjustSize();
    const QRect inner = m_previewHolder->rect().adjusted(18, 18, -18, -18);
    m_zoomBar->move(inner.right() - 30 - m_zoomBar->width() + 1, inner.bottom() - 30 - m_zoomBar->height() + 1);
    m_zoomBar->raise();
}

void VaultDetailPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeZoomBar();
}

VaultActionButton *VaultDetailPane::actionButton(const QString &title) const {
    for (VaultActionButton *button : m_buttons)
        if (button->text() == title) return button;
    return nullptr;
}

QList<VaultBadge *> VaultDetailPane::chips() const {
    QList<VaultBadge *> out;
    for (int i = 0; i < m_chips->count(); ++i)
        if (auto *badge = qobject_cast<VaultBadge *>(m_chips->itemAt(i)->widget())) out.append(badge);
    return out;
}
