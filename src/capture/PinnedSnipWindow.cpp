#include "capture/PinnedSnipWindow.h"

#include "capture/PinnedGeometry.h"
#include "ui/SymbolIcon.h"
#include "platform/WindowSystem.h"
#include "ui/RoundedShape.h"
#include "ui/VisualEffectView.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {

constexpr qreal kPinnedCornerRadius = 8;
constexpr int kControlSide = 25;
constexpr int kControlSpacing = 5;
constexpr int kControlInset = 7;

// Copy or Close: a white symbol on a dark disc, faded with the window's hover.
class PinnedControl : public QAbstractButton {
public:
    PinnedControl(const QString &symbol, const QString &tip, const PinnedSnipWindow &window)
        : QAbstractButton(const_cast<PinnedSnipWindow *>(&window)), m_symbol(symbol), m_window(window) {
        setText(tip);
        setToolTip(tip);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kControlSide, kControlSide);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setOpacity(m_window.controlsOpacity());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, isDown() ? 220 : 173));  // black at 0.68
        painter.drawEllipse(QRectF(rect()));
        const QPixmap icon = SymbolIcon::pixmap(m_symbol, 10, Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - 10) / 2.0, (height() - 10) / 2.0), icon);
    }

private:
    QString m_symbol;
    const PinnedSnipWindow &m_window;
};

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
    if (left || right) return Qt::SizeHorCursor;
    if (top || bottom) return Qt::SizeVerCursor;
    return Qt::OpenHandCursor;
}

}  // namespace

PinnedSnipWindow::PinnedSnipWindow(const QImage &image, const QRectF &frame, std::function<void()> copy,
                                   QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_image(image),
      m_copy_action(std::move(copy)) {
    setObjectName(QStringLiteral("pinnedSnip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Qt places a window by the scale of the screen it belongs to: on a
    // scaled desktop a frame on another monitor would land off screen.
    if (QScreen *screen = QGuiApplication::screenAt(frame.center().toPoint())) setScreen(screen);
    VisualEffectView::prepareWindow(this);
    setMinimumSize(PinnedGeometry::kMinimum.toSize());
    setGeometry(frame.toAlignedRect());

    m_copy = new PinnedControl(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), *this);
    m_close = new PinnedControl(QStringLiteral("xmark"), QStringLiteral("Close"), *this);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (m_copy_action) m_copy_action();
    });
    connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);
    m_copy->hide();
    m_close->hide();

    m_fade.setDuration(120);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_controlsOpacity = value.toReal();
        m_copy->setVisible(m_controlsOpacity > 0.0);
        m_close->setVisible(m_controlsOpacity > 0.0);
        m_copy->update();
        m_close->update();
    });
    placeControls();

    // The window manager keeps one layer of windows above the others, and
    // the editor, the trim window and the cards share it with the pins:
    // whichever was raised last lies on top. A pin belongs above them all,
    // so it comes up again whenever another of our windows is raised: when
    // it takes the focus, or is clicked (the window manager raises it on the
    // press, before the app sees it).
    // A window manager may raise the newly focused window only once its own
    // focus event came, after the pin's request: the pin asks again a
    // moment later.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (!focused || focused == windowHandle()) return;
        keepAboveSoon();
        QTimer::singleShot(kRaiseAgainMs, this, &PinnedSnipWindow::keepAboveSoon);
    });
    qApp->installEventFilter(this);
}

bool PinnedSnipWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType() && watched != windowHandle())
        keepAboveSoon();
    // The window manager has taken the new window in once it shows: only
    // then does it act on requests about it.
    if (event->type() == QEvent::Expose && watched == windowHandle() && m_firstExpose && windowHandle()->isExposed()) {
        m_firstExpose = false;
        keepAboveSoon();
    }
    return QWidget::eventFilter(watched, event);
}

void PinnedSnipWindow::keepAboveSoon() {
    if (!isVisible() || m_raiseQueued) return;
    m_raiseQueued = true;
    QMetaObject::invokeMethod(this, &PinnedSnipWindow::keepAbove, Qt::QueuedConnection);
}

void PinnedSnipWindow::keepAbove() {
    m_raiseQueued = false;
    if (!isVisible()) return;
    // Asked of the window manager on the user's behalf: some ignore or
    // reorder an application's own raise of a window that has no focus.
    if (!WindowSystem::current().raise(winId())) raise();
}

void PinnedSnipWindow::placeControls() {
    const int y = kControlInset;
    m_close->move(width() - kControlInset - kControlSide, y);
    m_copy->move(m_close->x() - kControlSpacing - kControlSide, y);
}

void PinnedSnipWindow::setHovering(bool hovering) {
    if (hovering == m_hovering) return;
    m_hovering = hovering;
    m_fade.stop();
    m_fade.setStartValue(m_controlsOpacity);
    m_fade.setEndValue(hovering ? 1.0 : 0.0);
    m_fade.start();
}

void PinnedSnipWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = roundedShape(QRectF(rect()), kPinnedCornerRadius);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(shape, Qt::black);
    painter.save();
    painter.setClipPath(shape);
    painter.drawImage(PinnedGeometry::fitted(m_image.deviceIndependentSize(), QRectF(rect())), m_image);
    painter.restore();
    painter.strokePath(roundedShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPinnedCornerRadius),
                       QPen(QColor(255, 255, 255, 56), 1));  // white at 0.22
}

void PinnedSnipWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    WindowSystem::current().showOnAllDesktops(winId());
    applyMask();
    // A window manager places a new window that does not take the focus
    // below the focused one; a pin goes on top once it shows.
    m_firstExpose = true;
}

void PinnedSnipWindow::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    Q_EMIT closed();
}

void PinnedSnipWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeControls();
    applyMask();
}

// Without a compositor the corners outside the rounded shape are cut away.
void PinnedSnipWindow::applyMask() {
    if (testAttribute(Qt::WA_TranslucentBackground)) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    setMask(QRegion(roundedShape(QRectF(rect()), kPinnedCornerRadius).toFillPolygon().toPolygon()));
}

void PinnedSnipWindow::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void PinnedSnipWindow::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void PinnedSnipWindow::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    m_pressGlobal = event->globalPosition();
    m_pressFrame = QRectF(geometry());
    m_pressEdges = PinnedGeometry::edgesAt(QSizeF(size()), event->position(), kGrip);
    if (!m_pressEdges) setCursor(Qt::ClosedHandCursor);
}

void PinnedSnipWindow::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging) {
        setHovering(true);
        setCursor(cursorFor(PinnedGeometry::edgesAt(QSizeF(size()), event->position(), kGrip)));
        return;
    }
    const QPointF delta = event->globalPosition() - m_pressGlobal;
    if (!m_pressEdges) {
        move((m_pressFrame.topLeft() + delta).toPoint());
        return;
    }
    const QRectF frame = PinnedGeometry::resized(m_pressFrame, m_pressEdges, delta,
                                                 PinnedGeometry::aspect(m_image.deviceIndependentSize()));
    setGeometry(frame.toRect());
}

void PinnedSnipWindow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = false;
    setCursor(cursorFor(PinnedGeometry::edgesAt(QSizeF(size()), event->position(), kGrip)));
}
