#pragma once

#include "editor/model/AnnotationKind.h"
#include "editor/model/RGBAColor.h"
#include "editor/model/ShadowStyle.h"
#include "editor/model/ToolStyle.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

// One annotation on the image, in image points (origin top-left, y down).
// `points` is a QList so that undo snapshots share long freehand paths
// instead of copying them.
struct Annotation {
    QUuid id = QUuid::createUuid();
    AnnotationKind kind = AnnotationKind::arrow;
    QPointF start;
    QPointF end;
    QList<QPointF> points;  // pen and highlighter only
    ToolStyle style;        // the thirteen style fields a tool remembers
    QString text;
    int64_t number = 0;  // the step a counter shows

    // A new annotation with a fresh id carrying `style`.
    static Annotation make(AnnotationKind kind, const QPointF &start, const QPointF &end, const ToolStyle &style);

    // Freehand kinds: the box around `points` (zero rectangle when there are
    // none). Other kinds: the box spanned by `start` and `end`. Stroke width
    // is not included.
    QRectF boundingRect() const;

    // Moves start, end and every point.
    void translate(double dx, double dy);

    // Every field equal, geometry compared exactly.
    friend bool operator==(const Annotation &a, const Annotation &b);

    Json toJson() const;
    static std::optional<Annotation> fromJson(const Json &json);
};
