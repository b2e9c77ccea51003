#pragma once

#include "editor/window/EditorActions.h"

#include <QWidget>

#include <functional>

class EditorBottomBar;
class EditorCanvasArea;
class EditorKeyFilter;
class EditorModel;
class EditorShortcuts;
class EditorToolRail;
class EditorTopBar;
class EditorZoomControl;
class StyleBarSlot;

// What other parts of the editor put into the window: the style bar over
// the canvas and the properties inspector on the right. Each is made for
// one document and the host's actions; an empty factory leaves its place
// empty (the inspector's place keeps its width).
struct EditorViewParts {
    std::function<QWidget *(EditorModel &, const EditorActions &)> styleBar;
    std::function<QWidget *(EditorModel &, const EditorActions &)> propertiesPanel;
};

// The editor window's content over one document: the top bar, the tool
// rail, the canvas stack (the scrolling canvas with the style bar over its
// top edge), the properties inspector and the bottom bar, split by
// hairlines. It keeps the zoom fitted to the space it has until the user
// picks one, and runs the editor's shortcuts while it is on screen.
class EditorView : public QWidget {
    Q_OBJECT
public:
    EditorView(EditorModel &model, EditorActions actions, const EditorViewParts &parts = {}, QWidget *parent = nullptr);
    ~EditorView() override;

    EditorModel &model() const { return m_model; }
    EditorZoomControl &zoom() const { return *m_zoom; }
    EditorShortcuts &shortcuts() const { return *m_shortcuts; }
    EditorKeyFilter &keyFilter() const { return *m_keys; }
    EditorTopBar *topBar() const { return m_topBar; }
    EditorToolRail *toolRail() const { return m_rail; }
    EditorCanvasArea *canvasArea() const { return m_canvasArea; }
    EditorBottomBar *bottomBar() const { return m_bottomBar; }
    StyleBarSlot *styleBarSlot() const { return m_styleBar; }
    QWidget *propertiesPanel() const { return m_properties; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QWidget *buildCanvasStack();
    void attachKeys();

    EditorModel &m_model;
    EditorActions m_actions;
    EditorZoomControl *m_zoom;
    EditorShortcuts *m_shortcuts;
    EditorKeyFilter *m_keys;
    EditorTopBar *m_topBar = nullptr;
    EditorToolRail *m_rail = nullptr;
    EditorCanvasArea *m_canvasArea = nullptr;
    EditorBottomBar *m_bottomBar = nullptr;
    StyleBarSlot *m_styleBar = nullptr;
    QWidget *m_properties = nullptr;
};
