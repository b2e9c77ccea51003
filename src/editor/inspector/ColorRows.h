#pragma once

#include "editor/inspector/InspectorKit.h"

class ColorSwatch;

// The palette under the colour row: "COLOUR", the eight swatches in two rows
// (a ring marks each one with the current colour's hex text) and the hint
// that the eyedropper samples colours from the image. Choosing a swatch
// commits it and closes the palette; a click elsewhere closes it too.
class StrokePalette : public QWidget {
    Q_OBJECT
public:
    StrokePalette(EditorModel &model, QWidget *parent);
    const QList<ColorSwatch *> &swatches() const { return m_swatches; }
    void refresh();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    EditorModel &m_model;
    QList<ColorSwatch *> m_swatches;
};

// The colour row (`hexRow`): a field with the current colour's swatch and hex
// digits that opens and closes the palette, and the opacity menu (25, 50, 75,
// 100 %).
class HexRow : public StylePart {
    Q_OBJECT
public:
    HexRow(EditorModel &model, QWidget *parent);
    void refresh() override;

    QAbstractButton *colorButton() const;
    // The six hex digits the colour field shows.
    QString hexText() const;
    MenuField *opacityMenu() const { return m_opacity; }
    // The palette while it is open (showStrokePalette), else null.
    StrokePalette *palette() const { return m_palette; }
    bool showsStrokePalette() const { return m_palette != nullptr; }
    void setShowStrokePalette(bool show);

private:
    class Button;
    Button *m_button;
    MenuField *m_opacity;
    QPointer<StrokePalette> m_palette;
};

// The weight row (`weightRow`): a neutral capsule as thick as a third of
// the stroke (1 to 7 points) and the weight menu (1 to 32 pt).
class WeightRow : public StylePart {
    Q_OBJECT
public:
    WeightRow(EditorModel &model, QWidget *parent);
    void refresh() override;
    MenuField *weightMenu() const { return m_menu; }
    double capsuleHeight() const;

private:
    class Preview;
    Preview *m_preview;
    MenuField *m_menu;
};
