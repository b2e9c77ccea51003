#pragma once

#include "editor/model/CanvasController.h"
#include "editor/model/CanvasRenderer.h"

#include <QList>
#include <QWidget>

#include <optional>

class EditorModel;
class InlineTextField;

// The widget that shows one editor document and edits it with the pointer:
// it paints through the canvas renderer (only the areas that changed), hands
// mouse input to its controller, sets the pointer's shape, and hosts the box
// a text annotation is typed into. Its size is the visible part of the image
// plane at the model's zoom; the editor window scrolls it, and pans it itself
// with the hand tool, for which the canvas ignores the pointer.
class EditorCanvas : public QWidget {
    Q_OBJECT

public:
    explicit EditorCanvas(EditorModel &model, QWidget *parent = nullptr);
    ~EditorCanvas() override;

    CanvasController &controller() { return m_controller; }
    InlineTextField *textField() const { return m_field; }
    QSize sizeHint() const override;
    // The program is ending: nothing more is drawn in the background.
    void endBackgroundDrawing() { m_caches.layers.end(); }
    // Shadows still being blurred on workers: the canvas shows stand-ins for
    // them until it repaints.
    bool shadowsPending() const { return m_caches.annotations.shadowsPending() > 0; }

Q_SIGNALS:
    // A layer of a large document's annotations became ready; the canvas
    // repaints with it.
    void layersReady();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool pointerEnabled() const;
    void syncGeometry();
    void syncTextField();
    void syncCursor();
    void paintLiveTextBackground(QPainter &painter);
    // Repaints an area of the image plane, with room for the chrome around it.
    void updateImageArea(const QRectF &area);
    void annotationsChanged();
    void selectionChanged();
    void viewChanged();

    EditorModel &m_model;
    CanvasController m_controller;
    CanvasCaches m_caches;
    InlineTextField *m_field = nullptr;
    // What the last repaint requests were made for.
    QList<Annotation> m_shown;
    std::optional<QUuid> m_shownSelection;
    std::optional<Annotation> m_shownDraft;
    std::optional<CanvasGeometry::Handle> m_shownCropHandle;
    std::optional<QUuid> m_shownEditing;
    bool m_pressed = false;
    bool m_doubleClicked = false;
    bool m_syncingField = false;
};
