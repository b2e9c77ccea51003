#pragma once

#include "app/InstanceRequest.h"

#include <QObject>
#include <QString>

// One way for launches of the same user to reach the running instance.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class ListenResult { listening, taken, failed };

    using QObject::QObject;
    // Becomes the running instance's endpoint; `taken` when another instance
    // already is.
    virtual ListenResult listen(QString *error) = 0;
    // Hands a request to the running instance; false with `error` when none
    // answers.
    virtual bool forward(const InstanceRequest &request, QString *error) = 0;
    // Whether an instance holds the endpoint now, without claiming it.
    virtual bool hasRunningInstance() = 0;

    // Longest URL or action name accepted from another process.
    static constexpr int kMaxValueLength = 4096;

Q_SIGNALS:
    void requestReceived(const InstanceRequest &request);
};
