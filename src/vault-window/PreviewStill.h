#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QImage>
#include <QScrollArea>

#include <functional>
#include <optional>

class PreviewCanvas;

// A still in the preview: a screenshot fitted into the preview less a margin,
// times the zoom, with rounded corners (scrolling only when zoomed in); a
// Scroll Snip as a column of bounded width with a hairline, that scrolls.
class PreviewStill : public QScrollArea {
public:
    explicit PreviewStill(QWidget *parent = nullptr);

    // Lays `image` of `record` out for a preview of `area` at `zoom`. The
    // scale it is shown at against the record's point width; nullopt when
    // the record has none.
    std::optional<double> layOut(const QImage &image, const CaptureHistoryRecord &record, const QSizeF &area,
                                 double zoom);
    // Runs `change` (a new zoom laid out) keeping the middle of what is on
    // screen in the middle.
    void keepingMiddle(const std::function<void()> &change);

    QWidget *canvas() const;
    // The picture's rectangle inside the scrolled canvas.
    QRectF imageRect() const;

private:
    PreviewCanvas *m_canvas;
};
