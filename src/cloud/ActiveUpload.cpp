#include "cloud/ActiveUpload.h"

#include <algorithm>
#include <cmath>

int ActiveUpload::percent() const {
    const double value = std::isfinite(progress) ? std::round(progress * 100.0) : 0.0;
    return int(std::clamp(value, 0.0, 100.0));
}

QString ActiveUpload::detail() const {
    switch (phase) {
        case Phase::sending: {
            const QString percentText = QString::number(percent()) + QLatin1Char('%');
            if (!subtitle) return percentText;
            return percentText + QStringLiteral(" \u00B7 ") + *subtitle;
        }
        case Phase::processing:
            return QStringLiteral("Processing\u2026");
        case Phase::succeeded:
            return QStringLiteral("Ready to paste");
        case Phase::failed:
            return message;
        case Phase::paused:
            return QStringLiteral("Paused %1%").arg(percent());
    }
    return {};
}
