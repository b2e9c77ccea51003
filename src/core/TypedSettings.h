#pragma once

#include "support/EnumTexts.h"

#include <QSettings>
#include <QString>
#include <QVariant>

// Typed reads and writes of single keys in the settings file. A missing or
// wrongly typed value reads as the fallback and a read never writes; the
// INI file keeps numbers and switches as text, which reads as its type.
// Every write goes to the file at once, on a worker (SettingsWriteBehind).
class TypedSettings {
public:
    explicit TypedSettings(QSettings &store) : m_store(store) {}

    QString readString(const char *key, const QString &fallback) const;
    int readInt(const char *key, int fallback) const;
    bool readBool(const char *key, bool fallback) const;
    // A value that is not finite reads as the fallback.
    double readDouble(const char *key, double fallback) const;
    template <typename E>
    E readEnum(const char *key, E fallback) const {
        return enumFromText<E>(readString(key, QString())).value_or(fallback);
    }
    void write(const char *key, const QVariant &value);

private:
    QSettings &m_store;
};
