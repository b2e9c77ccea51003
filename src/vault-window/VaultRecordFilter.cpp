#include "vault-window/VaultRecordFilter.h"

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

std::string VaultRecordFilter::fold(const Entry &entry) {
    std::string out;
    auto add = [&out](const QString &text) {
        out += text.toCaseFolded().toStdString();
        out.push_back('\0');
    };
    add(entry.title);
    add(kindName(entry.kind));
    add(entry.detail);
    if (entry.ocr) add(*entry.ocr);
    return out;
}

void VaultRecordFilter::update(const std::vector<CaptureHistoryRecord> &records) {
    QHash<QUuid, int> previous;
    previous.reserve(int(m_entries.size()));
    for (int i = 0; i < int(m_entries.size()); ++i) previous.insert(m_entries[i].id, i);

    std::vector<Entry> next;
    next.reserve(records.size());
    for (const CaptureHistoryRecord &record : records) {
        Entry entry{record.id, record.kind, record.title, record.detailText(), record.ocrText, {}};
        const auto it = previous.constFind(record.id);
        if (it != previous.constEnd()) {
            Entry &old = m_entries[*it];
            if (old.kind == entry.kind && old.title == entry.title && old.detail == entry.detail &&
                old.ocr == entry.ocr) {
                next.push_back(std::move(old));
                continue;
            }
        }
        entry.folded = fold(entry);
        next.push_back(std::move(entry));
    }
    m_entries = std::move(next);
    m_lastValid = false;
}

std::vector<int> VaultRecordFilter::filter(std::optional<CaptureHistoryKind> kind, const QString &searchText) {
    const QString query = normalizedQuery(searchText);
    const std::string needle = query.toCaseFolded().toStdString();
    std::vector<int> out;
    if (needle.find('\0') != std::string::npos) {
        // No field holds a NUL; the joined text must not match across fields.
        m_lastValid = false;
        return out;
    }
    // Typing on: every match of the longer query is a match of the shorter.
    const bool narrow =
        m_lastValid && m_lastKind == kind && !needle.empty() && needle.find(m_lastQuery) != std::string::npos;
    auto test = [&](int i) {
        const Entry &entry = m_entries[size_t(i)];
        if (kind && entry.kind != *kind) return;
        if (!needle.empty() && !memmem(entry.folded.data(), entry.folded.size(), needle.data(), needle.size())) return;
        out.push_back(i);
    };
    if (narrow) {
        for (int i : m_lastMatches) test(i);
    } else {
        for (int i = 0; i < int(m_entries.size()); ++i) test(i);
    }
    m_lastKind = kind;
    m_lastQuery = needle;
    m_lastMatches = out;
    m_lastValid = true;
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
