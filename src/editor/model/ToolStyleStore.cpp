/*
 * Keeps the styles of all tools as one JSON value in the settings. load() starts from the built-in
 * defaults and lays the stored styles over them only after every member has parsed. save() turns
 * the map into text, replaces the value and passes the settings on to SettingsWriteBehind.
 */
#include "editor/model/ToolStyleStore.h"

#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"
#include "support/SettingsWriteBehind.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

ToolStyle ToolStyleStore::defaultStyle(EditorTool tool) {
    ToolStyle style;
    if (tool == EditorTool::highlighter) {
        style.color = RGBAColor{1.0, 0.84, 0.15, 1.0};
        style.strokeWidth = 18.0;
        style.opacity = 0.4;
    } else if (tool == EditorTool::spotlight) {
        style.opacity = 0.68;
    }
    return style;
}

ToolStyleStore::Styles ToolStyleStore::defaults() {
    Styles styles;
    for (EditorTool tool : EditorTools::allCases()) styles[tool] = defaultStyle(tool);
    return styles;
}

ToolStyleStore::Styles ToolStyleStore::load() const {
    Styles styles = defaults();
    const QVariant value = m_settings->value(QLatin1String(kKey));
    // Checked by type because toByteArray() would also convert other types, such as a string.
    if (value.typeId() != QMetaType::QByteArray) return styles;
    const QByteArray data = value.toByteArray();

    const Json json = BoundedJson::parse(data);
    if (json.is_discarded() || !json.is_object()) return styles;

    // One bad member discards every stored member.
    Styles stored;
    for (auto it = json.begin(); it != json.end(); ++it) {
        // The style is parsed before the name is looked up, so a malformed style discards
        // everything even under a name that matches no tool.
        const auto style = ToolStyle::fromJson(it.value());
        if (!style) return styles;
        if (const auto tool = EditorTools::fromRawValue(JsonAdapters::toQString(it.key()))) stored[*tool] = *style;
    }
    // Tools without a stored member keep their default: with only the highlighter stored, the
    // spotlight still has opacity 0.68.
    for (const auto &[tool, style] : stored) styles[tool] = style;
    return styles;
}

void ToolStyleStore::save(const Styles &styles) const {
    Json json = Json::object();
    for (const auto &[tool, style] : styles) json[EditorTools::rawValue(tool).toStdString()] = style.toJson();
    const auto text = JsonAdapters::dumpChecked(json);
    // When the text cannot be produced, the previously stored value stays.
    if (!text) return;
    m_settings->setValue(QLatin1String(kKey), QByteArray(text->data(), static_cast<qsizetype>(text->size())));
    SettingsWriteBehind::save(*m_settings);
}
