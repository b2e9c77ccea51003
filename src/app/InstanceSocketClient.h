#pragma once

#include <string>

// Hands one request line to the running instance over its local socket, with
// plain system calls and the C++ standard library alone: the `quibra` front
// runs it before it loads Qt, so a launch that forwards spends its time on
// nothing but the request and its answer.
class InstanceSocketClient {
public:
    enum class Outcome {
        forwarded,   // the instance answered "ok"
        refused,     // an instance listens but did not take the request
        noInstance,  // nobody listens on the socket (none, or one left by a crash)
    };

    // `socketPath`: the socket inside the user's private runtime folder.
    InstanceSocketClient(std::string socketPath, int timeoutMs);

    // `line`: one encoded request (InstanceWire::encode). `error` says why on
    // `refused`.
    Outcome forward(const std::string &line, std::string *error) const;

private:
    std::string m_path;
    int m_timeoutMs;
};
