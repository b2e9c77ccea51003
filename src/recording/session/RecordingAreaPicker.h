#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// Lets the user drag out the area of an area take. Main thread only.
class RecordingAreaPicker {
public:
    virtual ~RecordingAreaPicker() = default;
    // `completion` once: the area in root-window pixels, or none when the
    // user cancels or the area is too small to record.
    virtual void pick(const QString &hint, std::function<void(std::optional<QRect>)> completion) = 0;
};
