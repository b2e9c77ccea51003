/*
 * Maps Do Not Disturb onto one boolean setting with the opposite meaning: banners shown is off,
 * banners hidden is on. Reading and writing both have to apply that inversion. The base class runs
 * the tool and turns its outcome into a state or a result.
 */
#include "platform/desktop/GnomeDndBackend.h"

#include "platform/desktop/ToolOutput.h"

GnomeDndBackend::GnomeDndBackend(QString gsettingsProgram)
    : CommandLineDndBackend(QStringLiteral("gsettings"), std::move(gsettingsProgram)) {}

// A tool that can't be started is told apart from one that runs but doesn't list the key, so the
// user gets the matching reason.
DndAvailability GnomeDndBackend::availability() {
    const auto outcome = run({QStringLiteral("list-keys"), QString::fromLatin1(kSchema)});
    if (!outcome.started) return {false, QStringLiteral("The gsettings tool isn't installed.")};
    // The key must be listed as a whole line: "show-banners-extra" is not it.
    if (!outcome.succeeded() || !ToolOutput::hasLine(outcome.output, QString::fromLatin1(kKey)))
        return {false, QStringLiteral("This desktop has no setting for notification banners.")};
    return {true, QString()};
}

DndState GnomeDndBackend::currentState() {
    // No banners = Do Not Disturb.
    return stateFromOutput(run({QStringLiteral("get"), QString::fromLatin1(kSchema), QString::fromLatin1(kKey)}),
                           false);
}

DndResult GnomeDndBackend::write(bool on) {
    const bool showBanners = !on;
    return writeResult(run({QStringLiteral("set"), QString::fromLatin1(kSchema), QString::fromLatin1(kKey),
                            showBanners ? QStringLiteral("true") : QStringLiteral("false")}));
}
