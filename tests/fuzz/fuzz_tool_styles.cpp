// The remembered tool styles: a settings value holding JSON bytes.

#include "FuzzTarget.h"

#include "editor/model/ToolStyleStore.h"

#include <QSettings>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Values set here stay in the settings object's memory; nothing is written.
    static QSettings settings(Fuzz::workDir().filePath("styles.conf"), QSettings::IniFormat);
    settings.setValue(QLatin1String(ToolStyleStore::kKey), Fuzz::bytes(data, size));
    const ToolStyleStore store(settings);
    const ToolStyleStore::Styles styles = store.load();
    Fuzz::require(styles.size() == ToolStyleStore::defaults().size(), "a tool without a style");
    return 0;
}
