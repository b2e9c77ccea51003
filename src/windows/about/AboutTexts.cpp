/*
 * Turns build definitions and update states into display text. buildInfo() packs the definitions
 * into a map that versionLine() formats, and updateButtonLook() maps a status to a look without
 * keeping any state.
 */
#include "windows/about/AboutTexts.h"

#ifndef QUIBRA_RELEASE_LABEL
// Label and build number have fallbacks here; QUIBRA_VERSION has none and must be defined
// elsewhere for this to compile.
#define QUIBRA_RELEASE_LABEL ""
#endif
#ifndef QUIBRA_BUILD_NUMBER
#define QUIBRA_BUILD_NUMBER "1"
#endif

namespace AboutTexts {

QVariantMap buildInfo() {
    return {{QStringLiteral("version"), QStringLiteral(QUIBRA_VERSION)},
            {QStringLiteral("releaseLabel"), QStringLiteral(QUIBRA_RELEASE_LABEL)},
            {QStringLiteral("build"), QStringLiteral(QUIBRA_BUILD_NUMBER)}};
}

QString versionLine(const QVariantMap &info) {
    const auto text = [&info](const char *key, const QString &fallback) {
        const QVariant value = info.value(QLatin1String(key));
        // The type is tested because toString() would also convert numbers: a build stored as the
        // integer 7 counts as missing and shows as "1".
        return value.typeId() == QMetaType::QString ? value.toString() : fallback;
    };
    return QStringLiteral("Version ") + text("version", QStringLiteral("1.0")) + QLatin1Char(' ') +
           text("releaseLabel", QString()) + QStringLiteral(" (") + text("build", QStringLiteral("1")) +
           QLatin1Char(')');
}

UpdateButtonLook updateButtonLook(UpdateCheckStatus status) {
    switch (status) {
        case UpdateCheckStatus::idle:
            return {QStringLiteral("Check for Updates\u2026"), QStringLiteral("arrow.triangle.2.circlepath"),
                    Tint::secondary};
        case UpdateCheckStatus::checking:
            return {QStringLiteral("Checking for Updates\u2026"), QStringLiteral("arrow.triangle.2.circlepath"),
                    Tint::secondary};
        case UpdateCheckStatus::upToDate:
            return {QStringLiteral("You\u2019re using the latest version"), QStringLiteral("checkmark.circle.fill"),
                    Tint::green};
        case UpdateCheckStatus::updateAvailable:
            return {QStringLiteral("A newer version is available"), QStringLiteral("arrow.down.circle.fill"),
                    Tint::secondary};
        case UpdateCheckStatus::failed:
            return {QStringLiteral("Couldn\u2019t check \u2014 Try Again"),
                    QStringLiteral("exclamationmark.triangle.fill"), Tint::orange};
    }
    // Reached only by a value outside the listed cases. Leaving out a default lets compilers warn
    // when a new status isn't handled above.
    return {};
}

}  // namespace AboutTexts
