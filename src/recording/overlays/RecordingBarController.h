#pragma once

#include "recording/overlays/RecordingBarWindow.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class RecorderState;

// The recording bar's window during a take: elapsed time, pause and stop
// (MinimalRecordingView). A new bar goes 24 in from the right and 72 above
// the bottom of the primary screen's available area, or where it keeps
// out of the recorded region when another screen or the room beside the
// area allows; the view is told whether the bar lies inside the recorded
// region, again after each move. Main thread only.
class RecordingBarController : public QObject {
    Q_OBJECT
public:
    struct Services {
        RecorderState &recorder;
        // What the take records, in Qt's global coordinates; none for a
        // window take.
        std::function<std::optional<QRect>()> recordedRegion;
        // The screens' available areas, the primary one first; empty: asks Qt.
        std::function<QList<QRect>()> availableAreas;
        // Whether see-through windows are possible; empty: asks the display.
        std::function<bool()> compositing;
    };

    explicit RecordingBarController(Services services, QObject *parent = nullptr);
    ~RecordingBarController() override;

    // Shows the bar; a bar already shown only comes to the front.
    void show();
    void hide();

    RecordingBarWindow *window() const { return m_window; }

    static QList<QRect> screenAreas();

private:
    void updateInside();

    Services m_s;
    QPointer<RecordingBarWindow> m_window;
    std::optional<QRect> m_recorded;
};
