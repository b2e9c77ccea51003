#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/EditorEdits.h"
#include "editor/model/EditorTool.h"
#include "editor/model/RedactionStore.h"
#include "editor/model/ToolStyle.h"
#include "editor/model/ToolStyleStore.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The editable document of one image: its annotations, the selection, the
// current tool with its live style and the per-tool style memory, the zoom,
// the applied and pending crop, the last eyedropper sample and the undo
// history. One per editor window, used on the main thread only.
//
// Geometry is in image points, origin at the image's top-left, y down.
// Undo works by checkpoints: beginChange() records the annotations and the
// crop just before a change. add, delete, duplicate, reorder, applyCrop and
// resetCrop take their checkpoint themselves; updateSelected, updateText,
// fitTextAnnotation and applyStyleToSelection leave it to their caller.
class EditorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoStateChanged)

public:
    struct Snapshot {
        QList<Annotation> annotations;
        std::optional<QRectF> cropRect;
        friend bool operator==(const Snapshot &a, const Snapshot &b);
    };
    using CompositeProvider = std::function<std::optional<QImage>()>;

    static constexpr int kUndoLimit = 100;
    // How far a duplicate lands from its original, right and down.
    static constexpr double kDuplicateOffset = 18.0;

    // `edits` are restored when they hold annotations or a crop and were made
    // on an image of this size (within half a point in each axis).
    EditorModel(QImage image, std::optional<EditorEdits> edits, ToolStyleStore styleStore, QObject *parent = nullptr);
    ~EditorModel() override;

    // The document.
    const QImage &image() const { return m_image; }
    QSizeF imageSize() const { return m_imageSize; }
    QRectF imageRect() const { return QRectF(QPointF(0, 0), m_imageSize); }
    const QList<Annotation> &annotations() const { return m_annotations; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    // The first annotation with the selected id.
    std::optional<Annotation> selected() const;
    bool hasEdits() const { return !m_annotations.isEmpty() || m_cropRect.has_value(); }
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

    // The live style. Each assignment made while a drawing tool is current
    // becomes that tool's remembered style and is saved at once.
    RGBAColor color() const { return m_style.color; }
    double strokeWidth() const { return m_style.strokeWidth; }
    bool filled() const { return m_style.filled; }
    double opacity() const { return m_style.opacity; }
    double cornerRadius() const { return m_style.cornerRadius; }
    double fontSize() const { return m_style.fontSize; }
    bool bold() const { return m_style.bold; }
    double blurStrength() const { return m_style.blurStrength; }
    std::optional<RGBAColor> fill() const { return m_style.fill; }
    std::optional<ShadowStyle> shadow() const { return m_style.shadow; }
    std::optional<QString> fontName() const { return m_style.fontName; }
    std::optional<RGBAColor> textBackground() const { return m_style.textBackground; }
    std::optional<double> textPadding() const { return m_style.textPadding; }
    void setColor(const RGBAColor &v);
    void setColor(const QColor &v) { setColor(RGBAColor::from(v)); }
    void setStrokeWidth(double v);
    void setFilled(bool v);
    void setOpacity(double v);
    void setCornerRadius(double v);
    void setFontSize(double v);
    void setBold(bool v);
    void setBlurStrength(double v);
    void setFill(const std::optional<RGBAColor> &v);
    void setShadow(const std::optional<ShadowStyle> &v);
    void setFontName(const std::optional<QString> &v);
    void setTextBackground(const std::optional<RGBAColor> &v);
    void setTextPadding(const std::optional<double> &v);
    // The thirteen style properties as one value (new annotations take it).
    const ToolStyle &liveStyle() const { return m_style; }
    const ToolStyleStore::Styles &toolStyles() const { return m_toolStyles; }

    // Copies the live style into the selected annotation (text boxes are
    // re-fitted). No checkpoint.
    void applyStyleToSelection();
    // Copies the selected annotation's style into the live style; with a
    // drawing tool current it becomes that tool's remembered style.
    void syncStyleFromSelection();

    // History.
    void beginChange();
    void undo();
    void redo();
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    const QList<Snapshot> &undoStack() const { return m_undoStack; }
    const QList<Snapshot> &redoStack() const { return m_redoStack; }

    // Editing.
    void add(const Annotation &annotation);
    void updateSelected(const std::function<void(Annotation &)> &mutation);
    // The same for the annotation with this id, selected or not. No checkpoint.
    void updateAnnotation(const QUuid &id, const std::function<void(Annotation &)> &mutation);
    // Removes every annotation with this id, clearing the selection when it
    // was one of them. No checkpoint (the caller's).
    void removeAnnotation(const QUuid &id);
    void updateText(const QUuid &id, const QString &text);
    void fitTextAnnotation(const QUuid &id);
    void deleteSelected();
    void duplicateSelected();
    void bringForward();
    void sendBackward();
    // One more than the largest counter number; 1 without counters.
    int64_t nextCounterNumber() const;

    // Eyedropper.
    void setCompositeProvider(CompositeProvider provider) { m_compositeProvider = std::move(provider); }
    void sampleColor(const QPointF &point);
    void copySampledHex() const;
    std::optional<RGBAColor> sampledColor() const { return m_sampledColor; }
    std::optional<QPointF> sampledPoint() const { return m_sampledPoint; }

    // Crop.
    std::optional<QRectF> cropRect() const { return m_cropRect; }
    std::optional<QRectF> pendingCrop() const { return m_pendingCrop; }
    // The canvas moves the pending crop while the crop tool is current.
    void setPendingCrop(const std::optional<QRectF> &rect);
    QRectF normalizedCrop(const QRectF &rect) const;
    bool applyCrop();
    void cancelCrop();
    void resetCrop();

    // Redaction patches: blur and pixelate annotations are drawn from
    // patches rendered in the background after each change of them.
    const RedactionStore::Patches &redactionPatches() const { return m_redactions->patches(); }
    // Renders every missing or stale patch now, so an export hides every
    // redacted area with its current patch.
    void prepareRedactionsForExport();
    // The patches' bookkeeping (tests set its clock and wait for renders).
    RedactionStore &redactions() { return *m_redactions; }

Q_SIGNALS:
    void annotationsChanged();
    void selectionChanged();
    void toolChanged();
    void styleChanged();
    void zoomChanged();
    void cropRectChanged();
    void pendingCropChanged();
    void sampledColorChanged();
    void undoStateChanged();
    void redactionPatchesChanged();

private:
    // Sets the annotations, tells observers and refreshes the redactions.
    void publish(QList<Annotation> annotations);
    void prepareRedactionSourcesIfNeeded();
    void restore(const Snapshot &snapshot);
    // Undo or redo: restores the last snapshot of `from` and keeps the
    // current state on `to`. `verb` names the step in the log.
    void stepHistory(QList<Snapshot> &from, QList<Snapshot> &to, const char *verb);
    Snapshot snapshot() const { return Snapshot{m_annotations, m_cropRect}; }
    void notifyUndoState(bool couldUndo, bool couldRedo);
    void setCropRect(const std::optional<QRectF> &rect);
    void leaveCropTool();
    void clearSample();
    int indexOfSelected() const;
    int indexOfText(const QUuid &id) const;

    void stashStyle(EditorTool tool);
    void applyStyle(EditorTool tool);
    // After an assignment of a style property.
    void styleAssigned();
    void restoreEdits(const EditorEdits &edits);

    QImage m_image;
    QSizeF m_imageSize;
    QList<Annotation> m_annotations;
    std::optional<QUuid> m_selectedID;
    EditorTool m_tool = EditorTool::arrow;
    ToolStyle m_style;
    double m_zoom = 1.0;
    std::optional<QRectF> m_cropRect;
    std::optional<QRectF> m_pendingCrop;
    std::optional<RGBAColor> m_sampledColor;
    std::optional<QPointF> m_sampledPoint;
    QList<Snapshot> m_undoStack;
    QList<Snapshot> m_redoStack;
    CompositeProvider m_compositeProvider;
    std::optional<std::optional<QImage>> m_compositeCache;  // outer: cached at all
    QList<Annotation> m_compositeKey;
    ToolStyleStore m_styleStore;
    ToolStyleStore::Styles m_toolStyles;
    bool m_loadingStyle = false;
    std::unique_ptr<RedactionStore> m_redactions;
};
