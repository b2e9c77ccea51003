#pragma once

#include "platform/desktop/CommandRunner.h"
#include "platform/desktop/DndBackend.h"

// A Do Not Disturb switch kept in a desktop setting that one command-line
// tool reads and writes. The setting stays as written after we exit, so an
// interrupted session is undone at the next start. Errors name the tool and
// carry its exit status.
class CommandLineDndBackend : public DndBackend {
public:
    bool persistsAfterExit() const override { return true; }
    DndResult turnOn() override { return write(true); }
    DndResult turnOff() override { return write(false); }

protected:
    // `tool` names the tool in errors; `program` is what runs (tests hand in a fake).
    CommandLineDndBackend(QString tool, QString program);

    // Writes the setting: `on` true turns Do Not Disturb on.
    virtual DndResult write(bool on) = 0;

    CommandRunner::Outcome run(const QStringList &arguments) const;
    DndError toolError(const CommandRunner::Outcome &outcome) const;
    // The outcome of a command that writes the setting.
    DndResult writeResult(const CommandRunner::Outcome &outcome) const;
    // The state from a command that prints the setting as a boolean;
    // Do Not Disturb is on when that boolean equals `onWhen`.
    DndState stateFromOutput(const CommandRunner::Outcome &outcome, bool onWhen) const;

private:
    QString m_tool;
    QString m_program;
};
