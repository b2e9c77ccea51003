/*
 * Keeps a short in-memory history of sent notices and matches lines read off a capture against it.
 * remember() appends to the history, isNoticeText() copies out the entries that are recent enough,
 * and isTextOf() compares the line with each copy.
 */
#include "core/OwnNoticeTexts.h"

#include "support/LooseTextMatch.h"

#include <QElapsedTimer>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct Sent {
    QString title;
    QString body;
    qint64 atMs = 0;
};

struct Memory {
    std::mutex lock;
    std::deque<Sent> sent;
    QElapsedTimer clock;
    Memory() { clock.start(); }
};

Memory &memory() {
    static Memory m;
    return m;
}

}  // namespace

void OwnNoticeTexts::remember(const QString &title, const QString &body) {
    Memory &m = memory();
    const std::lock_guard guard(m.lock);
    // Adding and trimming share one lock, so no reader sees more than kRemembered entries; a 17th
    // notice drops the oldest.
    m.sent.push_back({title, body, m.clock.elapsed()});
    while (m.sent.size() > size_t(kRemembered)) m.sent.pop_front();
}

bool OwnNoticeTexts::isTextOf(const QString &line, const QString &title, const QString &body) {
    // Shorter readings are too likely to be someone else's words.
    constexpr qsizetype kShortest = 10;
    if (LooseTextMatch::letters(line).size() < kShortest) return false;
    return LooseTextMatch::isWithin(line, title + u' ' + body);
}

bool OwnNoticeTexts::isNoticeText(const QString &line) {
    Memory &m = memory();
    std::vector<Sent> recent;
    {
        // The lock covers only the copying, so remember() doesn't wait for the text matching.
        const std::lock_guard guard(m.lock);
        const qint64 now = m.clock.elapsed();
        for (const Sent &s : m.sent) {
            if (now - s.atMs <= kRememberedMs) recent.push_back(s);
        }
    }
    return std::any_of(recent.begin(), recent.end(), [&](const Sent &s) { return isTextOf(line, s.title, s.body); });
}

void OwnNoticeTexts::forgetAll() {
    Memory &m = memory();
    const std::lock_guard guard(m.lock);
    m.sent.clear();
}
