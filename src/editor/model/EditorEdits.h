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

    // Compact JSON; nullopt when a number is not finite.
    std::optional<QByteArray> encode() const;
    static std::optional<EditorEdits> decode(const QByteArray &data);
};

// Gives every annotation after the first with a given id a fresh id.
// Returns how many ids were replaced.
int makeAnnotationIdsUnique(QList<Annotation> &annotations);
