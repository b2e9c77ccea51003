/*
 * Decides which groups of controls the style bar and the inspector show, and turns stored style
 * numbers into slider positions, labels and menu options. activeKind() comes first: it settles
 * which annotation kind is being edited, and the predicates and section lists build on that kind.
 * SliderRange converts between property values and whole positions, while the shown functions
 * apply the editor's limits before a number is displayed. Nothing here writes to the model, and
 * the option lists are built on first use and returned by reference.
 */
#include "editor/inspector/StyleRules.h"

#include "editor/model/CanvasGeometry.h"
#include "editor/model/EditorModel.h"
#include "editor/model/RedactionPatch.h"
#include "editor/model/StyleLimits.h"
#include "support/Numeric.h"

#include <algorithm>
#include <cmath>

namespace StyleRules {

std::optional<AnnotationKind> activeKind(EditorTool tool, std::optional<AnnotationKind> selectedKind) {
    // The selection wins over the tool: with the pen active and a rectangle selected, the result
    // is rectangle.
    if (selectedKind) return selectedKind;
    return EditorTools::kind(tool);
}

// Looks up the selected id among the annotations. An id that matches none leaves selectedKind
// empty, so the tool decides, just as it does without a selection.
std::optional<AnnotationKind> activeKind(const EditorModel &model) {
    std::optional<AnnotationKind> selectedKind;
    if (const auto id = model.selectedID()) {
        for (const Annotation &a : model.annotations()) {
            if (a.id == *id) {
                selectedKind = a.kind;
                break;
            }
        }
    }
    return activeKind(model.tool(), selectedKind);
}

bool showsColor(std::optional<AnnotationKind> kind) {
    // Names the kinds without colour, so a kind added to the enum gets colour controls unless it
    // is listed here too.
    return kind && *kind != AnnotationKind::spotlight && *kind != AnnotationKind::blur &&
           *kind != AnnotationKind::pixelate;
}

bool showsFill(std::optional<AnnotationKind> kind) {
    // An empty optional equals no kind, so this is false without a separate check.
    return kind == AnnotationKind::rectangle || kind == AnnotationKind::ellipse;
}

bool showsText(std::optional<AnnotationKind> kind) {
    return kind == AnnotationKind::text || kind == AnnotationKind::counter;
}

bool isStrokeKind(std::optional<AnnotationKind> kind) {
    if (!kind) return false;
    switch (*kind) {
        case AnnotationKind::arrow:
        case AnnotationKind::line:
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::pen:
        case AnnotationKind::highlighter:
            return true;
        // The opposite default to showsColor(): a new kind has no stroke controls until it is
        // listed above.
        default:
            return false;
    }
}

// Most tests stand alone, so groups add up. A selected rectangle under the select tool gives
// color, divider, stroke, fill, corner and selectionActions; under the crop tool the same list
// starts with crop.
QList<BarSection> barSections(EditorTool tool, std::optional<AnnotationKind> kind, bool hasSelection) {
    QList<BarSection> out;
    if (tool == EditorTool::crop) out << BarSection::crop;
    if (tool == EditorTool::hand) out << BarSection::handHint;
    if (tool == EditorTool::eyedropper) out << BarSection::eyedropper;
    const bool color = showsColor(kind);
    if (color) out << BarSection::color;
    // The divider needs something to separate: it is added only when the kind also has stroke,
    // fill or text controls after the colour.
    if (color && (isStrokeKind(kind) || showsFill(kind) || showsText(kind))) out << BarSection::divider;
    if (isStrokeKind(kind)) out << BarSection::stroke;
    if (showsFill(kind)) out << BarSection::fill;
    if (kind == AnnotationKind::rectangle || kind == AnnotationKind::spotlight) out << BarSection::corner;
    if (showsText(kind)) out << BarSection::text;
    if (kind == AnnotationKind::spotlight) out << BarSection::spotlight;
    if (kind && AnnotationKinds::isRedaction(*kind)) out << BarSection::redaction;
    if (hasSelection) out << BarSection::selectionActions;
    return out;
}

// A filled rectangle gives color, weight, fill, background, shadow, quickActions; a counter just
// color, shadow, quickActions. `filled` has no effect on kinds without a Fill section.
QList<PanelSection> panelSections(AnnotationKind kind, bool filled) {
    if (AnnotationKinds::isRedaction(kind)) return {PanelSection::redaction};
    QList<PanelSection> out{PanelSection::color};
    if (kind != AnnotationKind::text && kind != AnnotationKind::counter) out << PanelSection::weight;
    if (kind == AnnotationKind::text) {
        out << PanelSection::type << PanelSection::padding << PanelSection::textBackground;
    } else if (kind == AnnotationKind::rectangle || kind == AnnotationKind::ellipse ||
               kind == AnnotationKind::spotlight) {
        out << PanelSection::fill;
        if (filled) out << PanelSection::background;
    }
    out << PanelSection::shadow << PanelSection::quickActions;
    return out;
}

QString colorSectionTitle(AnnotationKind kind) {
    return kind == AnnotationKind::text ? QStringLiteral("Text") : QStringLiteral("Stroke");
}

int SliderRange::steps() const {
    // Rounded, not cut, because the division can land just below a whole number. The dim slider's
    // (0.9 - 0.25) / 0.05 should be 13, and cutting 12.999… would lose its last step.
    return static_cast<int>(std::lround((max - min) / step));
}

int SliderRange::position(double v) const {
    // Tested first because std::clamp lets NaN through and lround() has no usable result for it.
    // For finite values, 0.4 on the dim slider gives (0.4 - 0.25) / 0.05, position 3.
    if (!std::isfinite(v)) return 0;
    const double clamped = std::clamp(v, min, max);
    return std::clamp(static_cast<int>(std::lround((clamped - min) / step)), 0, steps());
}

// Undoes position() only for values that lie on a step. A width of 7.4 on the stroke slider goes
// to position 6 and comes back as 7.
double SliderRange::value(int position) const {
    const int p = std::clamp(position, 0, steps());
    // Whole hundredths, so 0.25 + 3 × 0.05 is written as 0.4, not 0.39999….
    return std::round((min + p * step) * 100.0) / 100.0;
}

QString integerText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("\u2013");
    return QString::number(truncToIntClamped(value));
}

double shownStrokeWidth(double v) {
    return StyleLimits::strokeWidth(v);
}
double shownFontSize(double v) {
    return StyleLimits::fontSize(v);
}
double shownCornerRadius(double v) {
    return StyleLimits::cornerRadius(v);
}
double shownOpacity(double v) {
    return StyleLimits::opacity(v);
}
double shownBlurStrength(double v) {
    return RedactionPatches::clampedStrength(v);
}
double shownTextPadding(double v) {
    return StyleLimits::textPadding(v);
}

ShadowStyle shownShadow(const ShadowStyle &shadow) {
    ShadowStyle s = shadow;
    s.opacity = clampFinite(shadow.opacity, 0.0, 1.0, 1.0);
    // Offset and blur are worked out from the argument, not from the partly changed copy. What is
    // not set here, such as the colour, passes through as stored.
    const QPointF offset = CanvasGeometry::shadowOffset(shadow);
    s.x = offset.x();
    s.y = offset.y();
    s.blur = CanvasGeometry::shadowBlur(shadow);
    return s;
}

QString percentText(double fraction) {
    // 0.29 * 100 is 28.999… in binary floating point, hence the 28. A fraction that is not finite
    // reads "–%".
    return integerText(fraction * 100.0) + QLatin1Char('%');
}

bool barSwatchMatches(const RGBAColor &current, const QColor &swatch) {
    const RGBAColor s = RGBAColor::from(swatch);
    // On channels from 0 to 1, the tolerance covers five steps of 255 (5 / 255 = 0.0196) but not
    // six (0.0235).
    return std::fabs(current.r - s.r) < 0.02 && std::fabs(current.g - s.g) < 0.02 && std::fabs(current.b - s.b) < 0.02;
}

bool sameHex(const RGBAColor &a, const QColor &b) {
    // Comparing the text makes two colours equal when they differ by less than the hex digits can
    // express.
    return a.hex() == RGBAColor::from(b).hex();
}

QString hexDigits(const RGBAColor &color) {
    return color.hex().mid(1);
}

double weightCapsuleHeight(double strokeWidth) {
    if (!std::isfinite(strokeWidth)) return 1;
    // A width of 12 gives 4, a width of 1 is raised from 0.33 to 1, and everything from 21 up
    // gives 7.
    return std::max(std::min(strokeWidth / 3.0, 7.0), 1.0);
}

QString cropSizeText(const QRectF &crop) {
    // Rounds, unlike sampledPointText(): a width of 640.6 reads 641 here, while an x of 640.6
    // reads 640 there.
    return QString::number(toIntClamped(crop.width())) + QStringLiteral(" \u00D7 ") +
           QString::number(toIntClamped(crop.height()));
}

QString sampledPointText(const QPointF &point) {
    return QStringLiteral("x ") + integerText(point.x()) + QStringLiteral("  y ") + integerText(point.y());
}

const QList<int> &opacityPercentages() {
    // Whole percentages, whereas a style's opacity is a fraction: 25 here corresponds to 0.25.
    static const QList<int> v{25, 50, 75, 100};
    return v;
}
const QList<int> &strokeWeights() {
    // Goes past the stroke slider's end at 24, so a weight of 32 chosen here shows on that slider
    // at its last position, 23.
    static const QList<int> v{1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
    return v;
}
const QList<int> &redactionStrengths() {
    static const QList<int> v{4, 8, 14, 20, 28, 40};
    return v;
}
const QList<int> &textSizes() {
    static const QList<int> v{12, 16, 20, 24, 30, 40, 56, 80, 120};
    return v;
}
const QList<int> &textPaddings() {
    static const QList<int> v{0, 4, 8, 12, 16, 24, 32};
    return v;
}
const QList<int> &cornerRadii() {
    static const QList<int> v{0, 4, 8, 12, 20, 32, 48};
    return v;
}
const QList<int> &shadowOpacities() {
    static const QList<int> v{10, 25, 40, 60, 80};
    return v;
}
const QList<int> &shadowXOffsets() {
    static const QList<int> v{-24, -12, 0, 12, 24};
    return v;
}
const QList<int> &shadowYOffsets() {
    static const QList<int> v{0, 6, 12, 20, 32};
    return v;
}
const QList<int> &shadowBlurs() {
    static const QList<int> v{0, 8, 16, 32, 56};
    return v;
}

// A name's index is its only tie to a colour, so changing the order here without changing the
// palette would mislabel the swatches.
const QStringList &paletteNames() {
    static const QStringList names{QStringLiteral("Red"),   QStringLiteral("Orange"), QStringLiteral("Yellow"),
                                   QStringLiteral("Green"), QStringLiteral("Blue"),   QStringLiteral("Purple"),
                                   QStringLiteral("White"), QStringLiteral("Black")};
    return names;
}

ShadowStyle defaultShadow() {
    return ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.25, 0, 12, 32};
}

}  // namespace StyleRules
