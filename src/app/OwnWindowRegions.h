#pragma once

#include "app/WindowStepAside.h"

#include <QList>
#include <QRect>

// Where our own windows are in a capture's picture. The management windows
// step aside before a grab; those that stay (the editor, pinned snips, the
// capture cards, the recording bar) may be in the picture, and their texts
// must not name the capture. Main thread only.
namespace OwnWindowRegions {

// The frames (window manager decorations included) of our top-level
// windows on screen now, those `aside` keeps away left out, in global
// device-independent pixels.
QList<QRect> onScreen(const WindowStepAside::Lease &aside);

// `frames` as pixels of a picture of `area` (global, device-independent) at
// `ratio` pixels per point: clipped to the area, rounded outward; frames
// outside the area are left out.
QList<QRect> inPicture(const QList<QRect> &frames, const QRect &area, qreal ratio);

}  // namespace OwnWindowRegions
