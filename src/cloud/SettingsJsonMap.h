#pragma once

#include "support/JsonFwd.h"

class QSettings;

// A map of small JSON objects (one per file) kept as one text value of the
// settings. A hand-edited or damaged value costs only its damaged entries:
// an entry nested deeper than `maxDepth` is dropped, the others stay; text
// over 4 MiB reads as an empty map.
namespace SettingsJsonMap {

Json read(const QSettings &store, const char *key, int maxDepth);
// Writes the map and syncs the settings file at once.
void write(QSettings &store, const char *key, const Json &map);

}  // namespace SettingsJsonMap
