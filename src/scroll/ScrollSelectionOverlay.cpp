#include "scroll/ScrollSelectionOverlay.h"

#include "ui/PaintKit.h"
#include "scroll/ScrollSelectionGeometry.h"
#include "ui/SelectionRepaint.h"
#include "support/AppLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <utility>

namespace {

QRect virtualDesktop() {
    QRect bounds;
    for (const QScreen *screen : QGuiApplication::screens()) bounds |= screen->geometry();
    return bounds;
}

QFont withWeight(int pointSize, QFont::Weight weight) {
    QFont font = PaintKit::pixelFont(QGuiApplication::font(), pointSize, weight);
    return font;
}

}  // namespace

ScrollSelectionOverlay::ScrollSelectionOverlay(const QString &hint, QImage backdrop,
                                               ScrollAreaSelector::Completion completion)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint | Qt::Tool),
      m_hint(hint),
      m_backdrop(std::move(backdrop)),
      m_completion(std::move(completion)) {
    setObjectName(QStringLiteral("scrollSelectionOverlay"));
    if (m_backdrop.isNull()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Made while the window is created and mapped; the window's pixels
        // are 32-bit RGB.
        m_dimmed.start(m_backdrop, m_backdrop.rect(), dimColor(), QImage::Format_RGB32);
        // Until it is ready the window paints nothing and the screen keeps
        // showing the desktop the backdrop was taken from: a first paint
        // without it would blend the dimming over every screen on this
        // thread. Past a short wait it paints that way all the same.
        setUpdatesEnabled(false);
        m_dimmedWait.setSingleShot(true);
        m_dimmedWait.setInterval(kDimmedWaitMs);
        connect(&m_dimmedWait, &QTimer::timeout, this, &ScrollSelectionOverlay::allowPaints);
        m_dimmedWait.start();
        m_dimmed.whenDone(this, [this] { allowPaints(); });
    }
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_grabRetry.setInterval(20);
    connect(&m_grabRetry, &QTimer::timeout, this, &ScrollSelectionOverlay::tryGrab);
}

void ScrollSelectionOverlay::allowPaints() {
    m_dimmedWait.stop();
    // Either repaints everything: the dimmed backdrop came after the wait.
    if (updatesEnabled())
        update();
    else
        setUpdatesEnabled(true);
}

ScrollSelectionOverlay::~ScrollSelectionOverlay() {
    // An overlay that goes away unfinished still answers once.
    finish(std::nullopt);
}

void ScrollSelectionOverlay::start() {
    setGeometry(virtualDesktop());
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    tryGrab();
}

// Another program (a menu, a window manager's key binding) may hold the
// keyboard or pointer for a moment: try again for a short while, then give
// up rather than leave an overlay on screen nobody can close.
void ScrollSelectionOverlay::tryGrab() {
    if (m_finished) return;
    QWindow *window = windowHandle();
    const bool keyboard = window && window->setKeyboardGrabEnabled(true);
    const bool pointer = keyboard && window->setMouseGrabEnabled(true);
    if (keyboard && pointer) {
        m_grabRetry.stop();
        m_grabbed = true;
        logg(LogArea::capture, QStringLiteral("selection overlay — ready"));
        Q_EMIT ready();
        return;
    }
    if (window && keyboard) window->setKeyboardGrabEnabled(false);
    if (++m_grabAttempts * m_grabRetry.interval() >= kGrabRetryMs) {
        logg(LogArea::capture, QStringLiteral("selection overlay — could not take the keyboard and pointer"));
        finish(std::nullopt);
        return;
    }
    if (!m_grabRetry.isActive()) m_grabRetry.start();
}

void ScrollSelectionOverlay::cancel() {
    finish(std::nullopt);
}

void ScrollSelectionOverlay::finish(std::optional<ScrollSelectionResult> result) {
    if (m_finished) return;
    m_finished = true;
    m_grabRetry.stop();
    if (QWindow *window = windowHandle()) {
        window->setMouseGrabEnabled(false);
        window->setKeyboardGrabEnabled(false);
    }
    hide();
    m_dimmedWait.stop();
    m_dimmed.cancel();
    m_backdrop = QImage();
    if (auto completion = std::exchange(m_completion, {})) completion(std::move(result));
}

void ScrollSelectionOverlay::keyPressEvent(QKeyEvent *event) {
    // Esc ends the selection; every other key is swallowed.
    if (event->key() == Qt::Key_Escape) cancel();
    event->accept();
}

void ScrollSelectionOverlay::mousePressEvent(QMouseEvent *event) {
    if (m_finished) return;
    if (event->button() != Qt::LeftButton) {
        cancel();
        return;
    }
    m_start = m_current = event->position();
    m_pressed = true;
    m_dragging = false;
}

// Repaints only what the move changes: the strips the selection's edges
// crossed and where its marks were and go. A full-screen repaint on every
// move kept the X server copying the whole screen, and each paint waited for
// the last copy to finish; the inside of the selection stays as it is.
void ScrollSelectionOverlay::mouseMoveEvent(QMouseEvent *event) {
    if (m_finished || !m_pressed) return;
    const Marks before = marks();
    m_current = event->position();
    m_dragging = true;
    update(changedBetween(before, marks()));
}

void ScrollSelectionOverlay::mouseReleaseEvent(QMouseEvent *event) {
    if (m_finished || !m_pressed || event->button() != Qt::LeftButton) return;
    m_pressed = false;
    m_current = event->position();
    if (!m_dragging) {
        finish(std::nullopt);
        return;
    }
    finish(ScrollSelectionGeometry::resultOf(m_start, m_current, QPointF(geometry().topLeft())));
}

double ScrollSelectionOverlay::scaleAt(const QRectF &local) const {
    const QPoint centre = mapToGlobal(local.center().toPoint());
    if (const QScreen *screen = QGuiApplication::screenAt(centre)) return screen->devicePixelRatio();
    return devicePixelRatioF();
}

bool ScrollSelectionOverlay::isSelecting() const {
    return m_dragging && !m_finished;
}

ScrollSelectionOverlay::Marks ScrollSelectionOverlay::marks() const {
    if (!isSelecting()) return {false, hintBox().toAlignedRect().adjusted(-1, -1, 1, 1), {}, {}};
    const QRectF s = ScrollSelectionGeometry::spanned(m_start, m_current);
    return {true, s.toAlignedRect(), sizeLabelBox(s).toAlignedRect().adjusted(-1, -1, 1, 1), s.size()};
}

QRegion ScrollSelectionOverlay::changedBetween(const Marks &before, const Marks &after) {
    // The corner marks' square caps reach 1.25 points out of the border,
    // antialiased; the border lies within 1.5 points inside.
    constexpr int kMarkReach = 4;
    const auto whole = [](const Marks &marks) {
        if (!marks.selecting) return QRegion(marks.area);
        return QRegion(marks.area.adjusted(-kMarkReach, -kMarkReach, kMarkReach, kMarkReach)) | marks.label;
    };
    if (before.selecting != after.selecting) return whole(before) | whole(after);
    if (!after.selecting) return before.area == after.area ? QRegion() : whole(before) | whole(after);
    QRegion dirty = SelectionRepaint::changed(before.area, after.area, kMarkReach);
    if (before.label != after.label || before.size != after.size) dirty |= QRegion(before.label) | after.label;
    return dirty;
}

// Paints only the area asked for: the whole screen once, then the few
// places a drag changes, rectangle by rectangle, each clipped to one
// rectangle, which the raster engine copies line by line.
void ScrollSelectionOverlay::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (!m_painted) {
        m_painted = true;
        SelectionRepaint::mapForWriting(backingStore());
    }
    const QRectF s = ScrollSelectionGeometry::spanned(m_start, m_current);
    const double sx = m_backdrop.isNull() ? 1.0 : double(m_backdrop.width()) / width();
    const double sy = m_backdrop.isNull() ? 1.0 : double(m_backdrop.height()) / height();
    const auto pixelsOf = [sx, sy](const QRectF &area) {
        return QRectF(area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy);
    };
    const QImage dimmed = m_dimmed.ready();
    for (const QRect &dirty : event->region()) {
        painter.setClipRect(dirty);
        if (!dimmed.isNull()) {
            // Copies only: the dimmed backdrop, and the backdrop itself where
            // the selection is.
            painter.drawImage(QRectF(dirty), dimmed, pixelsOf(QRectF(dirty)));
            if (isSelecting()) {
                // Whole pixels (the border covers the selection's edges).
                const QRect cut = s.toRect().intersected(dirty);
                if (!cut.isEmpty()) painter.drawImage(QRectF(cut), m_backdrop, pixelsOf(QRectF(cut)));
            }
            continue;
        }
        if (!m_backdrop.isNull()) {
            painter.drawImage(QRectF(dirty), m_backdrop, pixelsOf(QRectF(dirty)));
        } else {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(dirty, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        QPainterPath dimmedArea;
        dimmedArea.addRect(QRectF(dirty));
        if (isSelecting()) {
            QPainterPath cut;
            cut.addRect(s);
            dimmedArea = dimmedArea.subtracted(cut);
        }
        painter.fillPath(dimmedArea, dimColor());
    }
    painter.setClipping(false);
    if (isSelecting()) {
        paintSelection(painter, s);
    } else {
        paintHint(painter);
    }
}

QFont ScrollSelectionOverlay::hintFont() {
    return withWeight(14, QFont::Medium);
}

QRectF ScrollSelectionOverlay::hintBox() const {
    const QFontMetricsF metrics(hintFont());
    return ScrollSelectionGeometry::hintBox(QSizeF(metrics.horizontalAdvance(m_hint), metrics.height()), size());
}

void ScrollSelectionOverlay::paintHint(QPainter &painter) {
    painter.setFont(hintFont());
    const QRectF box = hintBox();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.52f));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    painter.drawText(box.adjusted(14, 7, -14, -7), Qt::AlignCenter, m_hint);
}

QFont ScrollSelectionOverlay::sizeLabelFont() {
    QFont font = withWeight(11, QFont::Medium);
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    return font;
}

QRectF ScrollSelectionOverlay::sizeLabelBox(const QRectF &s) const {
    const QString label = ScrollSelectionGeometry::sizeLabel(s.size(), scaleAt(s));
    const QFontMetricsF metrics(sizeLabelFont());
    return ScrollSelectionGeometry::labelBox(QSizeF(metrics.horizontalAdvance(label), metrics.height()), s, size());
}

void ScrollSelectionOverlay::paintSelection(QPainter &painter, const QRectF &s) {
    const QColor accentColor = accent();
    QColor tint = accentColor;
    tint.setAlphaF(0.08f);
    painter.fillRect(s, tint);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accentColor, 1.5));
    painter.drawRect(s.adjusted(0.75, 0.75, -0.75, -0.75));

    QPen corners(accentColor, 2.5);
    corners.setCapStyle(Qt::SquareCap);
    painter.setPen(corners);
    const double leg = 10;
    const auto mark = [&](QPointF corner, double dx, double dy) {
        QPainterPath path;
        path.moveTo(corner + QPointF(dx * leg, 0));
        path.lineTo(corner);
        path.lineTo(corner + QPointF(0, dy * leg));
        painter.drawPath(path);
    };
    mark(s.topLeft(), 1, 1);
    mark(s.topRight(), -1, 1);
    mark(s.bottomLeft(), 1, -1);
    mark(s.bottomRight(), -1, -1);

    const QString label = ScrollSelectionGeometry::sizeLabel(s.size(), scaleAt(s));
    painter.setFont(sizeLabelFont());
    const QRectF box = sizeLabelBox(s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.62f));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, label);
}

ScrollSelectionOverlayRunner::ScrollSelectionOverlayRunner(std::function<QImage()> backdrop)
    : m_backdrop([backdrop = std::move(backdrop)](const std::function<void(QImage)> &deliver) {
          deliver(backdrop ? backdrop() : QImage());
      }) {}

ScrollSelectionOverlayRunner::~ScrollSelectionOverlayRunner() {
    delete m_overlay.data();
}

void ScrollSelectionOverlayRunner::select(const QString &hint, Completion completion) {
    if (m_waiting || (m_overlay && !m_overlay->isFinished())) {
        // One selection at a time: the caller keeps requests apart already.
        if (completion) completion(std::nullopt);
        return;
    }
    delete m_overlay.data();
    const auto waiting = std::make_shared<Waiting>(Waiting{hint, std::move(completion)});
    m_waiting = waiting;
    if (!m_backdrop) {
        m_waiting.reset();
        open(*waiting, QImage());
        return;
    }
    // The runner may be gone by the time a worker's grab comes back.
    m_backdrop([this, weak = std::weak_ptr<Waiting>(waiting)](const QImage &backdrop) {
        const std::shared_ptr<Waiting> waiting = weak.lock();
        if (!waiting) return;
        m_waiting.reset();
        open(*waiting, backdrop);
    });
}

void ScrollSelectionOverlayRunner::open(const Waiting &waiting, const QImage &backdrop) {
    // The answer comes on a later turn, once the overlay has left the screen.
    auto deferred = [completion = waiting.completion](std::optional<ScrollSelectionResult> result) {
        QTimer::singleShot(0, qApp, [completion, result] {
            if (completion) completion(result);
        });
    };
    m_overlay = new ScrollSelectionOverlay(waiting.hint, backdrop, std::move(deferred));
    m_overlay->start();
}

void ScrollSelectionOverlayRunner::raise() {
    if (m_overlay && !m_overlay->isFinished()) {
        m_overlay->raise();
        m_overlay->activateWindow();
    }
}
