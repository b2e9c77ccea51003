#pragma once

#include "platform/desktop/DndBackend.h"

// The desktop offers no Do Not Disturb switch we know: every call fails and
// availability() tells the user why.
class UnavailableDndBackend : public DndBackend {
public:
    explicit UnavailableDndBackend(QString reason) : m_reason(std::move(reason)) {}

    QString name() const override { return QStringLiteral("none"); }
    bool persistsAfterExit() const override { return false; }
    DndAvailability availability() override { return {false, m_reason}; }
    DndState currentState() override { return {false, false, {QStringLiteral("none"), -1}}; }
    DndResult turnOn() override { return {false, {QStringLiteral("none"), -1}}; }
    DndResult turnOff() override { return {false, {QStringLiteral("none"), -1}}; }

private:
    QString m_reason;
};
