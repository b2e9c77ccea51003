#pragma once

#include "platform/dbus/NotificationBackend.h"

// No notification service: every probe and delivery reports it unavailable,
// with the reason as the error's domain (for the log).
class UnavailableNotificationBackend : public NotificationBackend {
public:
    explicit UnavailableNotificationBackend(QString reason) : m_reason(std::move(reason)) {}

    void probe(ProbeHandler handler) override {
        if (handler) handler({false, {}, {m_reason, -1}});
    }
    void deliver(const NotificationRequest &, DeliverHandler handler) override {
        if (handler) handler(NotificationError{m_reason, -1});
    }

private:
    QString m_reason;
};
