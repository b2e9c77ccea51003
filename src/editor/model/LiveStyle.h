#pragma once

#include "editor/model/EditorTool.h"
#include "editor/model/ToolStyle.h"
#include "editor/model/ToolStyleStore.h"

#include <QColor>
#include <QObject>

#include <optional>

// The live style, which new annotations take and the style controls show,
// and the remembered style of each drawing tool. Each assignment made while a
// drawing tool is current becomes that tool's remembered style and is saved
// at once; switching tools stores the old tool's style and loads the new
// one's.
class LiveStyle : public QObject {
    Q_OBJECT

public:
    LiveStyle(ToolStyleStore store, EditorTool tool, QObject *parent = nullptr);

    // The thirteen style properties as one value.
    const ToolStyle &current() const { return m_style; }
    const ToolStyleStore::Styles &toolStyles() const { return m_toolStyles; }
    // Stores the current tool's style and loads the remembered style of `tool`.
    void switchTool(EditorTool tool);
    // All thirteen at once: the end state of assigning them one by one,
    // without saving the style memory up to thirteen times.
    void assign(const ToolStyle &style);

    RGBAColor color() const { return m_style.color; }
    double strokeWidth() const { return m_style.strokeWidth; }
    bool filled() const { return m_style.filled; }
    double opacity() const { return m_style.opacity; }
    double cornerRadius() const { return m_style.cornerRadius; }
    double fontSize() const { return m_style.fontSize; }
    bool bold() const { return m_style.bold; }
    double blurStrength() const { return m_style.blurStrength; }
    std::optional<RGBAColor> fill() const { return m_style.fill; }
    std::optional<ShadowStyle> shadow() const { return m_style.shadow; }
    std::optional<QString> fontName() const { return m_style.fontName; }
    std::optional<RGBAColor> textBackground() const { return m_style.textBackground; }
    std::optional<double> textPadding() const { return m_style.textPadding; }
    void setColor(const RGBAColor &v) { set(&ToolStyle::color, v); }
    void setColor(const QColor &v) { setColor(RGBAColor::from(v)); }
    void setStrokeWidth(double v) { set(&ToolStyle::strokeWidth, v); }
    void setFilled(bool v) { set(&ToolStyle::filled, v); }
    void setOpacity(double v) { set(&ToolStyle::opacity, v); }
    void setCornerRadius(double v) { set(&ToolStyle::cornerRadius, v); }
    void setFontSize(double v) { set(&ToolStyle::fontSize, v); }
    void setBold(bool v) { set(&ToolStyle::bold, v); }
    void setBlurStrength(double v) { set(&ToolStyle::blurStrength, v); }
    void setFill(const std::optional<RGBAColor> &v) { set(&ToolStyle::fill, v); }
    void setShadow(const std::optional<ShadowStyle> &v) { set(&ToolStyle::shadow, v); }
    void setFontName(const std::optional<QString> &v) { set(&ToolStyle::fontName, v); }
    void setTextBackground(const std::optional<RGBAColor> &v) { set(&ToolStyle::textBackground, v); }
    void setTextPadding(const std::optional<double> &v) { set(&ToolStyle::textPadding, v); }

Q_SIGNALS:
    void styleChanged();

private:
    template <typename T>
    void set(T ToolStyle::*field, const T &value) {
        m_style.*field = value;
        assigned();
    }
    void assigned();
    void stash(EditorTool tool);
    void load(EditorTool tool);

    ToolStyleStore m_store;
    ToolStyleStore::Styles m_toolStyles;
    EditorTool m_tool;
    ToolStyle m_style;
};
