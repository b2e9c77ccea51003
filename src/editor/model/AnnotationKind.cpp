#include "editor/model/AnnotationKind.h"

namespace AnnotationKinds {

const std::array<AnnotationKind, 11> &allCases() {
    static const std::array<AnnotationKind, 11> cases = {
        AnnotationKind::arrow,     AnnotationKind::line,        AnnotationKind::rectangle, AnnotationKind::ellipse,
        AnnotationKind::pen,       AnnotationKind::highlighter, AnnotationKind::text,      AnnotationKind::counter,
        AnnotationKind::spotlight, AnnotationKind::blur,        AnnotationKind::pixelate};
    return cases;
}

QString rawValue(AnnotationKind kind) {
    switch (kind) {
        case AnnotationKind::arrow:
            return QStringLiteral("arrow");
        case AnnotationKind::line:
            return QStringLiteral("line");
        case AnnotationKind::rectangle:
            return QStringLiteral("rectangle");
        case AnnotationKind::ellipse:
            return QStringLiteral("ellipse");
        case AnnotationKind::pen:
            return QStringLiteral("pen");
        case AnnotationKind::highlighter:
            return QStringLiteral("highlighter");
        case AnnotationKind::text:
            return QStringLiteral("text");
        case AnnotationKind::counter:
            return QStringLiteral("counter");
        case AnnotationKind::spotlight:
            return QStringLiteral("spotlight");
        case AnnotationKind::blur:
            return QStringLiteral("blur");
        case AnnotationKind::pixelate:
            return QStringLiteral("pixelate");
    }
    return QString();
}

std::optional<AnnotationKind> fromRawValue(const QString &text) {
    for (AnnotationKind kind : allCases()) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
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
