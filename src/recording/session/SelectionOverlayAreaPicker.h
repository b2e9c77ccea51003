#pragma once

#include "recording/session/RecordingAreaPicker.h"

#include <QPointF>
#include <QRectF>

#include <functional>

class ScrollAreaSelector;

// The area of an area take, dragged out on the selection overlay the Scroll
// Snips use: the recorder's own hint, Esc, a bare click or an area of 10
// pixels or less either way gives none. The overlay answers in global points;
// the take wants root-window pixels.
class SelectionOverlayAreaPicker : public RecordingAreaPicker {
public:
    static constexpr int kMinimumSide = 10;

    // The screen a selection lies on: its top-left in global points (where
    // Qt keeps it at the native position) and its device pixel ratio.
    struct ScreenScale {
        QPointF origin;
        double ratio = 1.0;
    };
    using ScreenAt = std::function<ScreenScale(const QPointF &globalPoint)>;

    SelectionOverlayAreaPicker(ScrollAreaSelector &selector, ScreenAt screenAt);

    void pick(const QString &hint, std::function<void(std::optional<QRect>)> completion) override;

    // `points` in root-window pixels on a screen at `screen`: scaled about
    // the screen's origin, edges rounded outwards so the whole dragged area
    // is kept.
    static QRect rootPixels(const QRectF &points, const ScreenScale &screen);

private:
    ScrollAreaSelector &m_selector;
    ScreenAt m_screenAt;
};
