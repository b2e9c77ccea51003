#pragma once

#include "editor/model/AnnotationKind.h"

#include <QChar>
#include <QString>

#include <array>
#include <optional>

// The editor's tools, in the order the tool rail shows them. The raw value
// (the case name) is the key of the remembered tool styles.
enum class EditorTool {
    select,
    hand,
    arrow,
    line,
    rectangle,
    ellipse,
    pen,
    highlighter,
    text,
    counter,
    spotlight,
    blur,
    pixelate,
    eyedropper,
    crop
};

namespace EditorTools {

const std::array<EditorTool, 15> &allCases();
QString rawValue(EditorTool tool);
inline QString id(EditorTool tool) {
    return rawValue(tool);
}
// Exact, case-sensitive match with one of the fifteen raw values.
std::optional<EditorTool> fromRawValue(const QString &text);

QString label(EditorTool tool);
// Icon name (the symbol names the icon set is keyed by).
QString icon(EditorTool tool);
// One lower-case letter.
QChar shortcut(EditorTool tool);
// The kind of annotation the tool draws; none for select, hand, eyedropper
// and crop.
std::optional<AnnotationKind> kind(EditorTool tool);
// Tools that draw an annotation (arrow through pixelate); only these have a
// remembered style.
inline bool isDrawing(EditorTool tool) {
    return kind(tool).has_value();
}

}  // namespace EditorTools
