#include "vault-window/VaultRecordFilter.h"

#include <QFutureWatcher>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

// A record's byte pairs and triples hashed into 8192 bits: a query whose
// pairs and triples are not all present is not in the text. A few bits set
// by other grams only let a record through to the real scan, never drop one.
struct VaultRecordFilter::GramBits {
    static constexpr int kBits = 8192;
    std::array<uint64_t, kBits / 64> words{};

    static uint32_t pairBit(uint8_t a, uint8_t b) { return ((uint32_t(a) << 8 | b) * 2654435761u) >> 19; }
    static uint32_t tripleBit(uint8_t a, uint8_t b, uint8_t c) {
        return ((uint32_t(a) << 16 | uint32_t(b) << 8 | c) * 2246822519u + 0x9e3779b9u) >> 19;
    }
    // The bits a text sets (or a query needs).
    template <typename Visit>
    static void visit(std::string_view text, Visit &&visitBit) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            visitBit(pairBit(bytes[i], bytes[i + 1]));
            if (i + 2 < text.size()) visitBit(tripleBit(bytes[i], bytes[i + 1], bytes[i + 2]));
        }
    }
    explicit GramBits(std::string_view text) {
        visit(text, [this](uint32_t bit) { words[bit >> 6] |= uint64_t(1) << (bit & 63); });
    }
    bool hasAll(const std::vector<uint32_t> &bits) const {
        for (uint32_t bit : bits)
            if (!(words[bit >> 6] & (uint64_t(1) << (bit & 63)))) return false;
        return true;
    }
};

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

namespace {

// Appends `text` case-folded as UTF-8.
void appendFolded(std::string &out, const QString &text) {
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
}

}  // namespace

std::string VaultRecordFilter::folded(const QString &text) {
    std::string out;
    out.reserve(size_t(text.size()) + 8);
    appendFolded(out, text);
    return out;
}

void VaultRecordFilter::fold(Entry &entry) {
    // One allocation for the record: folding rarely grows the text by more
    // than a few bytes, and worker threads pay dearly for fresh memory.
    const QString kind = kindName(entry.kind);
    // Made here, on the workers, rather than for every record as the window
    // opens: only a search reads it.
    const DetailFields &f = entry.fields;
    const QString detail =
        CaptureHistoryRecord::detailText(entry.kind, f.width, f.height, f.duration, f.resolution, f.fps);
    size_t size = size_t(entry.title.size() + kind.size() + detail.size()) + 8;
    if (entry.ocr) size += size_t(entry.ocr->size()) + 1;
    std::string out;
    out.reserve(size + size / 16);
    auto add = [&out](const QString &text) {
        appendFolded(out, text);
        out.push_back('\0');
    };
    add(entry.title);
    add(kind);
    add(detail);
    if (entry.ocr) add(*entry.ocr);
    entry.grams = std::make_shared<const GramBits>(out);
    entry.folded = std::move(out);
    entry.isFolded = true;
}

ParallelLoop VaultRecordFilter::foldAll(QThreadPool *pool, std::vector<Entry *> entries, int helpers) {
    const size_t count = entries.size();
    return ParallelLoop::start(pool, pool->maxThreadCount() - helpers, count,
                               [entries = std::move(entries)](size_t i) { fold(*entries[i]); });
}

VaultRecordFilter::VaultRecordFilter() {
    m_workers.setObjectName(QStringLiteral("com.quibra.vaultwindow.search"));
    // Leave a core or two to the window and the thumbnail workers.
    m_workers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 2, 1, 6));
    // Folding ahead of any search must not slow the window coming up or its
    // first thumbnails: it starts a moment later, on two threads.
    m_background.setObjectName(QStringLiteral("com.quibra.vaultwindow.fold"));
    m_background.setMaxThreadCount(2);
    m_foldTimer.setSingleShot(true);
    m_foldTimer.setInterval(kFoldDelayMs);
    m_foldTimer.callOnTimeout([this] {
        if (m_pending.empty()) return;
        m_folding = foldAll(&m_background, m_pending);
        m_foldingForSearch = false;
    });
}

VaultRecordFilter::~VaultRecordFilter() {
    m_foldTimer.stop();
    m_folding.cancel();
    m_folding.waitForFinished();
}

void VaultRecordFilter::waitForFolding() {
    m_foldTimer.stop();
    if (m_pending.empty()) return;
    // The background job runs on two threads; a search needs the rest now,
    // on all of them.
    m_folding.cancel();
    m_folding.waitForFinished();
    m_foldingForSearch = false;
    std::vector<Entry *> rest;
    for (Entry *entry : m_pending)
        if (!entry->isFolded) rest.push_back(entry);
    m_pending.clear();
    // This thread folds too.
    if (!rest.empty()) foldAll(&m_workers, rest, 1).waitForFinished();
}

bool VaultRecordFilter::hasUnfolded() const {
    if (m_pending.empty()) return false;
    if (m_folding.isRunning()) return true;
    // No job runs: its writes are all done, the flags can be read.
    return std::any_of(m_pending.begin(), m_pending.end(), [](const Entry *entry) { return !entry->isFolded; });
}

void VaultRecordFilter::foldInBackground(QObject *context, std::function<void()> done) {
    if (!hasUnfolded()) {
        done();
        return;
    }
    if (!m_foldingForSearch || !m_folding.isRunning()) {
        // The delayed two-thread job (or none yet) gives way to one on every
        // search worker, over what it had not reached.
        m_foldTimer.stop();
        m_folding.cancel();
        m_folding.waitForFinished();
        std::vector<Entry *> rest;
        for (Entry *entry : m_pending)
            if (!entry->isFolded) rest.push_back(entry);
        m_pending = std::move(rest);
        m_folding = foldAll(&m_workers, m_pending);
        m_foldingForSearch = true;
    }
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done();
    });
    watcher->setFuture(m_folding.future());
}

void VaultRecordFilter::update(const std::vector<CaptureHistoryRecord> &records) {
    // The job reads and writes the entries: stop it where it is; what it
    // did not reach is folded by the next one.
    m_foldTimer.stop();
    m_folding.cancel();
    m_folding.waitForFinished();
    m_foldingForSearch = false;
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
        next.push_back(Entry{record.id, record.kind, created, fields, record.title, record.ocrText, {}, {}, false});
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
    m_foldTimer.start();
}

std::vector<int> VaultRecordFilter::scan(const std::vector<int> *candidates, std::optional<CaptureHistoryKind> kind,
                                         const std::string &needle) const {
    const size_t count = candidates ? candidates->size() : m_entries.size();
    std::vector<uint32_t> needed;
    GramBits::visit(needle, [&needed](uint32_t bit) { needed.push_back(bit); });
    auto test = [&](size_t at) {
        const int i = candidates ? (*candidates)[at] : int(at);
        const Entry &entry = m_entries[size_t(i)];
        if (kind && entry.kind != *kind) return false;
        if (needle.empty()) return true;
        if (entry.grams && !entry.grams->hasAll(needed)) return false;
        return memmem(entry.folded.data(), entry.folded.size(), needle.data(), needle.size()) != nullptr;
    };
    // One thread: with the bits skipping what cannot match and common words
    // found early in each text, a scan is short, and waking workers would
    // cost more than it saves on a busy machine.
    std::vector<int> out;
    for (size_t at = 0; at < count; ++at)
        if (test(at)) out.push_back(candidates ? (*candidates)[at] : int(at));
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
