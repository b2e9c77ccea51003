#pragma once

#include "editor/inspector/StyleRules.h"

#include <QList>
#include <QWidget>

#include <optional>

class EditorModel;
class StylePart;
class QHBoxLayout;

// The contents of the floating style bar: the groups that apply to the
// current tool and selection (crop controls, the pan hint, the eyedropper's
// sample, or the style of the active kind followed by the selection's
// actions), one row 12 points apart. The bar keeps no state of its own: its
// groups are rebuilt when the set of groups changes and otherwise only
// brought up to date, with signals blocked, so showing a value never writes
// it back.
class StyleBar : public QWidget {
    Q_OBJECT
public:
    explicit StyleBar(EditorModel &model, QWidget *parent = nullptr);

    const QList<StyleRules::BarSection> &sections() const { return m_sections; }
    // The group showing `section`, or null.
    StylePart *part(StyleRules::BarSection section) const;
    // How many times the groups were built (a change of values alone
    // rebuilds nothing).
    int rebuildCount() const { return m_rebuilds; }

private:
    void sync();
    void rebuild();

    EditorModel &m_model;
    QHBoxLayout *m_row;
    QList<StyleRules::BarSection> m_sections;
    std::optional<AnnotationKind> m_kind;
    QList<StylePart *> m_parts;
    bool m_built = false;
    int m_rebuilds = 0;
};
