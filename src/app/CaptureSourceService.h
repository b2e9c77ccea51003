#pragma once

#include <QString>

#include <optional>

// Notes the application and window in front right before a capture, for the
// capture's automatic title. Main thread only.
class CaptureSourceService {
public:
    virtual ~CaptureSourceService() = default;
    // The title the capture about to be taken should bear, or none.
    virtual std::optional<QString> snapshot() = 0;
};
