#pragma once

#include <QByteArray>
#include <QString>

// Whether this process can record from the sound server: connects to it
// (never starting one) and opens a recording stream on the default source.
// This stands in for the microphone grant: a sandboxed or refused client
// fails here, and so does a session without any audio input.
namespace PulseSourceProbe {

struct Result {
    bool granted = false;
    QString cause;  // why not, for the log and the permissions guide
};

// `server` empty: the session's server. Gives up after `timeoutMs`.
Result openDefaultSource(const QByteArray &server = {}, int timeoutMs = 1500);

}  // namespace PulseSourceProbe
