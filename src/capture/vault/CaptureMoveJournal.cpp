/*
 * Turns a relocation journal into JSON and back, and writes or reads it as a file. write() encodes
 * and replaces the file atomically; read() checks the file, then decodes it. Decoding is strict
 * about the mode, the folder and the entries array but lenient about single entries, so one
 * damaged entry does not cost the others. Paths that come out of it are absolute and free of NUL
 * characters, which recovery relies on when it hands them to system calls.
 */
#include "capture/vault/CaptureMoveJournal.h"

#include "support/AtomicFile.h"
#include "support/BoundedJson.h"
#include "support/RegularFile.h"

#include <QDir>
#include <QFile>

namespace CaptureMoveJournal {

namespace {

// These words are the file format and must match stateFromText(), or entries written here are
// skipped when read back.
const char *stateText(State state) {
    switch (state) {
        case State::planned:
            return "planned";
        case State::done:
            return "done";
        case State::failed:
            return "failed";
    }
    // Reached only by a value outside the enum.
    return "planned";
}

std::optional<State> stateFromText(const QString &text) {
    if (text == QLatin1String("planned")) return State::planned;
    if (text == QLatin1String("done")) return State::done;
    if (text == QLatin1String("failed")) return State::failed;
    return std::nullopt;
}

bool isAbsolutePath(const QString &path) {
    // A NUL would end the path early in a C call such as lstat() or unlink(), which would then act
    // on a different file from the one named.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

std::optional<Entry> entryFrom(const Json &object) {
    if (!object.is_object()) return std::nullopt;
    const auto idText = JsonAdapters::readString(object, "id");
    const auto source = JsonAdapters::readString(object, "source");
    const auto destination = JsonAdapters::readString(object, "destination");
    const auto stateName = JsonAdapters::readString(object, "state");
    if (!idText || !source || !destination || !stateName) return std::nullopt;
    const auto id = JsonAdapters::parseUuidStrict(*idText);
    const auto state = stateFromText(*stateName);
    // An unknown state drops the entry instead of counting as planned, because recovery decides
    // from the state whether a file at the destination belongs to the capture.
    if (!id || !state || !isAbsolutePath(*source) || !isAbsolutePath(*destination)) return std::nullopt;
    return Entry{*id, *source, *destination, *state};
}

}  // namespace

QByteArray encode(const Journal &journal) {
    Json entries = Json::array();
    for (const Entry &entry : journal.entries) {
        Json object = Json::object();
        object["id"] = JsonAdapters::uuidString(entry.id).toStdString();
        object["source"] = entry.source.toStdString();
        object["destination"] = entry.destination.toStdString();
        object["state"] = stateText(entry.state);
        entries.push_back(std::move(object));
    }
    Json object = Json::object();
    object["mode"] = journal.move ? "move" : "copy";
    object["folder"] = journal.folder.toStdString();
    object["entries"] = std::move(entries);
    return QByteArray::fromStdString(object.dump());
}

std::optional<Journal> decode(const QByteArray &bytes) {
    // Tested before parsing, and here as well as in read(), since decode() can be called with
    // bytes from elsewhere.
    if (bytes.size() > kMaxBytes) return std::nullopt;
    const Json object = BoundedJson::parse(bytes);
    if (!object.is_object()) return std::nullopt;
    const auto mode = JsonAdapters::readString(object, "mode");
    const auto folder = JsonAdapters::readString(object, "folder");
    const auto entries = object.find("entries");
    if (!mode || (*mode != QLatin1String("move") && *mode != QLatin1String("copy"))) return std::nullopt;
    // The end() test has to come before is_array(), as a missing key leaves no element to look at.
    if (!folder || !isAbsolutePath(*folder) || entries == object.end() || !entries->is_array()) return std::nullopt;
    Journal journal;
    journal.move = *mode == QLatin1String("move");
    journal.folder = *folder;
    for (const Json &element : *entries) {
        // An empty array, or one in which no entry reads, still gives a valid journal, just
        // without entries.
        if (auto entry = entryFrom(element)) journal.entries.push_back(std::move(*entry));
    }
    return journal;
}

bool write(const QString &path, const Journal &journal) {
    return bool(AtomicFile::write(path, encode(journal)));
}

Loaded read(const QString &path) {
    Loaded loaded;
    QFile file;
    const RegularFile::Check check = RegularFile::open(file, path, kMaxBytes);
    if (check.status == RegularFile::Status::missing) return loaded;
    // Set before the check is judged, so a caller can tell three cases apart: nothing there,
    // something there that cannot be read or decoded (present without a journal), and a usable
    // journal.
    loaded.present = true;
    if (!check) return loaded;
    loaded.journal = decode(file.readAll());
    return loaded;
}

}  // namespace CaptureMoveJournal
