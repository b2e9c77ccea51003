#pragma once

#include "platform/ScrollInput.h"
#include "platform/portal/PortalRemoteDesktop.h"

#include <functional>
#include <memory>

// ScrollInput of a Wayland session: the pointer and the wheel go through a
// remote desktop session of the desktop portal, opened for each automatic
// run (the desktop asks the user whether to allow it) and closed at its end.
// What concerns our own windows and other X clients — the shield, the Esc
// key, the active window — stays with `local`, the input of the X server our
// windows live on (Xwayland), whose coordinates are the compositor's layout.
class PortalScrollInput : public ScrollInput {
public:
    struct Options {
        PortalRemoteDesktop::Options session;
        // The token that lets a portal that remembers sessions skip its
        // dialog next time; either may be empty.
        std::function<QString()> token;
        std::function<void(const QString &)> keepToken;
    };

    PortalScrollInput(Options options, std::unique_ptr<ScrollInput> local);
    ~PortalScrollInput() override;

    // The portal offers pointer input (asked once, at the first call).
    bool isAvailable() const override;
    bool beginRun(QString *cause) override;
    void endRun() override;

    std::optional<QPoint> pointer() override;
    void movePointer(const QPoint &root) override;
    void wheel(int clicks) override;
    bool wheelFollowsPointerAtOnce() const override { return false; }
    bool firstWheelMayBeLost() const override { return true; }
    bool clicksGoTogether() const override { return true; }
    void showShield(const QRect &root) override;
    bool grabEscape() override;
    bool escapePressed() override;
    void releaseEscape() override;
    quint32 activeWindow() override;
    void activateWindow(quint32 window) override;

private:
    Options m_options;
    std::unique_ptr<ScrollInput> m_local;
    std::unique_ptr<PortalRemoteDesktop> m_session;
    mutable std::optional<bool> m_offered;
};
