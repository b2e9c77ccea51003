#pragma once

#include "capture/AreaSelectionSession.h"
#include "recording/session/RecordingAreaPicker.h"

#include <QObject>
#include <QPointer>

#include <memory>

class DesktopFrames;
class ScreenGrabber;
class TopLevelWindows;

// The area of an area take, chosen on the still captures' frozen-desktop
// overlay: a drag takes a rectangle, a click the window under the pointer,
// Esc or a right click cancels. Areas of 10 pixels or less either way are
// refused, as a take of them would show nothing.
class FrozenDesktopAreaPicker : public QObject, public RecordingAreaPicker {
    Q_OBJECT
public:
    static constexpr int kMinimumSide = 10;

    FrozenDesktopAreaPicker(ScreenGrabber &grabber, TopLevelWindows &windows, QObject *parent = nullptr);
    ~FrozenDesktopAreaPicker() override;

    void pick(const QString &hint, std::function<void(std::optional<QRect>)> completion) override;
    AreaSelectionSession *currentSession() const { return m_session; }

private:
    std::unique_ptr<DesktopFrames> m_frames;
    TopLevelWindows &m_windows;
    QPointer<AreaSelectionSession> m_session;
};
