#pragma once

#include "editor/model/AnnotationKind.h"
#include "editor/model/EditorTool.h"
#include "editor/model/RGBAColor.h"
#include "editor/model/ShadowStyle.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class EditorModel;

// What the style bar and the properties inspector show for a state of the
// document, and how their numbers read: pure functions, so tests reach every
// case without a window.
namespace StyleRules {

// The kind the style controls edit: the selected annotation's kind, else the
// kind the current tool draws (none for select, hand, eyedropper and crop).
std::optional<AnnotationKind> activeKind(const EditorModel &model);
std::optional<AnnotationKind> activeKind(EditorTool tool, std::optional<AnnotationKind> selectedKind);

bool showsColor(std::optional<AnnotationKind> kind);
bool showsFill(std::optional<AnnotationKind> kind);
bool showsText(std::optional<AnnotationKind> kind);
// Arrow, line, rectangle, ellipse, pen and highlighter.
bool isStrokeKind(std::optional<AnnotationKind> kind);

// The style bar's groups, in the order they stand in the bar.
enum class BarSection {
    crop,
    handHint,
    eyedropper,
    color,
    divider,
    stroke,
    fill,
    corner,
    text,
    spotlight,
    redaction,
    selectionActions
};
QList<BarSection> barSections(EditorTool tool, std::optional<AnnotationKind> kind, bool hasSelection);

// The inspector's Style tab, top to bottom.
enum class PanelSection {
    redaction,
    color,
    weight,
    type,
    padding,
    textBackground,
    fill,
    background,
    shadow,
    quickActions
};
// `filled` decides whether the Background section follows Fill.
QList<PanelSection> panelSections(AnnotationKind kind, bool filled);
// "Text" for text annotations, "Stroke" for the others.
QString colorSectionTitle(AnnotationKind kind);

// A slider over whole steps of a property's range. Positions run from 0 to
// steps(); a value outside the range (a stored style the slider does not
// offer) sits at the nearer end, a value that is not finite at the start.
struct SliderRange {
    double min;
    double max;
    double step;

    int steps() const;
    int position(double value) const;
    double value(int position) const;
};
inline constexpr SliderRange kStrokeSlider{1, 24, 1};
inline constexpr SliderRange kCornerSlider{0, 40, 1};
inline constexpr SliderRange kFontSizeSlider{12, 96, 1};
inline constexpr SliderRange kDimSlider{0.25, 0.9, 0.05};
inline constexpr SliderRange kBlurSlider{2, 48, 1};

// A number label: the value cut toward zero, in decimal. A value that is not
// finite reads "–"; one beyond int's range reads as int's limit.
QString integerText(double value);
// The number shown beside a slider or in a menu, after the limits the editor
// draws with (so a hand-edited style reads as what it draws).
double shownStrokeWidth(double v);
double shownFontSize(double v);
double shownCornerRadius(double v);
double shownOpacity(double v);
double shownBlurStrength(double v);
double shownTextPadding(double v);
// The shadow's numbers as the canvas draws them.
ShadowStyle shownShadow(const ShadowStyle &shadow);
// The fraction as a whole percentage, cut toward zero, then "%": 0.29 → "28%".
QString percentText(double fraction);

// The style bar's swatch is the current one when red, green and blue each
// differ by less than 0.02 (alpha is not compared).
bool barSwatchMatches(const RGBAColor &current, const QColor &swatch);
// The inspector's palette marks a colour with the same hex text.
bool sameHex(const RGBAColor &a, const QColor &b);
// Six hex digits without the number sign.
QString hexDigits(const RGBAColor &color);

// The height of the weight preview's capsule: w / 3 kept within 1...7.
double weightCapsuleHeight(double strokeWidth);
// "640 × 480": width and height rounded half away from zero.
QString cropSizeText(const QRectF &crop);
// "x 412  y 87": the sample's point cut toward zero.
QString sampledPointText(const QPointF &point);

// The option lists of the inspector's menus, in menu order.
const QList<int> &opacityPercentages();
const QList<int> &strokeWeights();
const QList<int> &redactionStrengths();
const QList<int> &textSizes();
const QList<int> &textPaddings();
const QList<int> &cornerRadii();
const QList<int> &shadowOpacities();
const QList<int> &shadowXOffsets();
const QList<int> &shadowYOffsets();
const QList<int> &shadowBlurs();

// The names of the eight palette colours, in palette order.
const QStringList &paletteNames();
// Black, opacity 0.25, x 0, y 12, blur 32: what the Shadow switch turns on.
ShadowStyle defaultShadow();

}  // namespace StyleRules
