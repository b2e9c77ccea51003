/*
 * Keeps upload resume points in a single settings value, a JSON map keyed by file path. Each call
 * reads the whole map afresh and changes write it back whole, so no copy is cached between calls.
 */
#include "cloud/ResumePointStore.h"

#include "cloud/SettingsJsonMap.h"
#include "support/BoundedJson.h"
#include "support/JsonAdapters.h"

#include <QSettings>

namespace {

// The map is one level, each point a flat object; a few files at a time.
constexpr int kResumePointDepth = 2;

}  // namespace

std::optional<TusResumePoint> ResumePointStore::point(const QString &path) const {
    const Json all = SettingsJsonMap::read(m_store, kKey, kResumePointDepth);
    const auto entry = all.find(path.toStdString());
    if (entry == all.end()) return std::nullopt;
    return TusResumePoint::fromJson(QByteArray::fromStdString(entry->dump()));
}

void ResumePointStore::setPoint(const QString &path, const TusResumePoint &point) {
    Json all = SettingsJsonMap::read(m_store, kKey, kResumePointDepth);
    // Parsed first so that the point is stored as a nested object, not as a quoted string; point()
    // dumps it back to text for decoding.
    all[path.toStdString()] = BoundedJson::parse(point.toJson());
    SettingsJsonMap::write(m_store, kKey, all);
}

void ResumePointStore::clear(const QString &path) {
    // Without a stored map there is nothing to remove, and the settings are not written.
    if (!m_store.contains(QLatin1String(kKey))) return;
    Json all = SettingsJsonMap::read(m_store, kKey, kResumePointDepth);
    all.erase(path.toStdString());
    SettingsJsonMap::write(m_store, kKey, all);
}
