// Encoding a large edits document, as the editor stores it when it closes
// or the program ends: 10,000 arrows (within the edit-file limits; the count
// is the first argument). EditorEdits::encode() writes the text straight
// from the edits; the peer, measured in the same rounds, builds the JSON
// document (EditorEdits::toJson()), dumps it and frees it, each step timed.
// Both must give the same bytes. Median of 7 interleaved rounds.

#include "editor/model/EditorEdits.h"
#include "support/JsonAdapters.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QRandomGenerator random(11);
    EditorEdits edits;
    edits.imageSize = QSizeF(1600, 1000);
    for (int i = 0; i < count; ++i) {
        Annotation arrow = Annotation::make(AnnotationKind::arrow, {}, {}, ToolStyle{});
        arrow.start = QPointF(random.bounded(1600), random.bounded(1000));
        arrow.end = QPointF(random.bounded(1600), random.bounded(1000));
        edits.annotations << arrow;
    }
    std::vector<double> build, dump, release, whole;
    qsizetype bytes = 0;
    for (int round = 0; round < 7; ++round) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        auto *json = new Json(edits.toJson());
        const auto t1 = Clock::now();
        const auto text = JsonAdapters::dumpChecked(*json);
        const auto t2 = Clock::now();
        delete json;
        const auto t3 = Clock::now();
        const auto encoded = edits.encode();
        const auto t4 = Clock::now();
        bytes = encoded ? encoded->size() : -1;
        if (!text || !encoded || QByteArray::fromStdString(*text) != *encoded) {
            std::fprintf(stderr, "the two encodings differ\n");
            return 1;
        }
        build.push_back(ms(t1 - t0));
        dump.push_back(ms(t2 - t1));
        release.push_back(ms(t3 - t2));
        whole.push_back(ms(t4 - t3));
    }
    std::printf(
        "%d annotations, %lld bytes: encode() %.1f ms; peer through the document %.1f ms "
        "(build %.1f, dump %.1f, free %.1f)\n",
        count, static_cast<long long>(bytes), median(whole), median(build) + median(dump) + median(release),
        median(build), median(dump), median(release));
    return 0;
}
