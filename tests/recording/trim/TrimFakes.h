/*
 * Supplies a TrimServices set whose player and exporter record their calls and whose duration is
 * fixed by the test. The services own both fakes, while FakeTrimParts keeps plain pointers for
 * inspecting them. Those pointers last only as long as the fakes, and the parts must outlive any
 * use of the notify callback, which writes into them.
 */
#pragma once

#include "recording/trim/TrimController.h"

#include <QList>

// A player that only remembers what it was asked.
class FakeTrimPlayer : public TrimPlayer {
public:
    // Adds to the same list as setRate(), so the list shows both kinds of call in order.
    void play(float rate) override {
        playing = true;
        rates << rate;
    }
    void pause() override { playing = false; }
    void setRate(float rate) override { rates << rate; }
    // The position moves at once and only here; playing doesn't advance it.
    void seekExact(int64_t ms) override {
        seeks << ms;
        position = ms;
    }
    int64_t positionMs() const override { return position; }

    bool playing = false;
    int64_t position = 0;
    QList<int64_t> seeks;
    QList<float> rates;
};

// An export the test finishes by hand.
class FakeTrimExporter : public TrimExporter {
public:
    bool start(const QString &source, int64_t startMs, int64_t endMs, std::function<void(float)> onProgress,
               std::function<void(const TrimExportResult &)> onDone) override {
        // A second start during an export is refused before anything is recorded, so the count and
        // range still describe the first.
        if (running) return false;
        running = true;
        ++starts;
        range = {startMs, endMs};
        progress = std::move(onProgress);
        done = std::move(onDone);
        this->source = source;
        return true;
    }
    // Needs an earlier start(), since calling an empty std::function throws. The running flag is
    // cleared first, so the callback sees an idle exporter.
    void finish(bool ok) {
        running = false;
        done({ok, source, ok ? QString() : QStringLiteral("trim:exportFailed")});
    }

    bool running = false;
    int starts = 0;
    QString source;
    std::pair<int64_t, int64_t> range;
    std::function<void(float)> progress;
    std::function<void(const TrimExportResult &)> done;
};

struct FakeTrimParts {
    FakeTrimPlayer *player = nullptr;
    FakeTrimExporter *exporter = nullptr;
    QList<QPair<QString, QString>> notices;
};

// Services over the fakes; the duration is `seconds` (nullopt: unreadable).
inline TrimServices fakeTrimServices(FakeTrimParts &parts, std::optional<double> seconds) {
    TrimServices services;
    auto player = std::make_unique<FakeTrimPlayer>();
    auto exporter = std::make_unique<FakeTrimExporter>();
    // The pointers are taken before the moves below, which leave both local unique_ptrs null.
    parts.player = player.get();
    parts.exporter = exporter.get();
    services.player = std::move(player);
    services.exporter = std::move(exporter);
    services.notify = [&parts](const QString &title, const QString &body) { parts.notices << qMakePair(title, body); };
    services.probeDuration = [seconds](const QString &) { return seconds; };
    return services;
}
