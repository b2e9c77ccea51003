#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AreaSelectionSession;
class ScreenGrabber;
class TopLevelWindows;

// The still images behind the capture commands: the whole main display, an
// area the user selects on a frozen picture of every monitor, and the
// clipboard's image for Paste Snip. Everything happens in the process: no
// helper program, no temporary file. Failures come back as no image; the
// caller decides what the user sees. Main thread only.
class ScreenshotManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QImage>)>;

    ScreenshotManager(ScreenGrabber &grabber, TopLevelWindows &windows, QObject *parent = nullptr);
    ~ScreenshotManager() override;

    // The clipboard's image (see ClipboardImage), or none.
    std::optional<QImage> imageFromClipboard() const;
    // The primary monitor now, without the pointer; none on failure.
    std::optional<QImage> captureFullDisplay();
    // Freezes every monitor and lets the user choose a rectangle or a
    // window; returns at once. `completion` runs exactly once, on a later
    // turn of the main thread, with the image or none (cancelled, nothing
    // there, or the screen could not be grabbed). While a selection runs,
    // another request gets none and the running one goes on.
    void capturePartial(Completion completion);

    bool isSelecting() const;
    // The running selection (tests, benchmarks); null when none runs.
    AreaSelectionSession *currentSelection() const;

Q_SIGNALS:
    // A selection's overlays are on screen (benchmarks).
    void selectionShown();

private:
    static void completeLater(QObject *context, Completion completion, std::optional<QImage> image);

    ScreenGrabber &m_grabber;
    TopLevelWindows &m_windows;
    QPointer<AreaSelectionSession> m_session;
};
