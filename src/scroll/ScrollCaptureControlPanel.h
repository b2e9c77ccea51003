#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class ScrollPreviewView;

// Manual capture's floating panel: a preview of the last kept frame, a
// title, a status line, the primary button (Start Capture, then Done) and
// Cancel. 300 × 132 points on a painted heads-up fill (opaque with rounded
// corners cut by the window's shape when no compositor runs). Return presses
// the primary button and Escape presses Cancel while the panel has the
// keyboard; neither does anything once both buttons are disabled. A close by
// the desktop (Alt+F4, the window list) counts as Cancel, except while
// stitching, when the panel stays.
class ScrollCaptureControlPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 132;

    static inline const QString kDoneTitle = QStringLiteral("Done");
    static inline const QString kWaitingStatus =
        QStringLiteral("Scroll to where you want to start, then Start Capture.");
    static inline const QString kCapturingStatus = QStringLiteral("Scroll down through the content, then click Done.");

    ScrollCaptureControlPanel();
    ~ScrollCaptureControlPanel() override;

    std::function<void()> onStart;
    std::function<void()> onDone;
    std::function<void()> onCancel;

    // Moves the panel to this top-left corner (global, y down, points).
    void position(const QPointF &topLeft);
    // A rectangle (global, points) the panel must not be dragged onto: the
    // captured area with its outline, which a grab would show it over.
    void setKeepOut(const QRect &keepOut) { m_keepOut = keepOut; }
    // Where a drag to `topLeft` leaves the panel: there, or where it is when
    // that would cover the keep-out rectangle.
    QPoint dragTarget(const QPoint &topLeft) const;
    // The last kept frame (null clears the preview) and the count of kept
    // frames, counted in the status line.
    void updatePreview(const QImage &frame, int sections);
    // Start Capture was pressed and the first frame is awaited: "Starting…",
    // "Done" (which then ends with nothing captured).
    void showStarting();
    // The capturing state: "Capturing…", the scrolling hint, "Done".
    void showCapturing();
    // The stitching state: both buttons disabled.
    void showBusy();
    // Closes the panel for its owner (no Cancel) and deletes it later.
    void dismiss();

    void primaryTapped();
    void cancelTapped();

    // The status line for a number of kept frames.
    static QString sectionsText(int sections);
    // A frame shrunk to the preview's size at twice its points, so painting
    // it costs the main thread nothing; pure, safe on any thread.
    static QImage previewImage(const QImage &frame);

    QString title() const;
    QString status() const;
    QString primaryTitle() const;
    bool buttonsEnabled() const;
    QImage preview() const;
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    ScrollPreviewView *m_preview = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_primary = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_compositing = false;
    QRect m_keepOut;
    // The pointer's offset from the panel's corner while its background is dragged.
    std::optional<QPoint> m_dragOffset;
    bool m_dismissed = false;
};
