#pragma once

#include "platform/ActiveWindowSource.h"

// A session where other applications' windows cannot be seen (Wayland, no
// display): no window is ever active.
class UnavailableActiveWindowSource : public ActiveWindowSource {
    Q_OBJECT

public:
    explicit UnavailableActiveWindowSource(QString reason, QObject *parent = nullptr)
        : ActiveWindowSource(parent), m_reason(std::move(reason)) {}

    void start() override {}
    QString unavailableReason() const override { return m_reason; }
    std::optional<ActiveWindow> window(quint32) const override { return std::nullopt; }

private:
    QString m_reason;
};
