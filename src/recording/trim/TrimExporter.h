#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What a trim export ends with.
struct TrimExportResult {
    bool ok = false;
    QString url;      // the source path, which holds the cut after a success
    QString logText;  // the failure as "domain:code", empty on success
};

// Cuts [startMs, endMs) of a recording into its place, off the main
// thread. Progress about every 0.1 s and the result exactly once, both on
// the main thread.
class TrimExporter {
public:
    virtual ~TrimExporter() = default;
    // false, doing nothing, while an export runs.
    virtual bool start(const QString &source, int64_t startMs, int64_t endMs, std::function<void(float)> progress,
                       std::function<void(const TrimExportResult &)> completion) = 0;
};
