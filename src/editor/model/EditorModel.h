#pragma once

#include "editor/model/AnnotationList.h"
#include "editor/model/CropState.h"
#include "editor/model/EditHistory.h"
#include "editor/model/EditorEdits.h"
#include "editor/model/EditorTool.h"
#include "editor/model/Eyedropper.h"
#include "editor/model/LiveStyle.h"
#include "editor/model/RedactionStore.h"
#include "editor/model/ToolStyleStore.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

// The editable document of one image. It owns the parts that hold its state
// (the annotations and selection, the edit history, the live and remembered
// tool styles, the crop, the eyedropper's sample and the redaction patches),
// holds the current tool and the zoom, and ties the parts together where one
// change reaches several of them: switching tools, applying a crop, undoing.
// One per editor window, used on the main thread only.
//
// Geometry is in image points, origin at the image's top-left, y down.
class EditorModel : public QObject {
    Q_OBJECT

public:
    using Snapshot = EditHistory::Snapshot;

    // `edits` are restored when they hold annotations or a crop and were made
    // on an image of this size (within half a point in each axis).
    EditorModel(QImage image, std::optional<EditorEdits> edits, ToolStyleStore styleStore, QObject *parent = nullptr);
    ~EditorModel() override;

    // The parts.
    AnnotationList &annotationList() { return *m_list; }
    const AnnotationList &annotationList() const { return *m_list; }
    EditHistory &history() { return *m_history; }
    const EditHistory &history() const { return *m_history; }
    LiveStyle &style() { return *m_style; }
    const LiveStyle &style() const { return *m_style; }
    CropState &crop() { return *m_crop; }
    const CropState &crop() const { return *m_crop; }
    Eyedropper &eyedropper() { return *m_eyedropper; }
    const Eyedropper &eyedropper() const { return *m_eyedropper; }
    // The patches blur and pixelate annotations are drawn from, rendered in
    // the background after each change of them.
    RedactionStore &redactions() { return *m_redactions; }
    const RedactionStore &redactions() const { return *m_redactions; }

    // The document.
    const QImage &image() const { return m_image; }
    QSizeF imageSize() const { return m_imageSize; }
    QRectF imageRect() const { return QRectF(QPointF(0, 0), m_imageSize); }
    const QList<Annotation> &annotations() const { return m_list->items(); }
    std::optional<QUuid> selectedID() const { return m_list->selectedID(); }
    std::optional<Annotation> selected() const { return m_list->selected(); }
    bool hasEdits() const { return !annotations().isEmpty() || m_crop->cropRect().has_value(); }
    // What the canvas shows: the crop bounds with the crop tool, else the
    // applied crop or the whole image.
    QRectF visibleRect() const;
    // The annotations, crop and image size as saved edits.
    EditorEdits edits() const;

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);  // non-finite or non-positive values are ignored

    // The tool. Assigning stores the old tool's style, loads the new one's,
    // clears the selection unless the new tool is select, and starts or ends
    // the pending crop.
    EditorTool tool() const { return m_tool; }
    void setTool(EditorTool tool);

    // Copies the live style into the selected annotation. No checkpoint.
    void applyStyleToSelection();
    // Copies the selected annotation's style into the live style; with a
    // drawing tool current it becomes that tool's remembered style.
    void syncStyleFromSelection();

    // The crop tool's end: applying the pending crop (an undo step) or
    // keeping the applied one, either way back to the select tool; resetting
    // drops the applied crop and pends the whole image.
    bool applyCrop();
    void cancelCrop();
    void resetCrop();

    // Renders every missing or stale redaction patch now, so an export hides
    // every redacted area with its current patch.
    void prepareRedactionsForExport();

Q_SIGNALS:
    void toolChanged();
    void zoomChanged();

private:
    void restoreEdits(const EditorEdits &edits);
    void restore(const Snapshot &snapshot);
    void leaveCropTool();

    QImage m_image;
    QSizeF m_imageSize;
    EditorTool m_tool = EditorTool::arrow;
    double m_zoom = 1.0;
    std::unique_ptr<AnnotationList> m_list;
    std::unique_ptr<CropState> m_crop;
    std::unique_ptr<EditHistory> m_history;
    std::unique_ptr<LiveStyle> m_style;
    std::unique_ptr<Eyedropper> m_eyedropper;
    std::unique_ptr<RedactionStore> m_redactions;
};
