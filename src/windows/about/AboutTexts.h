#pragma once

#include "core/UpdateCheckStatus.h"

#include <QString>
#include <QVariantMap>

// The About window's texts that depend on the build and on the update check.
namespace AboutTexts {

// The build's own description: "version" (the short version), "releaseLabel"
// and "build", from the build definitions.
QVariantMap buildInfo();

// "Version " + version + " " + release label + " (" + build + ")". A value
// counts only when it is a string; otherwise the version is "1.0", the label
// empty (two blanks before the parenthesis) and the build "1".
QString versionLine(const QVariantMap &info);

enum class Tint { secondary, green, orange };

struct UpdateButtonLook {
    QString title;
    QString symbol;
    Tint tint;
};

// The update button's title, symbol and colour for each check status.
UpdateButtonLook updateButtonLook(UpdateCheckStatus status);

}  // namespace AboutTexts
