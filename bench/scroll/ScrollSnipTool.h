#pragma once

#include "scroll/CaptureContext.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/ScreenScrollFrameGrabber.h"

#include <QImage>
#include <QJsonObject>
#include <QRectF>
#include <QStringList>

#include <optional>

// What the command-line Scroll Snip tools of the browser benchmark share:
// their arguments, the application's log, the grabber and the capture
// context of the primary monitor (scale 1), and writing the image and the
// report.
namespace ScrollSnipTool {

struct Arguments {
    QRectF rect;  // root-window pixels
    QString out;
    QString report;
    QString logDir;
};

// --rect X,Y,W,H --out PNG [--report JSON] [--log-dir DIR]; nullopt when bad.
std::optional<Arguments> parse(const QStringList &args);
// Prints the usage line; returns the exit status for bad arguments.
int usage(const char *program);
// The application's log in --log-dir, when given.
void installLog(const Arguments &args);
ScreenScrollFrameGrabber::GrabberFactory grabberFactory();
CaptureContext primaryContext();
// Writes the image (when the outcome has one) and the report: `fields` plus
// "ok", "notice" (the notice or the error shown to the user), "height" and
// "capturePeakMB" (the peak before the PNG writer's buffers add theirs).
// Returns the exit status: 0 when an image was written.
int writeResult(const Arguments &args, ScrollOutcome<QImage> outcome, QJsonObject fields);

}  // namespace ScrollSnipTool
