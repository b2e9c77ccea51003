#pragma once

#include "scroll/ScrollAreaSelector.h"
#include "ui/ShadedFrame.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// A drag-to-select window over every screen: the desktop dimmed, a hint in
// the middle, the dragged rectangle cut out of the dimming with an accent
// border, corner marks and its size in the pixels of its monitor. Esc, a
// click without a drag or a drag of 10 points or less gives none. It takes
// the keyboard and the pointer; without a compositor its backdrop is a
// frozen picture of the desktop, since nothing shows through a window there.
class ScrollSelectionOverlay : public QWidget {
    Q_OBJECT
public:
    // How long the overlay tries to take the keyboard and pointer before it
    // gives up (another program may hold them for a moment).
    static constexpr int kGrabRetryMs = 200;
    // How long a frozen backdrop's first paint waits for its dimmed picture.
    static constexpr int kDimmedWaitMs = 500;

    // `backdrop`: the desktop as it is now, covering the union of the screens
    // (any pixel ratio), or a null image to draw over the live desktop.
    ScrollSelectionOverlay(const QString &hint, QImage backdrop, ScrollAreaSelector::Completion completion);
    ~ScrollSelectionOverlay() override;

    // Shows the overlay over the union of the screens and takes the input.
    void start();
    // Ends with none (no-op once finished).
    void cancel();

    bool isFinished() const { return m_finished; }
    bool hasGrab() const { return m_grabbed; }
    QString hint() const { return m_hint; }

    static QColor accent() { return QColor::fromRgbF(0.23f, 0.45f, 1.0f); }
    // Fill over the parts not chosen.
    static QColor dimColor() { return QColor::fromRgbF(0, 0, 0, 0.42f); }

Q_SIGNALS:
    // The overlay holds the keyboard and pointer: the user can select.
    void ready();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void tryGrab();
    // Paints from now on (the dimmed backdrop is ready, or no longer waited for).
    void allowPaints();
    void finish(std::optional<ScrollSelectionResult> result);
    bool isSelecting() const;
    // What the current state draws over the backdrop: the selection (whole
    // pixels around it) and its size label, or the hint.
    struct Marks {
        bool selecting = false;
        QRect area;  // the selection, or the hint's box
        QRect label;
        QSizeF size;  // the size the label gives
    };
    Marks marks() const;
    // The part of the overlay that differs between two states.
    static QRegion changedBetween(const Marks &before, const Marks &after);
    static QFont hintFont();
    QRectF hintBox() const;
    static QFont sizeLabelFont();
    QRectF sizeLabelBox(const QRectF &s) const;
    void paintHint(QPainter &painter);
    void paintSelection(QPainter &painter, const QRectF &s);
    double scaleAt(const QRectF &local) const;

    QString m_hint;
    QImage m_backdrop;
    // m_backdrop dimmed, made on a worker for the paints (see ShadedFrame).
    ShadedFrame m_dimmed;
    ScrollAreaSelector::Completion m_completion;
    QPointF m_start;
    QPointF m_current;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_grabbed = false;
    bool m_finished = false;
    bool m_painted = false;
    int m_grabAttempts = 0;
    QTimer m_grabRetry;
    QTimer m_dimmedWait;
};

// The overlay as the Scroll Snip engine's selector: one overlay at a time,
// with a frozen backdrop when no compositor runs.
class ScrollSelectionOverlayRunner : public ScrollAreaSelector {
public:
    // Hands the frozen desktop, or a null image (compositor on), to its
    // argument on the main thread: at once, or later when it is grabbed on
    // a worker. The overlay opens once it has it.
    using Backdrop = std::function<void(std::function<void(QImage)>)>;
    explicit ScrollSelectionOverlayRunner(Backdrop backdrop) : m_backdrop(std::move(backdrop)) {}
    // `backdrop` gives the frozen desktop at once.
    explicit ScrollSelectionOverlayRunner(std::function<QImage()> backdrop);
    ~ScrollSelectionOverlayRunner() override;
    void select(const QString &hint, Completion completion) override;
    void raise() override;
    ScrollSelectionOverlay *current() const { return m_overlay; }

private:
    struct Waiting {
        QString hint;
        Completion completion;
    };
    void open(const Waiting &waiting, const QImage &backdrop);

    Backdrop m_backdrop;
    QPointer<ScrollSelectionOverlay> m_overlay;
    // A selection whose backdrop is still being grabbed.
    std::shared_ptr<Waiting> m_waiting;
};
