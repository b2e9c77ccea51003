#pragma once

#include <QList>
#include <QPointF>
#include <QString>

// Where and how one Scroll Snip captures its area: the monitor under the
// selection's centre, its pixel scale and its origin. Built once per request
// by the engine; read by frame capture and both capture modes.
struct CaptureContext {
    // The monitor (output name) that holds the centre of the selection.
    QString displayName;
    // Origin of that monitor in global top-left coordinates, in points.
    QPointF displayOrigin;
    // Pixels per point of that monitor.
    double scale = 2.0;
    // Processes whose windows never appear in a frame: this application's own,
    // so its overlay, outline and panels stay out of the capture.
    QList<qint64> excludedProcessIds;
};
