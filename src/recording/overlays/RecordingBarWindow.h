#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class MinimalRecordingView;
class RecorderState;

// The floating window of the recording bar: hosts MinimalRecordingView,
// never takes the focus, shows on every desktop and is dragged anywhere by
// its background. Each move says where the bar's body now lies.
class RecordingBarWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("RecordingBar");

    RecordingBarWindow(RecorderState &recorder, bool compositing, QWidget *parent = nullptr);

    MinimalRecordingView *view() const { return m_view; }
    // The bar's visible body (without its shadow) in the window.
    QRect bodyRect() const;
    // The body's rectangle on the desktop.
    QRect bodyFrame() const { return bodyRect().translated(pos()); }

Q_SIGNALS:
    void moved();

protected:
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MinimalRecordingView *m_view;
    std::optional<QPoint> m_grab;
};
