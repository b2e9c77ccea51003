#include "scroll/MotionModelBuilder.h"

#include "support/AppLog.h"
#include "scroll/FrameComparison.h"
#include "scroll/PageMotionAnalyzer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>

namespace MotionModelBuilder {

namespace {

struct Candidate {
    int a, b, c;
    int travel;
    int mismatch;
};

struct PairCandidate {
    int previous;
    int current;
    int travel;
};

}  // namespace

std::optional<PageMotionModel> buildMotionModel(const std::vector<QImage> &triple, int commanded) {
    if (triple.size() != 3) return std::nullopt;
    const QImage a = FrameComparison::normalized(triple[0]);
    const QImage b = FrameComparison::normalized(triple[1]);
    const QImage c = FrameComparison::normalized(triple[2]);
    QElapsedTimer clock;
    clock.start();
    auto model = PageMotionAnalyzer::analyze(a, b, c, commanded);
    logg(LogArea::capture, QString::asprintf("  motion model took %.0fms", clock.nsecsElapsed() / 1e6));
    return model;
}

std::optional<PageMotionModel> buildManualMotionModel(const std::vector<QImage> &frames) {
    return buildManualMotionModel(ImageFrames(frames));
}

std::optional<PageMotionModel> buildManualMotionModel(const FrameSource &frames) {
    if (frames.count() < 4) return std::nullopt;
    const int n = std::min(frames.count(), 80);
    for (int i = 0; i < n; ++i)
        if (frames.size(i).isEmpty()) return std::nullopt;
    auto image = [&frames](int i) { return FrameComparison::normalized(frames.frame(i)); };

    // Where each frame sits on the page, from the travel between neighbours,
    // each frame read once. Frames of one size (the usual case) are each
    // prepared once.
    std::vector<int> position(n, 0);
    QImage p = image(0);
    if (p.isNull()) return std::nullopt;
    const QSize size = p.size();
    const int height = size.height();
    const QRectF whole(0, 0, size.width(), size.height());
    PageMotionAnalyzer::TravelFrame previous(p, whole);
    for (int i = 0; i + 1 < n; ++i) {
        QImage q = image(i + 1);
        if (q.isNull()) return std::nullopt;
        std::optional<PageMotionAnalyzer::Travel> m;
        if (p.size() == size && q.size() == size) {
            PageMotionAnalyzer::TravelFrame current(q, whole);
            m = PageMotionAnalyzer::measureTravel(previous, current);
            previous = std::move(current);
        } else {
            const QRectF band(0, 0, std::min(p.width(), q.width()), std::min(p.height(), q.height()));
            m = PageMotionAnalyzer::measureTravel(p, q, band);
            if (q.size() == size) previous = PageMotionAnalyzer::TravelFrame(q, whole);
        }
        const int delta = (m && m->delta >= 1) ? m->delta : 0;
        position[i + 1] = position[i] + delta;
        p = std::move(q);
    }
    p = QImage();

    const int limit = int(0.45 * height);
    const int windowHigh = std::max(160, limit);
    auto inWindow = [windowHigh](int t) { return t >= 160 && t <= windowHigh; };

    // Triples of frames (the first frame never opens one) with steady travel.
    std::vector<Candidate> candidates;
    for (int a = 1; a <= n - 3; ++a) {
        for (int b = a + 1; b <= n - 2; ++b) {
            const int t1 = position[b] - position[a];
            if (t1 > limit) break;
            for (int c = b + 1; c <= n - 1; ++c) {
                const int t2 = position[c] - position[b];
                if (t2 > limit) break;
                if (inWindow(t1) && inWindow(t2) && std::abs(t1 - t2) <= 16)
                    candidates.push_back({a, b, c, (t1 + t2) / 2, std::abs(t1 - t2)});
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &x, const Candidate &y) {
        if (x.mismatch != y.mismatch) return x.mismatch < y.mismatch;
        return x.travel > y.travel;
    });
    for (size_t k = 0; k < std::min<size_t>(6, candidates.size()); ++k) {
        const Candidate &cand = candidates[k];
        auto model = buildMotionModel({image(cand.a), image(cand.b), image(cand.c)}, cand.travel);
        if (model && model->contentFraction() >= 0.45) {
            logg(LogArea::capture, QStringLiteral("manual motion model — frames %1/%2/%3, %4")
                                       .arg(cand.a + 1)
                                       .arg(cand.b + 1)
                                       .arg(cand.c + 1)
                                       .arg(model->summary()));
            return model;
        }
    }

    // Pairs of neighbours, the longest travel first.
    std::vector<PairCandidate> pairs;
    for (int i = 0; i + 1 < n; ++i) {
        const int t = position[i + 1] - position[i];
        if (t >= 80 && t <= limit) pairs.push_back({i, i + 1, t});
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const PairCandidate &x, const PairCandidate &y) { return x.travel > y.travel; });
    std::optional<PageMotionModel> best;
    const PairCandidate *bestPair = nullptr;
    for (size_t k = 0; k < std::min<size_t>(12, pairs.size()); ++k) {
        const PairCandidate &pair = pairs[k];
        auto model = PageMotionAnalyzer::analyzePair(image(pair.previous), image(pair.current), pair.travel);
        if (!model || model->contentFraction() < 0.35) continue;
        if (!best || model->contentFraction() > best->contentFraction()) {
            best = std::move(model);
            bestPair = &pair;
        }
    }
    if (best) {
        logg(LogArea::capture, QStringLiteral("manual pair motion model — frames %1/%2, %3")
                                   .arg(bestPair->previous + 1)
                                   .arg(bestPair->current + 1)
                                   .arg(best->summary()));
        return best;
    }
    logg(LogArea::capture, QStringLiteral("manual motion model — no stable triple; using sticky-band estimates"));
    return std::nullopt;
}

}  // namespace MotionModelBuilder
