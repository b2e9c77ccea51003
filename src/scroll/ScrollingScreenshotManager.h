#pragma once

#include "core/Permission.h"
#include "core/SettingsEnums.h"
#include "scroll/AutoScrollCapture.h"
#include "scroll/CaptureContext.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/ScrollSelectionResult.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class ManualScrollCapture;
class ScrollAreaSelector;

// The Scroll Snip engine: one request at a time from the capture commands,
// through the grant checks, the area selection, the capture context and the
// Scroll Mode setting to automatic or manual capture, ending in exactly one
// completion on the main thread with the stitched image or a
// ScrollCaptureError ("Cancelled." when the user cancelled). Automatic
// capture runs on a thread of its own. Main thread only.
class ScrollingScreenshotManager : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(int kept, int total)>;
    using Completion = std::function<void(ScrollOutcome<QImage>)>;

    // A screen as Qt shows it: its output name, geometry in points and scale.
    struct ScreenInfo {
        QString name;
        QRectF geometry;
        double scale = 1.0;
    };
    struct Services {
        std::function<ScrollCaptureMode()> mode;
        // Asks now whether a grant is there (no prompt on this system).
        std::function<bool(Permission)> granted;
        ScrollAreaSelector &selector;
        ScrollFrameGrabber &grabber;
        ScrollInput &input;
        ScrollClock &clock;
        // Empty: the application's screens.
        std::function<QList<ScreenInfo>()> screens;
        // Null while manual capture is not part of the application: the mode
        // "Manual Scroll" then says so, and a page that does not scroll is
        // captured as one screen.
        ManualScrollCapture *manual = nullptr;
    };

    static inline const QString kHint = QStringLiteral("Drag to select the Scroll Snip area   •   Esc to cancel");

    explicit ScrollingScreenshotManager(Services services, QObject *parent = nullptr);
    // Stops a capture under way (its completion is dropped) and waits for it.
    ~ScrollingScreenshotManager() override;

    // Called on the main thread. The completion runs once: at once for a
    // missing grant or a request made while another runs ("Cancelled.";
    // the running one comes to the front), else later.
    void capture(Progress progress, Completion completion);
    bool isRunning() const { return m_running; }

    // The monitor under the selection's centre (else the first screen), its
    // scale and origin; the rectangle clipped to that monitor. None without
    // screens or when the selection lies off that monitor.
    static std::optional<std::pair<CaptureContext, ScrollSelectionResult>> makeContext(
        const ScrollSelectionResult &selection, const QList<ScreenInfo> &screens);
    static QList<ScreenInfo> applicationScreens();

    // Pauses before the overlay shows and between activating the page's
    // window and the first scroll (tests shorten them).
    int selectionDelayMs = 100;
    int activationDelayMs = 450;
    AutoScrollCapture &autoCapture() { return m_auto; }

Q_SIGNALS:
    // Automatic capture has begun on its thread (tests, benchmarks).
    void autoCaptureStarted();

private:
    void selected(std::optional<ScrollSelectionResult> selection);
    void startManual(const CaptureContext &context, const QRectF &rect);
    void startAuto(const CaptureContext &context, const ScrollSelectionResult &selection, bool allowFallback);
    void autoFinished(ScrollOutcome<QImage> outcome);
    void complete(ScrollOutcome<QImage> outcome);

    Services m_s;
    AutoScrollCapture m_auto;
    bool m_running = false;
    ScrollCaptureMode m_mode = ScrollCaptureMode::auto_;
    bool m_trusted = false;
    double m_snipStart = 0.0;
    quint32 m_targetWindow = 0;
    CaptureContext m_autoContext;
    QRectF m_autoRect;
    Progress m_progress;
    Completion m_completion;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
};
