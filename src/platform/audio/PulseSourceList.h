#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The sound server's capture sources that are microphones: every source
// except the monitors of outputs (those are "system audio").
namespace PulseSourceList {

struct Source {
    QString name;         // what a record stream opens ("alsa_input.usb-…")
    QString description;  // for people ("USB Microphone")

    friend bool operator==(const Source &, const Source &) = default;
};

struct Result {
    QList<Source> sources;
    QString cause;  // why the list could not be read; empty when it was
};

// `server` empty: the session's server (never started by this). Gives up
// after `timeoutMs`.
Result inputSources(const QByteArray &server = {}, int timeoutMs = 1500);

}  // namespace PulseSourceList
