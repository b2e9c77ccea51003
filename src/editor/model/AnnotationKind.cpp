/*
 * Sorts kinds by how their geometry is drawn: a segment, a freehand path or rendered patches; a
 * kind in none of these groups, such as text, answers false to all three tests.
 */
#include "editor/model/AnnotationKind.h"

namespace AnnotationKinds {

const std::array<AnnotationKind, 11> &allCases() {
    static const std::array<AnnotationKind, 11> cases = ::allCases<AnnotationKind>();
    return cases;
}

bool isSegment(AnnotationKind kind) {
    return kind == AnnotationKind::arrow || kind == AnnotationKind::line;
}

bool isFreehand(AnnotationKind kind) {
    return kind == AnnotationKind::pen || kind == AnnotationKind::highlighter;
}

bool isRedaction(AnnotationKind kind) {
    return kind == AnnotationKind::blur || kind == AnnotationKind::pixelate;
}

}  // namespace AnnotationKinds
