#pragma once

#include "editor/inspector/StyleRules.h"
#include "editor/window/EditorActions.h"

#include <QList>
#include <QWidget>

#include <optional>

class EditorModel;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class StylePart;

// The editor's right-hand inspector, 248 points wide: the Style and Arrange
// tabs over a scrolling column. It edits the active kind (the selection's,
// else the current tool's): the Style tab shows that kind's sections, the
// Arrange tab the order and object operations; with no active kind both
// show the empty state. When its shape changes (the kind, the tab, the fill
// switch, the selection's presence) the parts the new shape shares with the
// old one stay, brought up to date, and only the others are made or removed;
// otherwise every part is only brought up to date, with the controls'
// signals blocked.
class PropertiesPanel : public QWidget {
    Q_OBJECT
public:
    enum class Tab { style, arrange };
    static constexpr int kWidth = 248;

    PropertiesPanel(EditorModel &model, EditorActions actions, QWidget *parent = nullptr);

    static QString tabTitle(Tab tab);
    static std::optional<AnnotationKind> activeKind(const EditorModel &model) { return StyleRules::activeKind(model); }

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    QAbstractButton *tabButton(Tab tab) const;
    // The parts the content shows, top to bottom.
    const QList<StylePart *> &parts() const { return m_parts; }
    // The sections of the Style tab, in order (empty on the Arrange tab and in
    // the empty state).
    const QList<StyleRules::PanelSection> &sections() const { return m_sections; }
    // The part showing a section, or null.
    StylePart *part(StyleRules::PanelSection section) const;
    bool showsEmptyState() const;
    bool showsArrange() const;
    int rebuildCount() const { return m_rebuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Shape {
        std::optional<AnnotationKind> kind;
        Tab tab = Tab::style;
        bool filled = false;
        friend bool operator==(const Shape &, const Shape &) = default;
    };
    // Which part a place of the content holds: its section (none for the
    // empty state and the Arrange tab, told apart by `variant`) and what it
    // was made for.
    struct PartKey {
        std::optional<StyleRules::PanelSection> section;
        QString variant;
        friend bool operator==(const PartKey &, const PartKey &) = default;
    };
    Shape currentShape() const;
    void sync();
    void rebuild();
    QList<PartKey> wantedParts() const;
    StylePart *make(const PartKey &key);

    EditorModel &m_model;
    EditorActions m_actions;
    Tab m_tab = Tab::style;
    QList<QAbstractButton *> m_tabButtons;
    QScrollArea *m_scroll;
    QWidget *m_contentHost;
    QVBoxLayout *m_content;
    Shape m_shape;
    bool m_built = false;
    QList<StylePart *> m_parts;
    QList<PartKey> m_keys;  // of m_parts
    QList<StyleRules::PanelSection> m_sections;
    int m_rebuilds = 0;
};
