#pragma once

#include "editor/model/Annotation.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The edit document of one image: its annotations in drawing order (the last
// on top), the applied crop and the size in points of the image the edits
// were made on. Stored as compact JSON beside the capture's vault record.
struct EditorEdits {
    QList<Annotation> annotations;
    std::optional<QRectF> cropRect;
    QSizeF imageSize;

    friend bool operator==(const EditorEdits &a, const EditorEdits &b);

    Json toJson() const;
    // Whole document or nothing: one bad annotation makes it unreadable.
    // Annotations that repeat an earlier id get a fresh one, so every
    // annotation (and every blur patch keyed by it) stays distinct.
    static std::optional<EditorEdits> fromJson(const Json &json);

    // Bounds no real document comes near, so that a damaged or hostile file
    // is refused before it is laid out or drawn (a text of megabytes, a
    // stroke of millions of points would hold the app for minutes).
    struct Limits {
        static constexpr qsizetype kMaxBytes = qsizetype(16) << 20;
        static constexpr qsizetype kMaxAnnotations = 10000;
        static constexpr qsizetype kMaxTextLength = 20000;  // UTF-16 units
        // Per stroke, once points closer than the eye can tell are merged.
        static constexpr qsizetype kMaxStrokePoints = 100000;
        static constexpr qsizetype kMaxDocumentPoints = 500000;
        // What is drawn: strokes past these counts are simplified (within a
        // tolerance that grows until they fit) when the document is read, so
        // that every paint stays quick. A real stroke comes nowhere near.
        static constexpr qsizetype kMaxDrawnStrokePoints = 20000;
        static constexpr qsizetype kMaxDrawnDocumentPoints = 100000;
        // Arrays and objects inside each other; real documents use 4.
        static constexpr int kMaxDepth = 16;
    };
    // Why decode() refused a document, in words for the user's notice.
    enum class Refusal { none, unreadable, tooLarge };

    // Compact JSON; nullopt when a number is not finite.
    std::optional<QByteArray> encode() const;
    // Within Limits, freehand strokes simplified (simplifiedStroke(), and
    // fitStrokesToDrawnLimits() past the drawn counts, which sets
    // `simplified`), or nullopt with `refusal` saying why.
    static std::optional<EditorEdits> decode(const QByteArray &data, Refusal *refusal = nullptr,
                                             bool *simplified = nullptr);
};

// A freehand stroke without the points that lie within `tolerance` of the
// last point kept (the last point always stays): the line drawn through the
// rest stays within `tolerance` of the original everywhere. Linear time, and
// a stroke that went through it once comes out unchanged.
QList<QPointF> simplifiedStroke(const QList<QPointF> &points, double tolerance = 0.5);

// The stroke's points that keep it within `tolerance` of the original
// everywhere (Douglas–Peucker): the first and last points, and those that
// stand out more than `tolerance` from the line kept around them.
QList<QPointF> straightenedStroke(const QList<QPointF> &points, double tolerance);

// Simplifies the freehand strokes of `annotations` until each holds at most
// Limits::kMaxDrawnStrokePoints points and all of them together at most
// Limits::kMaxDrawnDocumentPoints. Returns whether any stroke changed.
bool fitStrokesToDrawnLimits(QList<Annotation> &annotations);

// Gives every annotation after the first with a given id a fresh id.
// Returns how many ids were replaced.
int makeAnnotationIdsUnique(QList<Annotation> &annotations);
