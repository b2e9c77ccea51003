#pragma once

#include "core/UserNotifier.h"

#include <QList>
#include <QStringList>

// Keeps every notice as "title | body", and the critical flags.
class RecordingNotifier : public UserNotifier {
public:
    QStringList notices;
    QList<bool> critical;
    void send(const QString &title, const QString &body, bool, bool isCritical) override {
        notices << title + QStringLiteral(" | ") + body;
        critical << isCritical;
    }
};
