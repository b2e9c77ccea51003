#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class CaptureHistoryManager;
class CaptureHistoryView;

// Times a Capture Vault window from its opening until the first paint that
// shows every capture on screen with its thumbnail, and reports that once
// (the window's log line, which the benches read). An empty vault reports
// the first paint of the list. The time of the window's first paint, with
// or without the pictures, goes with it: the gap between the two is the wait
// for thumbnails.
class VaultFirstScreenProbe : public QObject {
    Q_OBJECT
public:
    // Milliseconds since the opening.
    struct Times {
        double firstPaint = 0;
        double firstScreen = 0;
    };
    using Report = std::function<void(const Times &)>;

    // `since` started when the window was asked for; `view` owns the probe.
    VaultFirstScreenProbe(CaptureHistoryView &view, CaptureHistoryManager &history, const QElapsedTimer &since,
                          Report report);

    // Whether every capture on the view's first screen has its thumbnail in
    // the store's cache or no longer waits for one (its file is gone), with
    // at least one picture among them.
    static bool firstScreenReady(const CaptureHistoryView &view, CaptureHistoryManager &history);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CaptureHistoryView &m_view;
    CaptureHistoryManager &m_history;
    Report m_report;
    QElapsedTimer m_since;
    double m_firstPaint = -1;
};
