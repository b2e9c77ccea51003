#include "platform/desktop/GnomeDndBackend.h"

#include "platform/desktop/CommandRunner.h"
#include "platform/desktop/ToolOutput.h"

namespace {

DndError toolError(const CommandRunner::Outcome &outcome) {
    return {QStringLiteral("gsettings"), outcome.started && !outcome.timedOut ? outcome.exitCode : -1};
}

}  // namespace

GnomeDndBackend::GnomeDndBackend(QString gsettingsProgram) : m_program(std::move(gsettingsProgram)) {}

DndAvailability GnomeDndBackend::availability() {
    const auto outcome = CommandRunner::run(m_program, {QStringLiteral("list-keys"), QString::fromLatin1(kSchema)});
    if (!outcome.started) return {false, QStringLiteral("The gsettings tool isn't installed.")};
    // The key must be listed as a whole line: "show-banners-extra" is not it.
    if (!outcome.succeeded() || !ToolOutput::hasLine(outcome.output, QString::fromLatin1(kKey)))
        return {false, QStringLiteral("This desktop has no setting for notification banners.")};
    return {true, QString()};
}

DndState GnomeDndBackend::currentState() {
    const auto outcome =
        CommandRunner::run(m_program, {QStringLiteral("get"), QString::fromLatin1(kSchema), QString::fromLatin1(kKey)});
    DndState state;
    if (!outcome.succeeded()) {
        state.error = toolError(outcome);
        return state;
    }
    const auto banners = ToolOutput::parseBool(outcome.output);
    if (!banners) {
        state.error = {QStringLiteral("gsettings"), -2};
        return state;
    }
    state.ok = true;
    state.on = !*banners;  // no banners = Do Not Disturb
    return state;
}

DndResult GnomeDndBackend::setBanners(bool show) {
    const auto outcome =
        CommandRunner::run(m_program, {QStringLiteral("set"), QString::fromLatin1(kSchema), QString::fromLatin1(kKey),
                                       show ? QStringLiteral("true") : QStringLiteral("false")});
    if (!outcome.succeeded()) return {false, toolError(outcome)};
    return {true, {}};
}

DndResult GnomeDndBackend::turnOn() {
    return setBanners(false);
}

DndResult GnomeDndBackend::turnOff() {
    return setBanners(true);
}
