#include "platform/desktop/XfceDndBackend.h"

#include "platform/desktop/CommandRunner.h"
#include "platform/desktop/ToolOutput.h"

namespace {

DndError toolError(const CommandRunner::Outcome &outcome) {
    return {QStringLiteral("xfconf-query"), outcome.started && !outcome.timedOut ? outcome.exitCode : -1};
}

}  // namespace

XfceDndBackend::XfceDndBackend(QString xfconfQueryProgram) : m_program(std::move(xfconfQueryProgram)) {}

DndAvailability XfceDndBackend::availability() {
    // Listing the channel's properties also proves the settings service answers.
    const auto outcome =
        CommandRunner::run(m_program, {QStringLiteral("-c"), QString::fromLatin1(kChannel), QStringLiteral("-l")});
    if (!outcome.started) return {false, QStringLiteral("The xfconf-query tool isn't installed.")};
    if (!outcome.succeeded()) return {false, QStringLiteral("The Xfce settings service doesn't answer.")};
    return {true, QString()};
}

DndState XfceDndBackend::currentState() {
    DndState state;
    const auto list =
        CommandRunner::run(m_program, {QStringLiteral("-c"), QString::fromLatin1(kChannel), QStringLiteral("-l")});
    if (!list.succeeded()) {
        state.error = toolError(list);
        return state;
    }
    // Matched as a whole line: "/do-not-disturb-extra" is another property.
    if (!ToolOutput::hasLine(list.output, QString::fromLatin1(kProperty))) {
        state.ok = true;
        return state;
    }
    const auto get = CommandRunner::run(m_program, {QStringLiteral("-c"), QString::fromLatin1(kChannel),
                                                    QStringLiteral("-p"), QString::fromLatin1(kProperty)});
    if (!get.succeeded()) {
        state.error = toolError(get);
        return state;
    }
    const auto on = ToolOutput::parseBool(get.output);
    if (!on) {
        state.error = {QStringLiteral("xfconf-query"), -2};
        return state;
    }
    state.ok = true;
    state.on = *on;
    return state;
}

DndResult XfceDndBackend::set(bool on) {
    // --create with the type makes the property when the daemon never wrote it.
    const auto outcome =
        CommandRunner::run(m_program, {QStringLiteral("-c"), QString::fromLatin1(kChannel), QStringLiteral("-p"),
                                       QString::fromLatin1(kProperty), QStringLiteral("--create"), QStringLiteral("-t"),
                                       QStringLiteral("bool"), QStringLiteral("-s"),
                                       on ? QStringLiteral("true") : QStringLiteral("false")});
    if (!outcome.succeeded()) return {false, toolError(outcome)};
    return {true, {}};
}

DndResult XfceDndBackend::turnOn() {
    return set(true);
}

DndResult XfceDndBackend::turnOff() {
    return set(false);
}
