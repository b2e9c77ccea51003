#pragma once

#include <QString>

#include <functional>
#include <optional>

// Notes the application and window in front right before a capture, for the
// capture's automatic title. Main thread only.
class CaptureSourceService {
public:
    virtual ~CaptureSourceService() = default;
    // Hands `done` the title the capture about to be taken should bear, or
    // none: at once once the front window is known, a moment later right
    // after launch, before it was first read.
    virtual void snapshot(std::function<void(std::optional<QString>)> done) = 0;
};
