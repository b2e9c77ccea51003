#pragma once

#include "platform/MonitorInfo.h"

#include <QSet>
#include <QString>

#include <optional>

// Looking displays up by output name, for the recorder's selection and guards.
namespace RecorderDisplays {

inline std::optional<MonitorInfo> byName(const MonitorList &displays, const std::optional<QString> &name) {
    if (!name) return std::nullopt;
    for (const MonitorInfo &display : displays) {
        if (display.name == *name) return display;
    }
    return std::nullopt;
}

inline QSet<QString> names(const MonitorList &displays) {
    QSet<QString> set;
    for (const MonitorInfo &display : displays) set.insert(display.name);
    return set;
}

}  // namespace RecorderDisplays
