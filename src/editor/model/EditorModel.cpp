#include "editor/model/EditorModel.h"

#include "support/AppLog.h"
#include "editor/model/CropGeometry.h"
#include "editor/model/ExactCompare.h"
#include "editor/model/OpaqueImage.h"
#include "editor/model/TextBoxFitter.h"

#include <cmath>

bool operator==(const EditorModel::Snapshot &a, const EditorModel::Snapshot &b) {
    return a.annotations == b.annotations && ExactCompare::equal(a.cropRect, b.cropRect);
}

EditorModel::EditorModel(QImage image, std::optional<EditorEdits> edits, ToolStyleStore styleStore, QObject *parent)
    : QObject(parent),
      m_image(OpaqueImage::withOpaquePadding(std::move(image))),
      m_imageSize(m_image.isNull() ? QSizeF(0, 0) : m_image.deviceIndependentSize()),
      m_styleStore(styleStore),
      m_toolStyles(m_styleStore.load()),
      m_redactions(std::make_unique<RedactionStore>()) {
    connect(m_redactions.get(), &RedactionStore::patchesChanged, this, [this] {
        // The sampling composite shows the patches; one made with a
        // placeholder must not outlive it.
        m_compositeCache.reset();
        Q_EMIT redactionPatchesChanged();
    });
    const QString pixels = m_image.isNull()
                               ? QStringLiteral("?")
                               : QString::number(m_image.width()) + QChar(0x00D7) + QString::number(m_image.height());
    logg(LogArea::editor, "open editor \u2014 image " + logDescription(m_imageSize) + "pt / " + pixels + "px");

    applyStyle(m_tool);
    if (edits && (!edits->annotations.isEmpty() || edits->cropRect)) restoreEdits(*edits);
    prepareRedactionSourcesIfNeeded();
}

EditorModel::~EditorModel() = default;

void EditorModel::restoreEdits(const EditorEdits &edits) {
    const bool fits = std::fabs(m_imageSize.width() - edits.imageSize.width()) < 0.5 &&
                      std::fabs(m_imageSize.height() - edits.imageSize.height()) < 0.5;
    if (!fits) {
        logg(LogArea::editor, "discarding edits authored at " + logDescription(edits.imageSize) +
                                  "pt \u2014 image is " + logDescription(m_imageSize) + "pt");
        return;
    }
    QList<Annotation> restored = edits.annotations;
    // Ids key the selection and the redaction patches; a repeated id would
    // leave one of two blurs without a patch.
    makeAnnotationIdsUnique(restored);
    for (Annotation &a : restored) {
        if (a.kind == AnnotationKind::text) TextBoxFitter::fitTextGeometry(a, m_imageSize.width());
    }
    publish(std::move(restored));

    std::optional<QRectF> crop = edits.cropRect;
    if (crop) {
        // A crop from a file is used as stored when it is a real rectangle
        // inside the crop bounds; anything else (negative or tiny extent, far
        // outside the image) is normalised so the export never pads without
        // bound.
        const QRectF b = CropGeometry::bounds(m_imageSize);
        const QRectF c = *crop;
        const bool sane = c.width() >= 1 && c.height() >= 1 && c.left() >= b.left() && c.top() >= b.top() &&
                          c.right() <= b.right() && c.bottom() <= b.bottom();
        if (!sane) crop = CropGeometry::appliedCrop(c, m_imageSize);
    }
    setCropRect(crop);
    logg(LogArea::editor, "restored " + QString::number(m_annotations.size()) + " annotations, crop " +
                              (m_cropRect ? logDescription(*m_cropRect) : QStringLiteral("none")));
}

void EditorModel::setSelectedID(std::optional<QUuid> id) {
    if (m_selectedID == id) return;
    m_selectedID = id;
    Q_EMIT selectionChanged();
}

std::optional<Annotation> EditorModel::selected() const {
    const int i = indexOfSelected();
    if (i < 0) return std::nullopt;
    return m_annotations[i];
}

int EditorModel::indexOfSelected() const {
    if (!m_selectedID) return -1;
    for (qsizetype i = 0; i < m_annotations.size(); ++i) {
        if (m_annotations[i].id == *m_selectedID) return static_cast<int>(i);
    }
    return -1;
}

QRectF EditorModel::visibleRect() const {
    if (m_tool == EditorTool::crop) return CropGeometry::bounds(m_imageSize);
    return m_cropRect.value_or(imageRect());
}

EditorEdits EditorModel::edits() const {
    return EditorEdits{m_annotations, m_cropRect, m_imageSize};
}

void EditorModel::setZoom(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0 || zoom == m_zoom) return;
    m_zoom = zoom;
    Q_EMIT zoomChanged();
}

void EditorModel::setTool(EditorTool tool) {
    const EditorTool old = m_tool;
    if (tool == old) return;
    m_tool = tool;
    logg(LogArea::editor, "tool " + EditorTools::id(old) + " \u2192 " + EditorTools::id(tool));
    stashStyle(old);
    applyStyle(tool);
    if (tool != EditorTool::select) setSelectedID(std::nullopt);
    if (tool == EditorTool::crop) {
        setPendingCrop(m_cropRect.value_or(imageRect()));
    } else if (old == EditorTool::crop) {
        setPendingCrop(std::nullopt);
    }
    Q_EMIT toolChanged();
}

void EditorModel::stashStyle(EditorTool tool) {
    if (!EditorTools::isDrawing(tool)) return;
    auto it = m_toolStyles.find(tool);
    if (it != m_toolStyles.end() && it->second == m_style) return;
    m_toolStyles[tool] = m_style;
    m_styleStore.save(m_toolStyles);
}

void EditorModel::applyStyle(EditorTool tool) {
    if (!EditorTools::isDrawing(tool)) return;
    auto it = m_toolStyles.find(tool);
    if (it == m_toolStyles.end()) return;
    m_loadingStyle = true;
    m_style = it->second;
    m_loadingStyle = false;
    Q_EMIT styleChanged();
}

void EditorModel::styleAssigned() {
    Q_EMIT styleChanged();
    if (!m_loadingStyle) stashStyle(m_tool);
}

void EditorModel::setColor(const RGBAColor &v) {
    m_style.color = v;
    styleAssigned();
}
void EditorModel::setStrokeWidth(double v) {
    m_style.strokeWidth = v;
    styleAssigned();
}
void EditorModel::setFilled(bool v) {
    m_style.filled = v;
    styleAssigned();
}
void EditorModel::setOpacity(double v) {
    m_style.opacity = v;
    styleAssigned();
}
void EditorModel::setCornerRadius(double v) {
    m_style.cornerRadius = v;
    styleAssigned();
}
void EditorModel::setFontSize(double v) {
    m_style.fontSize = v;
    styleAssigned();
}
void EditorModel::setBold(bool v) {
    m_style.bold = v;
    styleAssigned();
}
void EditorModel::setBlurStrength(double v) {
    m_style.blurStrength = v;
    styleAssigned();
}
void EditorModel::setFill(const std::optional<RGBAColor> &v) {
    m_style.fill = v;
    styleAssigned();
}
void EditorModel::setShadow(const std::optional<ShadowStyle> &v) {
    m_style.shadow = v;
    styleAssigned();
}
void EditorModel::setFontName(const std::optional<QString> &v) {
    m_style.fontName = v;
    styleAssigned();
}
void EditorModel::setTextBackground(const std::optional<RGBAColor> &v) {
    m_style.textBackground = v;
    styleAssigned();
}
void EditorModel::setTextPadding(const std::optional<double> &v) {
    m_style.textPadding = v;
    styleAssigned();
}

void EditorModel::syncStyleFromSelection() {
    const auto sel = selected();
    if (!sel) return;
    // All thirteen at once: the end state equals assigning them one by one,
    // without saving the style memory up to thirteen times.
    m_style = sel->style();
    styleAssigned();
}

void EditorModel::applyStyleToSelection() {
    const int i = indexOfSelected();
    if (i < 0) return;
    QList<Annotation> next = m_annotations;
    Annotation &a = next[i];
    a.setStyle(m_style);
    if (a.kind == AnnotationKind::text) TextBoxFitter::fitTextGeometry(a, m_imageSize.width());
    publish(std::move(next));
}

void EditorModel::publish(QList<Annotation> annotations) {
    m_annotations = std::move(annotations);
    Q_EMIT annotationsChanged();
    prepareRedactionSourcesIfNeeded();
}

void EditorModel::prepareRedactionSourcesIfNeeded() {
    m_redactions->refresh(m_annotations, m_image, m_imageSize);
}

void EditorModel::prepareRedactionsForExport() {
    m_redactions->prepareForExport(m_annotations, m_image, m_imageSize);
}
