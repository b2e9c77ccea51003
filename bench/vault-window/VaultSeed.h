/*
 * Draws a few window-like pictures and builds records and an index around them, so that a bench
 * can open a vault on the result. `seed` runs the whole: it saves the pictures first, gives each
 * record a link to one of them and a text, and writes the index last. One generator with a fixed
 * seed passes through all the texts, so they repeat from run to run, while the ids and times are
 * new. A link or an index file that can't be made ends the program.
 */
#pragma once

// A Capture Vault of many captures for the benches: an index with 1–3 KB of
// recognised text per record and real 1440x900 PNG files (hard links to 24
// distinct pictures, so no gigabytes are written).

#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryRecord.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

#include <unistd.h>
#include <vector>

namespace VaultSeed {

inline QString recognisedText(QRandomGenerator &rng) {
    static const QStringList words = {"invoice", "total",     "Settings", "Preferences", "window", "commit",
                                      "résumé",  "naïve",     "Größe",    "update",      "12:45",  "€19.99",
                                      "Q3",      "dashboard", "error",    "—",           "ok",     "cancel",
                                      "file",    "meeting",   "agenda",   "terminal",    "build",  "deploy"};
    // A target of 1024 to 3071 UTF-16 units, not bytes. Whole lines of 3 to 11 words are added
    // until it is reached, so a text can run over by part of a line.
    const int target = 1024 + int(rng.bounded(2 * 1024));
    QString text;
    while (text.size() < target) {
        const int n = 3 + int(rng.bounded(9));
        for (int i = 0; i < n; ++i) text += words[rng.bounded(words.size())] + ' ';
        text += '\n';
    }
    return text;
}

inline QImage screenLike(int width, int height, int seed) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(246, 246, 248));
    QPainter p(&img);
    QRandomGenerator rng(seed);
    p.fillRect(0, 0, width, 36, QColor(225, 225, 230));
    p.fillRect(0, 36, width / 5, height, QColor(236, 238, 242));
    p.fillRect(width / 3, 80, width / 3, 160, QColor::fromHsv(int(rng.bounded(360)), 140, 210));
    p.setPen(Qt::black);
    for (int line = 0; line < 30; ++line) {
        QString text;
        for (int w = 0; w < width / 60; ++w) text += QStringLiteral("word%1 ").arg(rng.bounded(1000));
        p.drawText(width / 5 + 12, 270 + line * 17, text);
    }
    return img;
}

// Writes `count` captures into `files` (a save folder) and their index as
// `supportDir`/CaptureHistory/history.json. Needs a GUI application (text).
inline void seed(const QString &files, const QString &supportDir, int count) {
    QDir().mkpath(files);
    QStringList sources;
    for (int i = 0; i < 24; ++i) {
        const QString path = files + QStringLiteral("/source-%1.png").arg(i);
        screenLike(1440, 900, i).save(path, "png");
        sources << path;
    }
    QRandomGenerator rng(42);
    std::vector<CaptureHistoryRecord> records;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        CaptureHistoryRecord r;
        r.id = QUuid::createUuid();
        r.kind = i % 7 == 0 ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot;
        r.title = QStringLiteral("Quibra Screenshot %1 — %2").arg(i).arg(i % 3 ? "Settings window" : "Terminal");
        r.filePath = files + QStringLiteral("/Quibra Screenshot %1.png").arg(i);
        const QByteArray from = QFile::encodeName(sources[i % sources.size()]);
        const QByteArray to = QFile::encodeName(r.filePath);
        // `link` fails when the target name exists, so `files` must hold no captures from an
        // earlier seeding. Hard links also need one file system, which the shared folder gives.
        if (::link(from.constData(), to.constData()) != 0) qFatal("cannot link a capture file");
        // Record 0 is the newest and each next one is half an hour older: 10,000 records reach
        // back about 208 days.
        r.createdAt = now.addSecs(-1800LL * i);
        r.width = 1440;
        r.height = 900;
        r.ocrText = recognisedText(rng);
        // Records 7, 57, 107 and so on, 200 out of 10,000. Neither word is in the list above, so a
        // search for "quarterly" has few matches in the texts.
        if (i % 50 == 7) *r.ocrText += QStringLiteral("quarterly report ");
        records.push_back(std::move(r));
    }
    QDir().mkpath(supportDir + "/CaptureHistory");
    // bench_vault_open takes this file's presence to mean that the folder is already seeded.
    QFile index(supportDir + "/CaptureHistory/history.json");
    if (!index.open(QIODevice::WriteOnly)) qFatal("cannot write the index");
    index.write(*CaptureHistoryIndex::encode(records));
}

}  // namespace VaultSeed
