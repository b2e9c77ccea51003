/*
 * Keeps the facts about the editor's tools in one static table and answers lookups from it. The
 * functions that take a tool go through info(), which uses the enum value as a row index, while
 * fromRawValue() searches the rows by their text. The enum, the row order and the order returned
 * by allCases() therefore have to stay the same. Both static arrays are built on first use and are
 * not changed afterwards.
 */
#include "editor/model/EditorTool.h"

namespace {

struct ToolInfo {
    EditorTool tool;
    const char *raw;
    const char *label;
    const char *icon;
    char shortcut;
    std::optional<AnnotationKind> kind;
};

// The rows must follow the declaration order of EditorTool: pen has the value 6, so its row must
// be at index 6. A new tool needs a row at the matching position and a larger size in both arrays.
const std::array<ToolInfo, 15> &table() {
    static const std::array<ToolInfo, 15> rows = {{
        {EditorTool::select, "select", "Select", "cursorarrow", 'v', std::nullopt},
        {EditorTool::hand, "hand", "Pan", "hand.draw", 'g', std::nullopt},
        {EditorTool::arrow, "arrow", "Arrow", "arrow.up.right", 'a', AnnotationKind::arrow},
        {EditorTool::line, "line", "Line", "line.diagonal", 'l', AnnotationKind::line},
        {EditorTool::rectangle, "rectangle", "Rectangle", "rectangle", 'r', AnnotationKind::rectangle},
        {EditorTool::ellipse, "ellipse", "Ellipse", "circle", 'o', AnnotationKind::ellipse},
        {EditorTool::pen, "pen", "Pen", "scribble.variable", 'p', AnnotationKind::pen},
        {EditorTool::highlighter, "highlighter", "Highlighter", "highlighter", 'h', AnnotationKind::highlighter},
        {EditorTool::text, "text", "Text", "textformat", 't', AnnotationKind::text},
        {EditorTool::counter, "counter", "Step", "1.circle.fill", 's', AnnotationKind::counter},
        {EditorTool::spotlight, "spotlight", "Spotlight", "viewfinder", 'q', AnnotationKind::spotlight},
        {EditorTool::blur, "blur", "Blur", "drop.fill", 'b', AnnotationKind::blur},
        {EditorTool::pixelate, "pixelate", "Pixelate", "squareshape.split.3x3", 'x', AnnotationKind::pixelate},
        {EditorTool::eyedropper, "eyedropper", "Eyedropper", "eyedropper", 'i', std::nullopt},
        {EditorTool::crop, "crop", "Crop", "crop", 'c', std::nullopt},
    }};
    return rows;
}

// There is no range check, so `tool` must be one of the declared enumerators.
const ToolInfo &info(EditorTool tool) {
    return table()[static_cast<size_t>(tool)];
}

}  // namespace

namespace EditorTools {

const std::array<EditorTool, 15> &allCases() {
    static const std::array<EditorTool, 15> cases = [] {
        std::array<EditorTool, 15> out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = table()[i].tool;
        return out;
    }();
    return cases;
}

QString rawValue(EditorTool tool) {
    return QString::fromLatin1(info(tool).raw);
}

// Unknown text, the empty string included, gives nullopt rather than a default tool.
std::optional<EditorTool> fromRawValue(const QString &text) {
    for (const ToolInfo &row : table()) {
        if (text == QLatin1String(row.raw)) return row.tool;
    }
    return std::nullopt;
}

QString label(EditorTool tool) {
    return QString::fromLatin1(info(tool).label);
}

QString icon(EditorTool tool) {
    return QString::fromLatin1(info(tool).icon);
}

QChar shortcut(EditorTool tool) {
    return QChar::fromLatin1(info(tool).shortcut);
}

std::optional<AnnotationKind> kind(EditorTool tool) {
    return info(tool).kind;
}

}  // namespace EditorTools
