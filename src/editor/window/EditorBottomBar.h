#pragma once

#include <QWidget>

class ChromeIconButton;
class EditorModel;
class EditorZoomControl;
class QLabel;

// The bar along the bottom: zoom out, the zoom (rounded to whole percent) and
// zoom in, disabled at the limits; the number of annotations; "1 selected".
class EditorBottomBar : public QWidget {
    Q_OBJECT
public:
    EditorBottomBar(EditorModel &model, EditorZoomControl &zoom, QWidget *parent = nullptr);

    ChromeIconButton *zoomOutButton() const { return m_out; }
    ChromeIconButton *zoomInButton() const { return m_in; }
    QString percentText() const;
    QString countText() const;
    QString selectionText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    EditorModel &m_model;
    ChromeIconButton *m_out;
    ChromeIconButton *m_in;
    QLabel *m_percent;
    QLabel *m_count;
    QLabel *m_selection;
};
