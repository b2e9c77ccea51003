#pragma once

#include <QPointer>
#include <QWidget>

class EditorModel;
class QGraphicsOpacityEffect;
class QParallelAnimationGroup;

// The place of the style bar over the canvas's top edge: 46 points high, as
// wide as its content, centred 12 points below the top. It is shown while a
// tool other than select is current or something is selected, and slides in
// from the top edge with a fade (0.16 s, ease-out). The style bar itself is
// set by the owner (setContent); without one the slot stays empty and hidden.
class StyleBarSlot : public QWidget {
    Q_OBJECT
public:
    StyleBarSlot(EditorModel &model, QWidget *parent);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // True when the style bar belongs on screen for the model's state.
    static bool showsStyleBar(const EditorModel &model);
    // Whether the slot is (or is becoming) shown.
    bool isShowing() const { return m_showing; }
    // Places the slot in its parent's width (the parent calls this on resize).
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    // A content whose groups change asks for a new size: the slot follows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    EditorModel &m_model;
    QPointer<QWidget> m_content;
    QGraphicsOpacityEffect *m_opacity;
    QParallelAnimationGroup *m_animation;
    bool m_showing = false;
};
