/*
 * Builds the vault window's widget tree and connects it to a capture history. build() makes the
 * toolbar, sidebar and detail pane around the handlers it is given; buildFor() derives those
 * handlers from the history, calls build() and then adds the record views on top of the finished
 * sidebar. The handlers hold the history by reference, so it must outlive the widgets that call
 * them.
 */
#include "vault-window/VaultWindowLayout.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "ui/PaintKit.h"
#include "ui/VisualEffectView.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultPaint.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultToolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace VaultWindowLayout {

namespace {

// A hairline between the window's parts.
class Divider : public QWidget {
public:
    Divider(Qt::Orientation orientation, QWidget *parent) : QWidget(parent) {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), PaintKit::textColor(palette(), 0.12 * 0.5 * 2));
    }
};

}  // namespace

QWidget *placeholder() {
    // Created without a parent, so the caller has to give it one or delete it.
    return new VisualEffectView(VisualEffectMaterial::sidebar, VisualEffectBlending::behindWindow);
}

Parts build(QWidget &window, DetailEditor::SaveHandler onSave, PreviewArea::Images images) {
    // A widget takes only one layout, so `window` must not have one when this runs.
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new VisualEffectView(VisualEffectMaterial::sidebar, VisualEffectBlending::behindWindow, &window);
    outer->addWidget(background);

    Parts parts;
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    parts.toolbar = new VaultToolbar(background);
    column->addWidget(parts.toolbar);
    column->addWidget(new Divider(Qt::Horizontal, background));
    // Starts without a parent; addLayout() below hands it to the column.
    auto *content = new QHBoxLayout;
    content->setSpacing(0);
    parts.sidebar = new VaultSidebar(background);
    content->addWidget(parts.sidebar);
    content->addWidget(new Divider(Qt::Vertical, background));
    parts.detail = new VaultDetailPane(std::move(onSave), std::move(images), background);
    // The stretch of 1 gives spare width to the detail pane, as the one on the content row gives
    // it spare height.
    content->addWidget(parts.detail, 1);
    column->addLayout(content, 1);
    return parts;
}

Parts buildFor(QWidget &window, CaptureHistoryManager &history,
               std::function<RecordRowDelegate::Status(const CaptureHistoryRecord &)> status) {
    PreviewArea::Images images;
    images.cached = [&history](const QUuid &id, int size) { return history.thumbnails().cached(id, size); };
    images.request = [&history](const CaptureHistoryRecord &record, int size, PreviewArea::Completion completion) {
        history.thumbnailAsync(record, size, std::move(completion));
    };
    // The detail pane is made by build(); its save handler finds it here.
    auto detail = std::make_shared<VaultDetailPane *>(nullptr);
    Parts parts = build(
        window,
        [&history, detail](const QString &title, const std::optional<QString> &caption) {
            // The pane is looked up when a save happens, not when the handler is made. The pointer
            // is null until build() has returned, so no save may arrive before then. With no
            // record shown, the edit is dropped.
            if (const auto id = (*detail)->shownID()) history.updateDetails(*id, title, caption);
        },
        std::move(images));
    *detail = parts.detail;

    VaultRecordViews::Marks marks;
    marks.cachedThumbnail = [&history](const QUuid &id, int size) { return history.thumbnails().cached(id, size); };
    marks.status = std::move(status);
    // Comes last because the views need the sidebar that build() made.
    parts.views = new VaultRecordViews(*parts.sidebar, history.records(), std::move(marks), &window);
    return parts;
}

}  // namespace VaultWindowLayout
