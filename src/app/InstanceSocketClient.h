#pragma once

#include "app/InstanceRequest.h"

#include <QString>

// Hands one request to the running instance over its local socket, with
// plain system calls: the `quibra` front links Qt Core only, and a launch
// that forwards spends its time on nothing but the request and its answer.
class InstanceSocketClient {
public:
    enum class Outcome {
        forwarded,   // the instance answered "ok"
        refused,     // an instance listens but did not take the request
        noInstance,  // nobody listens on the socket (none, or one left by a crash)
    };

    // `socketPath`: the socket inside the user's private runtime folder.
    explicit InstanceSocketClient(QString socketPath, int timeoutMs);

    // `error` says why on `refused`.
    Outcome forward(const InstanceRequest &request, QString *error) const;

private:
    QString m_path;
    int m_timeoutMs;
};
