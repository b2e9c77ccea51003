#pragma once

#include "editor/model/EditorTool.h"
#include "editor/model/ToolStyle.h"

#include <map>

class QSettings;

// The remembered style of every tool, kept in the settings under
// "editor.toolStyles" as the bytes of one compact JSON object mapping each
// tool's raw value to its ToolStyle. Holds no state of its own beyond the
// settings it writes to.
class ToolStyleStore {
public:
    using Styles = std::map<EditorTool, ToolStyle>;

    static constexpr const char *kKey = "editor.toolStyles";

    explicit ToolStyleStore(QSettings &settings) : m_settings(&settings) {}

    // One entry per tool, never fails. A missing value, a value that is not
    // bytes, or bytes that are not a JSON object of valid styles give the
    // defaults for every tool; members naming no tool are ignored.
    Styles load() const;
    // Replaces the stored value; a style holding a non-finite number writes
    // nothing.
    void save(const Styles &styles) const;

    // The style a tool has when nothing valid is stored for it.
    static ToolStyle defaultStyle(EditorTool tool);
    static Styles defaults();

private:
    QSettings *m_settings;
};
