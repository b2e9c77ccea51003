#pragma once

#include "capture/DelayedTaskScheduler.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// A clock moved by hand: scheduled work runs when the test advances past it.
class FakeScheduler : public DelayedTaskScheduler {
public:
    qint64 nowMs = 0;

    std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> work) override {
        auto alive = std::make_shared<bool>(true);
        m_entries.push_back({nowMs + delay.count(), std::move(work), alive});
        return std::make_unique<Handle>(alive);
    }
    void advance(qint64 ms) {
        const qint64 until = nowMs + ms;
        for (;;) {
            auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                         [](const Entry &a, const Entry &b) { return a.due < b.due; });
            if (next == m_entries.end() || next->due > until) break;
            Entry entry = std::move(*next);
            m_entries.erase(next);
            nowMs = entry.due;
            if (*entry.alive) entry.work();
        }
        nowMs = until;
    }
    int pending() const {
        return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return *e.alive; }));
    }

private:
    struct Handle : ScheduledTask {
        explicit Handle(std::shared_ptr<bool> alive) : alive(std::move(alive)) {}
        ~Handle() override { *alive = false; }
        std::shared_ptr<bool> alive;
    };
    struct Entry {
        qint64 due;
        std::function<void()> work;
        std::shared_ptr<bool> alive;
    };
    std::vector<Entry> m_entries;
};
