#pragma once

#include "platform/ActiveWindowSource.h"
#include "support/SharedInstance.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Where a capture came from: the application and window the user was looking
// at right before it, so the capture can be titled after them instead of with
// a generic word. When one of our own windows is in front (the editor, a
// panel) or a piece of the desktop (a notice, a menu), the source is the last
// other application that was active, which is followed from launch on. Main
// thread only.
class CaptureSource : public QObject, public LentShared<CaptureSource> {
    Q_OBJECT

public:
    struct Snapshot {
        QString appName;
        // The focused window's title as read (untrimmed); none when
        // unavailable or blank.
        std::optional<QString> windowTitle;

        // The title a capture from this source should bear: the window title
        // trimmed when usable, else the application's name when usable, else none.
        std::optional<QString> title() const;
        // Whether `text` may serve as a title: 2 to 120 characters once trimmed,
        // and not a placeholder such as "Untitled" or "New Tab".
        static bool isUsable(const QString &text);

        bool operator==(const Snapshot &) const = default;
    };

    explicit CaptureSource(std::unique_ptr<ActiveWindowSource> windows, QObject *parent = nullptr);
    ~CaptureSource() override;

    // Starts following the active application (once, at launch).
    void beginTracking();
    // Notes the source of a capture about to be taken, as `latest`, logs one
    // line and returns it; nullopt (and "source: unknown") when there is none.
    std::optional<Snapshot> snapshot();
    // The same once the source has read the active window since tracking
    // began: at once when it has (or this session has no source), else on
    // its first reading or after kFirstReadingWaitMs, whichever comes first.
    // A capture asked for right after launch so still names its source.
    void snapshotWhenRead(std::function<void(std::optional<Snapshot>)> done);
    // The longest a capture waits for the first reading.
    static constexpr int kFirstReadingWaitMs = 2000;
    // The last snapshot taken. A capture keeps the snapshot taken for it
    // (see CaptureHistoryManager::recordScreenshotInBackground) rather than
    // reading this later, when another capture may have replaced it.
    const std::optional<Snapshot> &latest() const { return m_latest; }

private:
    void activated(quint32 window);
    // Whether a window may name a capture's source: not ours, and no notice,
    // panel or menu of the desktop.
    static bool canBeSource(const ActiveWindow &window);
    // Answers the captures waiting for the first reading.
    void answerWaiting();

    std::unique_ptr<ActiveWindowSource> m_windows;
    quint32 m_frontmost = 0;
    std::optional<quint32> m_lastForeign;
    std::optional<Snapshot> m_latest;
    bool m_tracking = false;
    // The source reported the active window at least once.
    bool m_read = false;
    std::vector<std::function<void(std::optional<Snapshot>)>> m_waiting;
    QTimer m_readingWait;
};
