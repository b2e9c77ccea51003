/*
 * Keeps the stamps of all video files in one JSON map in the settings, keyed by file path. Nothing
 * is cached: a getter decodes the map afresh, and a setter reads it, changes the entry for one
 * path and writes the whole map back. Recording a finished upload also drops the entries of files
 * that no longer exist.
 */
#include "cloud/VideoStampStore.h"

#include "cloud/SettingsJsonMap.h"
#include "support/JsonAdapters.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// Each file's entry holds its stamps, each a flat object.
constexpr int kStampDepth = 3;

// The member `name` of the entry for `path`, when it is an object.
const Json *member(const Json &all, const QString &path, const char *name) {
    const auto entry = all.find(path.toStdString());
    if (entry == all.end() || !entry->is_object()) return nullptr;
    const auto found = entry->find(name);
    return found != entry->end() && found->is_object() ? &*found : nullptr;
}

// Gives a stamp only when both members are integers: a null object, a missing member or a fraction
// such as 12.5 gives nothing, not a half-filled stamp.
std::optional<VideoFileStamp> stampFrom(const Json *object) {
    if (!object) return std::nullopt;
    const auto size = object->find("size");
    const auto modified = object->find("modified");
    if (size == object->end() || !size->is_number_integer()) return std::nullopt;
    if (modified == object->end() || !modified->is_number_integer()) return std::nullopt;
    return VideoFileStamp{size->get<qint64>(), modified->get<qint64>()};
}

Json toJson(const VideoFileStamp &stamp) {
    Json object = Json::object();
    object["size"] = stamp.size;
    object["modified"] = stamp.modifiedMs;
    return object;
}

// Creates the entry when the path has none and replaces one that is not an object. An existing
// object keeps its other members, so setSending leaves an earlier "uploaded" in place.
Json &entryFor(Json &all, const QString &path) {
    Json &entry = all[path.toStdString()];
    if (!entry.is_object()) entry = Json::object();
    return entry;
}

}  // namespace

std::optional<VideoFileStamp> VideoStampStore::sending(const QString &path) const {
    const Json all = SettingsJsonMap::read(m_store, kKey, kStampDepth);
    return stampFrom(member(all, path, "sending"));
}

void VideoStampStore::setSending(const QString &path, const VideoFileStamp &stamp) {
    Json all = SettingsJsonMap::read(m_store, kKey, kStampDepth);
    entryFor(all, path)["sending"] = toJson(stamp);
    SettingsJsonMap::write(m_store, kKey, all);
}

std::optional<VideoStampStore::Uploaded> VideoStampStore::uploaded(const QString &path) const {
    const Json all = SettingsJsonMap::read(m_store, kKey, kStampDepth);
    const Json *object = member(all, path, "uploaded");
    const auto stamp = stampFrom(object);
    if (!stamp) return std::nullopt;
    // A stamp without a readable link counts as no upload.
    const auto link = JsonAdapters::readString(*object, "link");
    if (!link) return std::nullopt;
    return Uploaded{*stamp, *link};
}

void VideoStampStore::setUploaded(const QString &path, const VideoFileStamp &stamp, const QString &link) {
    Json all = SettingsJsonMap::read(m_store, kKey, kStampDepth);
    // Files that are gone need no stamp: the text stays as small as the
    // captures that still exist.
    for (auto it = all.begin(); it != all.end();) {
        if (!QFileInfo(QString::fromStdString(it.key())).isFile())
            it = all.erase(it);
        else
            ++it;
    }
    // Looked up only after the pruning, which drops this path's own entry too if its file is gone;
    // the entry is then created anew.
    Json &entry = entryFor(all, path);
    entry.erase("sending");
    Json uploaded = toJson(stamp);
    uploaded["link"] = link.toStdString();
    entry["uploaded"] = std::move(uploaded);
    SettingsJsonMap::write(m_store, kKey, all);
}
