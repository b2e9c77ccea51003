#pragma once

#include "support/EnumTexts.h"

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

template <>
struct EnumTexts<AnnotationKind> {
    static constexpr std::array<const char *, 11> texts = {"arrow",     "line",        "rectangle", "ellipse",
                                                           "pen",       "highlighter", "text",      "counter",
                                                           "spotlight", "blur",        "pixelate"};
};

namespace AnnotationKinds {

const std::array<AnnotationKind, 11> &allCases();
inline QString rawValue(AnnotationKind kind) {
    return enumText(kind);
}
// Exact, case-sensitive match with one of the eleven raw values.
inline std::optional<AnnotationKind> fromRawValue(const QString &text) {
    return enumFromText<AnnotationKind>(text);
}

// Geometry is the segment from start to end.
bool isSegment(AnnotationKind kind);
// Geometry is the freehand path of points.
bool isFreehand(AnnotationKind kind);
// Drawn from rendered patches of the image (blur and pixelate).
bool isRedaction(AnnotationKind kind);

}  // namespace AnnotationKinds
