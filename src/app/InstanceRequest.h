#pragma once

#include <QString>

// What a launch asks of the running instance: come to the front, open a
// `quibra://` URL, or run one of the named actions.
struct InstanceRequest {
    enum class Kind { reopen, openUrl, runAction };
    Kind kind = Kind::reopen;
    QString value;

    friend bool operator==(const InstanceRequest &, const InstanceRequest &) = default;
};
