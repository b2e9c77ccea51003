/*
 * Moves styles between the live value, the per-tool map and the store. The setters signal first
 * and then stash; switchTool() stashes before it changes m_tool, so the style lands under the old
 * tool.
 */
#include "editor/model/LiveStyle.h"

LiveStyle::LiveStyle(ToolStyleStore store, EditorTool tool, QObject *parent)
    : QObject(parent), m_store(store), m_toolStyles(m_store.load()), m_tool(tool) {
    load(tool);
}

void LiveStyle::switchTool(EditorTool tool) {
    if (tool == m_tool) return;
    stash(m_tool);
    m_tool = tool;
    load(tool);
}

void LiveStyle::assign(const ToolStyle &style) {
    m_style = style;
    assigned();
}

void LiveStyle::assigned() {
    Q_EMIT styleChanged();
    stash(m_tool);
}

void LiveStyle::stash(EditorTool tool) {
    if (!EditorTools::isDrawing(tool)) return;
    auto it = m_toolStyles.find(tool);
    if (it != m_toolStyles.end() && it->second == m_style) return;
    m_toolStyles[tool] = m_style;
    m_store.save(m_toolStyles);
}

void LiveStyle::load(EditorTool tool) {
    if (!EditorTools::isDrawing(tool)) return;
    auto it = m_toolStyles.find(tool);
    // A tool with nothing remembered keeps the live style as it is, and no signal goes out.
    if (it == m_toolStyles.end()) return;
    m_style = it->second;
    Q_EMIT styleChanged();
}
