// The stored resume points of video uploads: the settings value
// "directUploadResumePoints", whatever the settings file holds, read as a
// video upload begins and rewritten when a new point is stored.

#include "FuzzTarget.h"

#include "cloud/ResumePointStore.h"

#include <QSettings>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QSettings settings(Fuzz::workDir().filePath("points.conf"), QSettings::IniFormat);
    const QByteArray bytes = Fuzz::bytes(data, size);
    settings.setValue(QLatin1String(ResumePointStore::kKey), QString::fromUtf8(bytes));
    ResumePointStore store(settings);
    // The element itself, as the uploader hands it over.
    if (const auto parsed = TusResumePoint::fromJson(bytes))
        Fuzz::require(TusResumePoint::fromJson(parsed->toJson()) == *parsed, "point does not round-trip");
    for (const char *path : {"/videos/take.mp4", "a", ""}) {
        if (const auto point = store.point(QString::fromLatin1(path))) {
            // A point read back is one that writes and reads the same.
            Fuzz::require(TusResumePoint::fromJson(point->toJson()) == *point, "point does not round-trip");
        }
    }
    // Storing a point keeps it readable, whatever else the value held. The
    // store writes (and syncs) the settings file each time, so only one input
    // in 256 does, to keep the reading path fast.
    if (size % 256 != 0) return 0;
    const TusResumePoint point{QStringLiteral("https://video.example/tus/files/1"), QStringLiteral("guid"),
                               QStringLiteral("token"), qint64(size)};
    store.setPoint(QStringLiteral("/videos/new.mp4"), point);
    Fuzz::require(store.point(QStringLiteral("/videos/new.mp4")) == point, "a stored point was lost");
    return 0;
}
