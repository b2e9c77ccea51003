#pragma once

#include "editor/window/EditorActions.h"

#include <QWidget>

class ChromeIconButton;
class ChromeTextButton;
class EditorModel;
class EditorZoomControl;
class QLabel;

// The bar along the top: brand mark, undo and redo, the zoom controls, the
// image's size, then Copy Text, Pin, Copy, Save, Upload and Close.
class EditorTopBar : public QWidget {
    Q_OBJECT
public:
    EditorTopBar(EditorModel &model, EditorZoomControl &zoom, const EditorActions &actions, QWidget *parent = nullptr);

    ChromeIconButton *undoButton() const { return m_undo; }
    ChromeIconButton *redoButton() const { return m_redo; }
    ChromeTextButton *percentButton() const { return m_percent; }
    QString sizeText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    EditorModel &m_model;
    ChromeIconButton *m_undo;
    ChromeIconButton *m_redo;
    ChromeTextButton *m_percent;
    QLabel *m_size;
};
