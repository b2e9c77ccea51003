#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QAbstractButton;

// One pinned snip: a frameless window above the others on every desktop
// that never takes the focus. Dragging anywhere moves it, dragging an edge
// resizes it with the image's proportions kept; Copy and Close show while
// the pointer is over it. It stays above the app's other windows, the
// editor included, when one of those is activated.
class PinnedSnipWindow : public QWidget {
    Q_OBJECT
public:
    // The edge band, in points, that resizes instead of moving.
    static constexpr qreal kGrip = 7;

    PinnedSnipWindow(const QImage &image, const QRectF &frame, std::function<void()> copy, QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    // How visible Copy and Close are, 0 to 1.
    qreal controlsOpacity() const { return m_controlsOpacity; }
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Presses in our other windows (see the constructor), and the pin's
    // first showing.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The second raise after another of our windows took the focus.
    static constexpr int kRaiseAgainMs = 250;
    // Raises the pin over our other windows kept above (see the constructor),
    // once the events under way are handled.
    void keepAboveSoon();
    void keepAbove();
    void setHovering(bool hovering);
    void placeControls();
    void applyMask();

    QImage m_image;
    std::function<void()> m_copy_action;
    QAbstractButton *m_copy = nullptr;
    QAbstractButton *m_close = nullptr;
    QVariantAnimation m_fade;
    qreal m_controlsOpacity = 0;
    bool m_hovering = false;
    bool m_raiseQueued = false;
    // Until the window is first on screen after being shown.
    bool m_firstExpose = false;
    // The drag under way: where it started (global), the frame then, and
    // which edges it resizes (none: it moves the window).
    bool m_dragging = false;
    QPointF m_pressGlobal;
    QRectF m_pressFrame;
    Qt::Edges m_pressEdges;
};
