#pragma once

#include "platform/desktop/CommandLineDndBackend.h"

// Xfce: the notification daemon's "/do-not-disturb" property of the xfconf
// channel "xfce4-notifyd", read and written with xfconf-query. A property
// that was never set reads as off.
class XfceDndBackend : public CommandLineDndBackend {
public:
    static constexpr const char *kChannel = "xfce4-notifyd";
    static constexpr const char *kProperty = "/do-not-disturb";

    explicit XfceDndBackend(QString xfconfQueryProgram = QStringLiteral("xfconf-query"));

    QString name() const override { return QStringLiteral("xfce"); }
    DndAvailability availability() override;
    DndState currentState() override;

protected:
    DndResult write(bool on) override;
};
