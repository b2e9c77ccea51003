#pragma once

#include <QString>

#include <array>
#include <optional>

// What an annotation is. Stored in JSON as the case name.
enum class AnnotationKind {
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
    pixelate
};

namespace AnnotationKinds {

const std::array<AnnotationKind, 11> &allCases();
QString rawValue(AnnotationKind kind);
// Exact, case-sensitive match with one of the eleven raw values.
std::optional<AnnotationKind> fromRawValue(const QString &text);

// Geometry is the segment from start to end.
bool isSegment(AnnotationKind kind);
// Geometry is the freehand path of points.
bool isFreehand(AnnotationKind kind);
// Drawn from rendered patches of the image (blur and pixelate).
bool isRedaction(AnnotationKind kind);

}  // namespace AnnotationKinds
