#pragma once

#include "capture/DesktopFrames.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AreaSelectionOverlay;
class AreaSelectionSession;
class SerialQueue;
struct MonitorInfo;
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
    // With the PNG file the desktop gave the picture in, where it can be
    // kept as the capture's file (ScreenGrabber::lastGrabFile); else empty.
    using FullDisplayCompletion = std::function<void(std::optional<QImage>, QByteArray)>;

    ScreenshotManager(ScreenGrabber &grabber, TopLevelWindows &windows, QObject *parent = nullptr);
    ~ScreenshotManager() override;

    // The clipboard's image (see ClipboardImage), or none: the clipboard is
    // read here, the picture decoded on a worker; `done` runs later on the
    // main thread, unless this manager has gone by then.
    void imageFromClipboard(std::function<void(std::optional<QImage>)> done);
    // The primary monitor now, without the pointer; none on failure, or
    // while a grab runs on the grab thread. Grabs go through one stream kept
    // warm between captures (DesktopFrames).
    std::optional<QImage> captureFullDisplay();
    // The same, returning at once: `completion` runs once, on a later turn
    // of the main thread. The grab waits on a thread of its own (for the
    // display server's copy, or for a desktop that is asked, a Wayland
    // portal, which may take its time or never answer) and this thread goes
    // on; one grab at a time. Where the desktop is asked, `beforeDecode`
    // sees the desktop's file before its picture is decoded
    // (ScreenGrabber::setFileHandler), on that thread.
    void captureFullDisplay(FullDisplayCompletion completion, ScreenGrabber::FileHandler beforeDecode = {});
    // Whether full-display grabs ask the desktop, which may hand the
    // picture over as a file (see captureFullDisplay's `beforeDecode`).
    bool grabsAskTheDesktop() const { return !m_grabber.opensStreamsSilently(); }
    // Freezes every monitor and lets the user choose a rectangle or a
    // window; returns at once. `completion` runs exactly once, on a later
    // turn of the main thread, with the image or none (cancelled, nothing
    // there, or the screen could not be grabbed). While a selection runs,
    // another request gets none and the running one comes to the front.
    // A request (this or a full snip) that comes while a grab runs waits
    // for that grab's answer and then goes on; where the grab asks the
    // desktop, one still waiting after kWaitForGrabMs gets none and
    // requestTurnedAway() is emitted, so the user hears why nothing came.
    void capturePartial(Completion completion);
    static constexpr int kWaitForGrabMs = 2000;

    // Does the one-time work of a first selection ahead of it, holding no
    // picture: an overlay window is made (hidden, so it has no pixels yet)
    // for every monitor, the size label's font is loaded, and where opening
    // the desktop stream asks nobody (X11; on Wayland it would ask the
    // desktop for a screen cast) the stream is opened and prepared (see
    // DesktopFrames::prepare). Meant for when the application has gone idle
    // after start. Returns at once: the work is done on a later turn, once
    // the grabber is ready (see ScreenGrabber::whenReady); a no-op when a
    // selection runs then.
    void prepareSelection();

    bool isSelecting() const;
    // Where the last selection that gave an image lay on the desktop, in
    // root pixels; none before the first.
    const std::optional<QRect> &lastSelectedArea() const { return m_lastArea; }
    // The running selection (tests, benchmarks); null when none runs.
    AreaSelectionSession *currentSelection() const;

Q_SIGNALS:
    // prepareSelection()'s work is done (tests).
    void selectionPrepared();
    // A selection has started: its overlays are up, with the frozen desktop
    // shown through the display server where it can be, before their first
    // paint (tests). Emitted in the turn that starts it.
    void selectionStarted();
    // A selection's overlays are on screen (benchmarks).
    void selectionShown();
    // A request waited kWaitForGrabMs for an earlier grab that still has
    // not answered, and ended with nothing.
    void requestTurnedAway();
    // A request ended with nothing because the screen could not be grabbed
    // (where grabs answer at once; a desktop that refuses a grab says so
    // through the grabber's own refusal notice).
    void grabFailed();
    // A selection ended with nothing because another program kept the
    // keyboard or pointer (see AreaSelectionSession::inputRefused).
    void selectionInputRefused();

private:
    // prepareSelection()'s work, the grabber ready.
    void prepareSelectionNow();
    static void completeLater(QObject *context, Completion completion, std::optional<QImage> image);
    // The pixel ratio Qt uses for a monitor's screen.
    static qreal ratioOf(const MonitorInfo &monitor);

    // The full-display still of a grab of every monitor (the primary's part,
    // sharing the stream's memory); none, said, when the grab failed.
    std::optional<QImage> stillOf(const DesktopSnapshot &snapshot);
    // Grabs every monitor through the warm stream, the server's copy awaited
    // on m_grabQueue so this thread goes on meanwhile; `done` runs on this
    // thread with the snapshot (a null image on failure, see
    // m_frames.lastError()), then the requests that waited are served.
    void grabFramesThen(std::function<void(DesktopSnapshot)> done);
    // Shows the selection over `snapshot`, the desktop frozen `timer` ago.
    void select(DesktopSnapshot snapshot, Completion completion, QElapsedTimer timer);
    AreaSelectionOverlay *overlayFor(const MonitorInfo &monitor);
    // Puts the frozen desktop, dimmed, into the shown overlays through the
    // display server; true when every overlay got it.
    bool showFrozenAhead();
    void dropOverlays();
    // Holds a request that came while m_grabbing: `goOn` runs once the grab
    // has answered, `end` when it still runs after kWaitForGrabMs.
    void waitForGrab(std::function<void()> goOn, std::function<void()> end);
    // The grab has answered: the waiting requests go on, in order, until
    // one of them starts a grab that asks the desktop again.
    void serveWaiting();

    ScreenGrabber &m_grabber;
    DesktopFrames m_frames{m_grabber};
    // Overlay windows kept between selections with the warm stream, so a
    // second selection draws into memory that is already mapped.
    QList<QPointer<AreaSelectionOverlay>> m_overlays;
    TopLevelWindows &m_windows;
    QPointer<AreaSelectionSession> m_session;
    std::optional<QRect> m_lastArea;
    // A grab is under way on m_grabQueue; the grabber and the warm stream
    // are used on that thread meanwhile.
    bool m_grabbing = false;
    struct WaitingRequest {
        quint64 id;
        std::function<void()> goOn;
        std::function<void()> end;
    };
    std::vector<WaitingRequest> m_waiting;
    quint64 m_nextWaiting = 0;
    std::unique_ptr<SerialQueue> m_grabQueue;
};
