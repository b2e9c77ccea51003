#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <optional>

// The countdown's full-screen, click-through window: the dimmed screen, a
// dial with the number, "Recording starts in…" and "Press Esc to cancel".
// Each new number replaces the old one with a spring of scale and fade.
// Where no compositor runs the window is shaped to the dial and its texts
// (the screen is not dimmed).
class CountdownOverlayView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Recording starts in\u2026");
    static inline const QString kHint = QStringLiteral("Press Esc to cancel");
    static constexpr int kDial = 190;
    static constexpr int kSpacing = 26;

    explicit CountdownOverlayView(bool compositing, QWidget *parent = nullptr);

    int value() const { return m_value; }
    // Shows `value`; `animated` replaces the number shown with a spring.
    void setValue(int value, bool animated = true);
    bool compositing() const { return m_compositing; }
    // Where the dial is, in the window.
    QRect dialRect() const;
    // The window's shape where no compositor runs.
    QRegion shape() const;
    // Draws the transition at this moment from now on (tests, pictures, benchmarks).
    void freezeTransitionAt(double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout {
        QRect dial;
        QRect title;
        QRect hint;
    };
    Layout layout() const;
    double transitionSeconds() const;
    void paintNumber(QPainter &painter, const QRect &dial, int number, double scale, double opacity);

    bool m_compositing;
    int m_value = 3;
    std::optional<int> m_previous;
    QElapsedTimer m_change;
    QTimer m_frames;
    std::optional<double> m_frozen;
};
