/*
 * Turns the outcome of one tool run into the results the Do Not Disturb interface returns. A
 * failed run becomes an error through toolError(), for reads and writes alike.
 */
#include "platform/desktop/CommandLineDndBackend.h"

#include "platform/desktop/ToolOutput.h"

CommandLineDndBackend::CommandLineDndBackend(QString tool, QString program)
    : m_tool(std::move(tool)), m_program(std::move(program)) {}

CommandRunner::Outcome CommandLineDndBackend::run(const QStringList &arguments) const {
    return CommandRunner::run(m_program, arguments);
}

DndError CommandLineDndBackend::toolError(const CommandRunner::Outcome &outcome) const {
    // Without a finished run there is no exit status to report, so -1 stands in.
    return {m_tool, outcome.started && !outcome.timedOut ? outcome.exitCode : -1};
}

DndResult CommandLineDndBackend::writeResult(const CommandRunner::Outcome &outcome) const {
    if (!outcome.succeeded()) return {false, toolError(outcome)};
    return {true, {}};
}

DndState CommandLineDndBackend::stateFromOutput(const CommandRunner::Outcome &outcome, bool onWhen) const {
    DndState state;
    if (!outcome.succeeded()) {
        state.error = toolError(outcome);
        return state;
    }
    const auto value = ToolOutput::parseBool(outcome.output);
    if (!value) {
        // The tool ran well but printed no boolean.
        state.error = {m_tool, -2};
        return state;
    }
    state.ok = true;
    // With onWhen false, a printed "false" means on.
    state.on = *value == onWhen;
    return state;
}
