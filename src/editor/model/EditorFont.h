#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>

#include <optional>

class QPaintDevice;

// The text fonts the editor offers. Names are font family names; the empty
// name is the system font. All six families come from the Debian font
// packages the install script lists: a neo-grotesque sans, a humanist sans,
// a geometric sans, two serifs and a monospace.
//
// Sizes are in image points. A QFont's point size becomes pixels through the
// paint device's DPI, so text is measured on a 72-DPI reference device (one
// point = one image unit) and painting goes through fontForDevice(), which
// scales the point size by 72 / DPI of the device being painted.
namespace EditorFont {

struct Choice {
    QString name;
    QString label;
};

// Seven entries: "System" (empty name) first.
const QList<Choice> &choices();

// The choice name a stored name stands for: names of the fonts offered by
// the editor on other systems map to the nearest family offered here; any
// other name is returned as it is. None or empty gives the empty name.
QString resolvedName(const std::optional<QString> &name);

// "System" for none, the empty name and names that are not among the
// choices (after resolvedName()).
QString label(const std::optional<QString> &name);

// The font for `name` at `size` image points on the 72-DPI reference
// device: the named family when this system has it, else the system font;
// bold when asked.
QFont font(const std::optional<QString> &name, double size, bool bold);

// The same font for painting on `device` (its logical DPI decides the
// point size), so that text keeps its size in image points.
QFont fontForDevice(const std::optional<QString> &name, double size, bool bold, const QPaintDevice *device);

// The 72-DPI device text is measured on.
const QPaintDevice *referenceDevice();

// A device that lives as long as the program with the same logical DPI as
// `device`, for text layouts that outlast the device they are drawn on.
const QPaintDevice *metricsDevice(const QPaintDevice *device);

// Metrics of a font made by font(), on the 72-DPI reference device.
QFontMetricsF metrics(const QFont &font);

}  // namespace EditorFont
