#pragma once

#include "editor/model/Annotation.h"

#include <QPointF>

#include <optional>

class EditorModel;
class TextEditSession;

// Drawing a new annotation with the current tool: the draft follows the
// pointer and becomes an annotation at the release. A click (a drag shorter
// than kShapeClick view points in both axes) makes a box of a default size, a
// dot, a zero-length line, a counter or an empty text box to type into.
class DrawGesture {
public:
    static constexpr double kShapeClick = 4;

    DrawGesture(EditorModel &model, TextEditSession &text) : m_model(model), m_text(text) {}

    const std::optional<Annotation> &draft() const { return m_draft; }
    // A draft of `kind` with every live style field; a highlighter never
    // above 0.4 opacity.
    void start(AnnotationKind kind, const QPointF &p);
    void update(const QPointF &p);
    // Adds the draft; `moved` is the drag in view points.
    void finish(const QPointF &p, const QPointF &moved);
    void cancel() { m_draft.reset(); }

private:
    EditorModel &m_model;
    TextEditSession &m_text;
    std::optional<Annotation> m_draft;
};
