#include "vault-window/VaultDetailPane.h"

#include "capture/SymbolIcon.h"
#include "vault-window/VaultActionButton.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultPaint.h"
#include "vault-window/VaultZoomBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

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

QString durationText(int64_t seconds) {
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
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
        painter.setBrush(VaultPaint::withAlpha(Brand::accent(), 0.12));
        painter.drawEllipse(QRectF(rect()));
        VaultPaint::symbol(painter, QRectF(rect()), QStringLiteral("square.stack.3d.up"), 28, Brand::accent());
    }
};

}  // namespace

void VaultPreview::setImage(const std::optional<QImage> &image) {
    m_image = image;
    update();
}

void VaultPreview::setZoom(double zoom) {
    m_zoom = zoom;
    update();
}

void VaultPreview::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    VaultPaint::roundedRect(painter, area, 12, Brand::Surface::raised(palette()), Brand::Surface::hairline(palette()),
                            0.7);
    if (!m_image || m_image->isNull()) {
        VaultPaint::symbol(painter, area, VaultKindStyle::symbol(m_kind), 40,
                           VaultPaint::withAlpha(VaultKindStyle::accent(m_kind), 0.6));
        return;
    }
    const QRectF inner = area.adjusted(12, 12, -12, -12);
    const QSizeF source = m_image->deviceIndependentSize();
    const qreal fit = std::min({inner.width() / source.width(), inner.height() / source.height(), 1.0});
    const QSizeF drawn = source * fit * m_zoom;
    const QRectF target(inner.center().x() - drawn.width() / 2, inner.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter.setClipRect(inner);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *m_image);
}

VaultDetailPane::VaultDetailPane(DetailEditor::SaveHandler onSave, QWidget *parent) : QWidget(parent) {
    m_stack = new QStackedLayout(this);

    m_empty = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new EmptyDisc(m_empty), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Nothing selected"), m_empty);
    title->setFont(VaultPaint::font(15, QFont::Bold));
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto *line =
        new QLabel(QStringLiteral("Your recent screenshots, scroll snips, and recordings will show up here."), m_empty);
    line->setFont(VaultPaint::font(12));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setMaximumWidth(300);
    line->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(line, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(14);
    m_preview = new VaultPreview(m_content);
    m_preview->setMinimumHeight(200);
    column->addWidget(m_preview, 1);
    m_zoomBar = new VaultZoomBar(m_preview);
    m_editor = new DetailEditor(CaptureHistoryRecord{}, std::move(onSave), m_content);
    column->addWidget(m_editor);
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(6);
    column->addLayout(m_chips);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    column->addLayout(m_actions);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_empty);

    connect(m_zoomBar, &VaultZoomBar::zoomRequested, this, &VaultDetailPane::zoomRequested);
}

void VaultDetailPane::setZoom(double zoom) {
    m_zoomBar->setZoom(zoom);
    m_preview->setZoom(zoom);
}

void VaultDetailPane::setPreviewImage(const QUuid &id, const std::optional<QImage> &image) {
    if (m_shown == id) m_preview->setImage(image);
}

void VaultDetailPane::show(const CaptureHistoryRecord *record, const Metadata &metadata) {
    if (!record) {
        m_shown.reset();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    const bool other = m_shown != record->id;
    m_shown = record->id;
    m_editor->setRecord(*record);
    rebuildChips(*record, metadata);
    rebuildActions(*record);
    if (other) {
        m_preview->setImage(std::nullopt);
        m_preview->setRecordKind(record->kind);
        m_zoomBar->setVisible(record->isImage());
        Q_EMIT previewWanted(*record);
    }
    m_zoomBar->adjustSize();
    m_zoomBar->move(12, 12);
    m_stack->setCurrentWidget(m_content);
}

void VaultDetailPane::rebuildChips(const CaptureHistoryRecord &record, const Metadata &metadata) {
    clearLayout(m_chips);
    const QColor plain = VaultPaint::secondary(palette(), 1.3);
    auto chip = [&](const QString &symbol, const QString &text, const QColor &tint) {
        m_chips->addWidget(new VaultBadge(VaultBadge::metadataChip(symbol, text, tint), m_content));
    };
    if (record.isImage())
        chip(QStringLiteral("aspectratio"), QStringLiteral("%1 × %2").arg(record.width).arg(record.height), plain);
    if (record.resolution) chip(QStringLiteral("aspectratio"), *record.resolution, plain);
    if (record.fps) chip(QStringLiteral("clock"), QStringLiteral("%1 fps").arg(*record.fps), plain);
    if (record.duration) chip(QStringLiteral("clock"), durationText(*record.duration), plain);
    if (metadata.fileSize) chip(QStringLiteral("internaldrive"), *metadata.fileSize, plain);
    chip(QStringLiteral("calendar"), metadata.dateText, plain);
    if (record.remoteURL)
        chip(QStringLiteral("checkmark.icloud.fill"), QStringLiteral("Uploaded"), VaultPaint::green());
    m_chips->addStretch(1);
}

void VaultDetailPane::rebuildActions(const CaptureHistoryRecord &record) {
    clearLayout(m_actions);
    auto add = [&](const QString &title, const QString &symbol, auto signal, VaultActionButton::Role role,
                   bool prominent, const QString &help) {
        auto *button = new VaultActionButton(title, symbol, role, prominent, help, m_content);
        connect(button, &QAbstractButton::clicked, this, signal);
        m_actions->addWidget(button);
    };
    using Role = VaultActionButton::Role;
    if (record.isImage())
        add(QStringLiteral("Annotate"), QStringLiteral("pencil.tip.crop.circle"), &VaultDetailPane::annotateRequested,
            Role::none, true, {});
    add(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), &VaultDetailPane::copyRequested, Role::none, false, {});
    if (!(record.ocrText && record.ocrText->isEmpty()))
        add(QStringLiteral("Copy Text"), QStringLiteral("text.viewfinder"), &VaultDetailPane::copyTextRequested,
            Role::none, false, {});
    add(QStringLiteral("Show in Folder"), QStringLiteral("folder"), &VaultDetailPane::showInFolderRequested, Role::none,
        false, {});
    m_actions->addStretch(1);
    add(QStringLiteral("Delete"), QStringLiteral("trash"), &VaultDetailPane::deleteRequested, Role::destructive, false,
        QStringLiteral("Move capture to Trash"));
}

VaultActionButton *VaultDetailPane::actionButton(const QString &title) const {
    for (auto *button : m_content->findChildren<VaultActionButton *>())
        if (button->text() == title) return button;
    return nullptr;
}
