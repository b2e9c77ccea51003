#include "cloud/ResumePointStore.h"

#include "support/BoundedJson.h"

#include <QSettings>

namespace {

// The map is one level, each point a flat object; a few files at a time.
constexpr int kMaxDepth = 2;
constexpr size_t kMaxBytes = size_t(4) << 20;

Json readAll(const QSettings &store) {
    const QVariant value = store.value(QLatin1String(ResumePointStore::kKey));
    if (value.typeId() != QMetaType::QString) return Json::object();
    const std::string text = value.toString().toStdString();
    // A hand-edited or damaged value: an entry nested too deep is dropped
    // (it was no resume point), the other files' points stay.
    Json object = BoundedJson::parseDroppingDeep(text, kMaxDepth, kMaxBytes);
    return object.is_object() ? object : Json::object();
}

void writeAll(QSettings &store, const Json &object) {
    store.setValue(QLatin1String(ResumePointStore::kKey), QString::fromStdString(object.dump()));
    store.sync();
}

}  // namespace

std::optional<TusResumePoint> ResumePointStore::point(const QString &path) const {
    const Json all = readAll(m_store);
    const auto entry = all.find(path.toStdString());
    if (entry == all.end()) return std::nullopt;
    return TusResumePoint::fromJson(QByteArray::fromStdString(entry->dump()));
}

void ResumePointStore::setPoint(const QString &path, const TusResumePoint &point) {
    Json all = readAll(m_store);
    all[path.toStdString()] = BoundedJson::parse(point.toJson());
    writeAll(m_store, all);
}

void ResumePointStore::clear(const QString &path) {
    if (!m_store.contains(QLatin1String(kKey))) return;
    Json all = readAll(m_store);
    all.erase(path.toStdString());
    writeAll(m_store, all);
}
