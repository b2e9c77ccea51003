#include "support/LogArea.h"

#include <array>

namespace {
constexpr std::array<const char *, 9> kAreaTexts = {"editor",   "crop",    "export", "capture", "ocr",
                                                    "recorder", "history", "cloud",  "app"};
}

QString logAreaText(LogArea area) {
    return QString::fromLatin1(kAreaTexts[static_cast<size_t>(area)]);
}

std::optional<LogArea> logAreaFromText(const QString &text) {
    for (size_t i = 0; i < kAreaTexts.size(); ++i) {
        if (text == QLatin1String(kAreaTexts[i])) return static_cast<LogArea>(i);
    }
    return std::nullopt;
}
