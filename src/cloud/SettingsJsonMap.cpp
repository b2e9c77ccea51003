/*
 * Loads and stores a JSON map as one text value of a QSettings store, giving an empty object for
 * whatever cannot be read as a map.
 */
#include "cloud/SettingsJsonMap.h"

#include "support/BoundedJson.h"
#include "support/SettingsWriteBehind.h"

#include <QSettings>

namespace SettingsJsonMap {

Json read(const QSettings &store, const char *key, int maxDepth) {
    const QVariant value = store.value(QLatin1String(key));
    // A missing key gives an invalid QVariant and ends here too.
    if (value.typeId() != QMetaType::QString) return Json::object();
    const std::string text = value.toString().toStdString();
    Json map = BoundedJson::parseDroppingDeep(text, maxDepth, size_t(4) << 20);
    return map.is_object() ? map : Json::object();
}

void write(QSettings &store, const char *key, const Json &map) {
    store.setValue(QLatin1String(key), QString::fromStdString(map.dump()));
    SettingsWriteBehind::save(store);
}

}  // namespace SettingsJsonMap
