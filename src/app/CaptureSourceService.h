#pragma once

// Notes the application and window in front right before a capture, for the
// capture's automatic title. Main thread only.
class CaptureSourceService {
public:
    virtual ~CaptureSourceService() = default;
    virtual void snapshot() = 0;
};
