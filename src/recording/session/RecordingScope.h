#pragma once

#include <QString>

// What a take captures.
enum class RecordingScope { screen, window, area };

namespace RecordingScopes {

// "screen", "window", "area": the value written to logs.
inline QString rawValue(RecordingScope scope) {
    switch (scope) {
        case RecordingScope::window:
            return QStringLiteral("window");
        case RecordingScope::area:
            return QStringLiteral("area");
        case RecordingScope::screen:
            break;
    }
    return QStringLiteral("screen");
}

// "Screen", "Window", "Area": the name users see.
inline QString displayName(RecordingScope scope) {
    QString name = rawValue(scope);
    name[0] = name[0].toUpper();
    return name;
}

}  // namespace RecordingScopes
