// The settings file (Quibra.conf, QSettings INI) as the settings model reads
// it at start: every property, whatever the file holds.

#include "FuzzTarget.h"

#include "core/SettingsModel.h"

#include <QFile>
#include <QMetaProperty>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = Fuzz::workDir().filePath("Quibra.conf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    SettingsModel model(path, nullptr, Fuzz::workDir().filePath("autostart"));
    const QMetaObject *meta = model.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) meta->property(i).read(&model);
    return 0;
}
