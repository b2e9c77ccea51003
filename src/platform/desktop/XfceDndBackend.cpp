/*
 * Reads and switches Xfce's Do Not Disturb by running xfconf-query on one channel and turning each
 * command's outcome into a state or a result. Nothing is cached here, so each call asks the
 * settings service afresh. Reading takes up to two commands, a listing and then a query, while
 * writing takes one.
 */
#include "platform/desktop/XfceDndBackend.h"

#include "platform/desktop/ToolOutput.h"

XfceDndBackend::XfceDndBackend(QString xfconfQueryProgram)
    : CommandLineDndBackend(QStringLiteral("xfconf-query"), std::move(xfconfQueryProgram)) {}

DndAvailability XfceDndBackend::availability() {
    // Listing the channel's properties also proves the settings service answers.
    const auto outcome = run({QStringLiteral("-c"), QString::fromLatin1(kChannel), QStringLiteral("-l")});
    if (!outcome.started) return {false, QStringLiteral("The xfconf-query tool isn't installed.")};
    if (!outcome.succeeded()) return {false, QStringLiteral("The Xfce settings service doesn't answer.")};
    return {true, QString()};
}

DndState XfceDndBackend::currentState() {
    // The listing comes first because xfconf-query fails on a property that was never set, and
    // that failure would look the same as a service that doesn't answer.
    const auto list = run({QStringLiteral("-c"), QString::fromLatin1(kChannel), QStringLiteral("-l")});
    DndState state;
    if (!list.succeeded()) {
        state.error = toolError(list);
        return state;
    }
    // Matched as a whole line: "/do-not-disturb-extra" is another property.
    if (!ToolOutput::hasLine(list.output, QString::fromLatin1(kProperty))) {
        // A listing without the property is a successful read, not an error.
        state.ok = true;
        return state;
    }
    return stateFromOutput(run({QStringLiteral("-c"), QString::fromLatin1(kChannel), QStringLiteral("-p"),
                                QString::fromLatin1(kProperty)}),
                           true);
}

DndResult XfceDndBackend::write(bool on) {
    // --create with the type makes the property when the daemon never wrote it.
    return writeResult(
        run({QStringLiteral("-c"), QString::fromLatin1(kChannel), QStringLiteral("-p"), QString::fromLatin1(kProperty),
             QStringLiteral("--create"), QStringLiteral("-t"), QStringLiteral("bool"), QStringLiteral("-s"),
             on ? QStringLiteral("true") : QStringLiteral("false")}));
}
