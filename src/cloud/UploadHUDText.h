#pragma once

#include <QString>

#include <functional>

// Fits the HUD's detail line to its width by giving up its least useful
// part first, so what is left is whole and readable:
// - a rate line ("66 KB/s · 53 MB left · about 25 sec") drops the rate,
//   then the bytes left, and keeps the time left, cut at its end only if
//   it alone is too wide;
// - an entry's own line ("42% · a long file name.mp4") keeps the percentage
//   and cuts the name in its middle, keeping both ends;
// - a notice's sentence is cut at its end, so what shows reads as its
//   start (its middle cut away would leave fragments of words);
// - anything else is cut in its middle.
namespace UploadHUDText {

enum class Kind { rateLine, entryLine, sentence };

// `width(text)` measures a text; `elide(text, mode, width)` cuts one
// (Qt::TextElideMode values), as QFontMetrics does.
struct Measure {
    std::function<int(const QString &)> width;
    std::function<QString(const QString &, int, int)> elide;
};

QString fit(const QString &text, Kind kind, int available, const Measure &measure);

}  // namespace UploadHUDText
