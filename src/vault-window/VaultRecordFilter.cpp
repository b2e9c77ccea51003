#include "vault-window/VaultRecordFilter.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <string_view>

QString VaultRecordFilter::kindName(CaptureHistoryKind kind) {
    switch (kind) {
        case CaptureHistoryKind::screenshot:
            return QStringLiteral("Screenshot");
        case CaptureHistoryKind::scrollSnip:
            return QStringLiteral("Scroll Snip");
        case CaptureHistoryKind::video:
            return QStringLiteral("Video");
    }
    return {};
}

QString VaultRecordFilter::normalizedQuery(const QString &searchText) {
    return searchText.trimmed();
}

std::string VaultRecordFilter::folded(const QString &text) {
    std::string out;
    out.reserve(size_t(text.size()) + 8);
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = units[i];
        if (c < 0x80) {
            // ASCII, most of any recognised text: folding is lower-casing.
            out.push_back(char(c >= u'A' && c <= u'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        // A run of other characters goes through Qt's full folding; folding
        // is per character, so runs folded apart equal the whole folded.
        qsizetype j = i + 1;
        while (j < n && units[j] >= 0x80) ++j;
        const QByteArray run =
            QString::fromRawData(reinterpret_cast<const QChar *>(units + i), j - i).toCaseFolded().toUtf8();
        out.append(run.constData(), size_t(run.size()));
        i = j;
    }
    return out;
}

void VaultRecordFilter::fold(Entry &entry) {
    std::string out;
    auto add = [&out](const QString &text) {
        out += folded(text);
        out.push_back('\0');
    };
    add(entry.title);
    add(kindName(entry.kind));
    add(entry.detail);
    if (entry.ocr) add(*entry.ocr);
    entry.folded = std::move(out);
    entry.isFolded = true;
}

VaultRecordFilter::~VaultRecordFilter() {
    m_folding.cancel();
    m_folding.waitForFinished();
}

void VaultRecordFilter::waitForFolding() {
    m_folding.waitForFinished();
}

void VaultRecordFilter::update(const std::vector<CaptureHistoryRecord> &records) {
    // The job reads and writes the entries: stop it where it is; what it
    // did not reach is folded by the next one.
    m_folding.cancel();
    m_folding.waitForFinished();
    m_pending.clear();
    m_memos.clear();

    QHash<QUuid, int> previous;
    previous.reserve(int(m_entries.size()));
    for (int i = 0; i < int(m_entries.size()); ++i) previous.insert(m_entries[size_t(i)].id, i);

    std::vector<Entry> next;
    next.reserve(records.size());
    for (const CaptureHistoryRecord &record : records) {
        const qint64 created = record.createdAt.toMSecsSinceEpoch();
        const DetailFields fields{record.width, record.height, record.duration, record.resolution, record.fps};
        const auto it = previous.constFind(record.id);
        if (it != previous.constEnd()) {
            Entry &old = m_entries[size_t(*it)];
            if (old.kind == record.kind && old.fields == fields && old.title == record.title &&
                old.ocr == record.ocrText) {
                old.createdMs = created;
                next.push_back(std::move(old));
                continue;
            }
        }
        next.push_back(
            Entry{record.id, record.kind, created, fields, record.title, record.detailText(), record.ocrText, {}, false});
    }
    m_entries = std::move(next);

    for (Entry &entry : m_entries)
        if (!entry.isFolded) m_pending.push_back(&entry);
    if (m_pending.empty()) return;
    // A few records fold in no time here; many go to the workers.
    if (m_pending.size() < 64) {
        for (Entry *entry : m_pending) fold(*entry);
        m_pending.clear();
        return;
    }
    m_folding = QtConcurrent::map(m_pending, [](Entry *entry) { fold(*entry); });
}

std::vector<int> VaultRecordFilter::scan(const std::vector<int> *candidates, std::optional<CaptureHistoryKind> kind,
                                         const std::string &needle) const {
    const size_t count = candidates ? candidates->size() : m_entries.size();
    auto test = [&](size_t at) {
        const int i = candidates ? (*candidates)[at] : int(at);
        const Entry &entry = m_entries[size_t(i)];
        if (kind && entry.kind != *kind) return false;
        if (needle.empty()) return true;
        return memmem(entry.folded.data(), entry.folded.size(), needle.data(), needle.size()) != nullptr;
    };
    // Scanning megabytes of recognised text: in slices on the workers, each
    // keeping its matches in order, joined in slice order.
    constexpr size_t kSlice = 512;
    if (needle.empty() || count < 2 * kSlice) {
        std::vector<int> out;
        for (size_t at = 0; at < count; ++at)
            if (test(at)) out.push_back(candidates ? (*candidates)[at] : int(at));
        return out;
    }
    struct Slice {
        size_t begin = 0, end = 0;
        std::vector<int> matches;
    };
    std::vector<Slice> slices;
    for (size_t begin = 0; begin < count; begin += kSlice) slices.push_back({begin, std::min(count, begin + kSlice), {}});
    QtConcurrent::blockingMap(slices, [&](Slice &slice) {
        for (size_t at = slice.begin; at < slice.end; ++at)
            if (test(at)) slice.matches.push_back(candidates ? (*candidates)[at] : int(at));
    });
    std::vector<int> out;
    size_t total = 0;
    for (const Slice &slice : slices) total += slice.matches.size();
    out.reserve(total);
    for (const Slice &slice : slices) out.insert(out.end(), slice.matches.begin(), slice.matches.end());
    return out;
}

void VaultRecordFilter::remember(std::optional<CaptureHistoryKind> kind, const std::string &needle,
                                 const std::vector<int> &matches) {
    constexpr size_t kMemos = 24;
    if (m_memos.size() >= kMemos) m_memos.erase(m_memos.begin());
    m_memos.push_back({kind, needle, matches});
}

std::vector<int> VaultRecordFilter::filter(std::optional<CaptureHistoryKind> kind, const QString &searchText) {
    const std::string needle = folded(normalizedQuery(searchText));
    // No field holds a NUL; the joined text must not match across fields.
    if (needle.find('\0') != std::string::npos) return {};
    if (needle.empty()) {
        if (!kind) {
            std::vector<int> all(m_entries.size());
            for (int i = 0; i < int(all.size()); ++i) all[size_t(i)] = i;
            return all;
        }
        return scan(nullptr, kind, needle);
    }
    waitForFolding();
    // The same query again (a letter deleted after typing it): its answer.
    // Else the narrowest earlier query it extends: every match of the longer
    // query is a match of the shorter.
    const Memo *narrowest = nullptr;
    for (auto it = m_memos.rbegin(); it != m_memos.rend(); ++it) {
        if (it->kind != kind || needle.find(it->needle) == std::string::npos) continue;
        if (it->needle == needle) return it->matches;
        if (!narrowest || it->matches.size() < narrowest->matches.size()) narrowest = &*it;
    }
    std::vector<int> out = scan(narrowest ? &narrowest->matches : nullptr, kind, needle);
    remember(kind, needle, out);
    return out;
}

std::vector<int> VaultRecordFilter::filter(const std::vector<CaptureHistoryRecord> &records,
                                           std::optional<CaptureHistoryKind> kind, const QString &searchText) {
    VaultRecordFilter index;
    index.update(records);
    return index.filter(kind, searchText);
}

namespace VaultSelection {

std::optional<QUuid> normalized(const std::optional<QUuid> &selection, const std::vector<QUuid> &filteredIDs) {
    if (selection && std::find(filteredIDs.begin(), filteredIDs.end(), *selection) != filteredIDs.end())
        return selection;
    if (filteredIDs.empty()) return std::nullopt;
    return filteredIDs.front();
}

const CaptureHistoryRecord *selectedRecord(const std::vector<CaptureHistoryRecord> &records,
                                           const std::vector<int> &filtered, const std::optional<QUuid> &selection) {
    if (selection) {
        for (const CaptureHistoryRecord &record : records)
            if (record.id == *selection) return &record;
    }
    if (filtered.empty()) return nullptr;
    return &records[size_t(filtered.front())];
}

}  // namespace VaultSelection
