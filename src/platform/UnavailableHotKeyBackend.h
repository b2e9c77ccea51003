#pragma once

#include "platform/HotKeyBackend.h"

// No way to take global keys (no X11 display, or a test that forbids it):
// every grab fails as "no display" with the reason as its cause.
class UnavailableHotKeyBackend : public HotKeyBackend {
public:
    explicit UnavailableHotKeyBackend(QString reason) : m_reason(std::move(reason)) {}

    void setPressHandler(PressHandler) override {}
    HotKeyGrabResult grab(quint32, quint32, quint32) override {
        return {HotKeyGrabResult::Code::noDisplay, 0, m_reason};
    }
    void ungrab(quint32) override {}

private:
    QString m_reason;
};
