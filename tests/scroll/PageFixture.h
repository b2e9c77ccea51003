#pragma once

#include "scroll/FrameFileLoader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

#include <vector>

// A few frames of a real page with their true scroll steps
// (tests/fixtures/scroll/pages/<name>/: frame-N.png and fixture.json, cut
// from the real-page corpus by bench/scroll/cut_page_fixture.py).
struct PageFixture {
    std::vector<QImage> frames;
    std::vector<int> steps;  // travel from frame i to frame i + 1, pixels
    int footerPx = 0;        // the page's fixed footer bar
    double scale = 1.0;
    // Drawn by the browser at each scroll position (a sticky sidebar moves
    // on its own): no pixel truth, only the true steps.
    bool scrolled = false;

    static PageFixture load(const QString &dir) {
        PageFixture f;
        QFile json(dir + QStringLiteral("/fixture.json"));
        if (!json.open(QIODevice::ReadOnly)) return f;
        const QJsonObject o = QJsonDocument::fromJson(json.readAll()).object();
        for (const QJsonValue &v : o.value(QStringLiteral("steps")).toArray()) f.steps.push_back(v.toInt());
        f.footerPx = o.value(QStringLiteral("footer_px")).toInt();
        f.scale = o.value(QStringLiteral("scale")).toDouble(1.0);
        f.scrolled = o.value(QStringLiteral("scrolled")).toBool();
        for (size_t i = 0; i <= f.steps.size(); ++i) {
            const auto frame = FrameFileLoader::load(dir + QStringLiteral("/frame-%1.png").arg(i), qint64(1) << 30);
            if (!frame.ok()) return {};
            f.frames.push_back(frame.value());
        }
        return f;
    }

    // What exact seams give: the first frame above its footer, each later
    // frame's new rows, and the footer once at the bottom.
    QImage truth() const {
        const int w = frames[0].width(), h = frames[0].height();
        int total = h;
        for (int s : steps) total += s;
        QImage out(w, total, QImage::Format_RGB32);
        int y = 0;
        auto copy = [&](const QImage &from, int row, int rows) {
            for (int r = 0; r < rows; ++r) std::memcpy(out.scanLine(y + r), from.constScanLine(row + r), size_t(w) * 4);
            y += rows;
        };
        copy(frames[0], 0, h - footerPx);
        for (size_t i = 1; i < frames.size(); ++i) copy(frames[i], h - footerPx - steps[i - 1], steps[i - 1]);
        copy(frames.back(), h - footerPx, footerPx);
        return out;
    }
};
