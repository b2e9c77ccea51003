/*
 * Reads single settings by checking the stored variant's type before converting it, and returns
 * the caller's fallback where the type or text doesn't fit. Writes update the store and then pass
 * it on to be saved.
 */
#include "core/TypedSettings.h"

#include "support/SettingsWriteBehind.h"

#include <cmath>

QString TypedSettings::readString(const char *key, const QString &fallback) const {
    const QVariant v = m_store.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString) return fallback;
    return v.toString();
}

int TypedSettings::readInt(const char *key, int fallback) const {
    const QVariant v = m_store.value(QLatin1String(key));
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok ? n : fallback;
    }
    // Text that isn't a whole int falls back: "12" reads as 12, "12.5" and "3000000000" do not.
    if (v.typeId() != QMetaType::QString) return fallback;
    bool ok = false;
    const int n = v.toString().toInt(&ok);  // the INI file keeps numbers as text
    return ok ? n : fallback;
}

bool TypedSettings::readBool(const char *key, bool fallback) const {
    const QVariant v = m_store.value(QLatin1String(key));
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() != QMetaType::QString) return fallback;
    const QString text = v.toString();
    // The match is exact and case-sensitive, so "True" or "1" gives the fallback.
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return fallback;
}

double TypedSettings::readDouble(const char *key, double fallback) const {
    const QVariant v = m_store.value(QLatin1String(key));
    // ok stays false for other types, which leads to the fallback below; isfinite also turns away
    // text such as "inf" or "nan".
    bool ok = false;
    double d = fallback;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
        d = v.toDouble(&ok);
    else if (v.typeId() == QMetaType::QString)
        d = v.toString().toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

void TypedSettings::write(const char *key, const QVariant &value) {
    m_store.setValue(QLatin1String(key), value);
    SettingsWriteBehind::save(m_store);
}
