#pragma once

// Stand-ins for the preview's picture source and records that name no real
// file, shared by the detail pane's and the preview's tests.
#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/PreviewArea.h"

#include <QHash>
#include <QImage>

#include <vector>

// A record of `kind` titled `title`, whose file lies nowhere.
inline CaptureHistoryRecord fakeRecord(const QString &title, CaptureHistoryKind kind = CaptureHistoryKind::screenshot) {
    CaptureHistoryRecord r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = title;
    r.filePath = "/nowhere/" + title + (kind == CaptureHistoryKind::video ? ".mp4" : ".png");
    r.width = 1440;
    r.height = 900;
    return r;
}

// Decodes a test answers by hand, in any order.
struct ManualImages {
    struct Request {
        QUuid id;
        int size;
        PreviewArea::Completion completion;
    };
    std::vector<Request> requests;
    QHash<QString, QImage> cache;

    PreviewArea::Images images() {
        PreviewArea::Images i;
        i.cached = [this](const QUuid &id, int size) -> std::optional<QImage> {
            const QString key = id.toString() + QString::number(size);
            if (!cache.contains(key)) return std::nullopt;
            return cache.value(key);
        };
        i.request = [this](const CaptureHistoryRecord &r, int size, PreviewArea::Completion done) {
            requests.push_back({r.id, size, std::move(done)});
        };
        return i;
    }
};

inline QImage filledImage(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}
