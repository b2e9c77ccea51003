#include "capture/AreaSelectionOverlay.h"

#include "capture/AreaSelection.h"
#include "core/Brand.h"
#include "ui/SelectionRepaint.h"

#include <QBackingStore>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLabelHeight = 22;
constexpr int kLabelGap = 8;
// How far the outline reaches either side of the highlight's edges.
constexpr int kOutlineReach = 4;
}  // namespace

AreaSelectionOverlay::AreaSelectionOverlay(const MonitorInfo &monitor, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      m_monitor(monitor) {
    setObjectName(QStringLiteral("areaSelectionOverlay"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_dimmedPictureWait.setSingleShot(true);
    connect(&m_dimmedPictureWait, &QTimer::timeout, this, &AreaSelectionOverlay::allowPaints);
}

void AreaSelectionOverlay::present(const QImage &desktop, const QRect &desktopBounds, const AreaSelection *selection) {
    m_desktop = desktop;
    m_desktopBounds = desktopBounds;
    m_selection = selection;
    m_painted = false;
    m_shown.reset();
    // Ready before the window is mapped and exposed, most of the time: the
    // first paint then copies it. The window's pixels are 32-bit RGB.
    const QRect part = m_monitor.geometry.translated(-desktopBounds.topLeft()).intersected(desktop.rect());
    m_dimmed.start(desktop, part, dimColor(), QImage::Format_RGB32);
    // Until then the window paints nothing, so an exposure leaves what the
    // display server shows: the desktop underneath, then the frozen picture
    // shaded by the server (see ScreenshotManager::showFrozenAhead). A first
    // paint without the dimmed picture would blend the dimming over the
    // whole monitor on this thread.
    setUpdatesEnabled(false);
    m_dimmedPictureWait.start(m_dimmedPictureWaitMs);
    m_dimmed.whenDone(this, [this] { allowPaints(); });
}

void AreaSelectionOverlay::frozenPictureShown() {
    if (m_dimmedPictureWait.isActive())
        m_dimmedPictureWait.start(std::max(m_dimmedPictureWaitMs, kFrozenPictureWaitMs));
}

void AreaSelectionOverlay::allowPaints() {
    m_dimmedPictureWait.stop();
    // Either repaints everything: the dimmed picture came after the wait.
    if (updatesEnabled())
        update();
    else
        setUpdatesEnabled(true);
}

void AreaSelectionOverlay::prepare() {
    if (!testAttribute(Qt::WA_WState_Created)) winId();
    // Text drawn once through the raster engine caches the glyphs the label
    // uses; the font database is loaded on the way.
    QImage scratch(160, kLabelHeight, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 20, 24, 215));
    painter.drawRoundedRect(QRectF(scratch.rect()), 6, 6);
    painter.drawText(scratch.rect(), Qt::AlignCenter, AreaSelection::sizeLabel(QSize(1234567890, 0)));
}

void AreaSelectionOverlay::withdraw() {
    hide();
    m_selection = nullptr;
    // The frozen picture's memory goes back to its stream after this.
    m_dimmed.cancel();
    m_dimmedPictureWait.stop();
    setUpdatesEnabled(true);
    m_desktop = QImage();
}

qreal AreaSelectionOverlay::ratio() const {
    const qreal r = devicePixelRatioF();
    return r > 0 ? r : 1.0;
}

QPoint AreaSelectionOverlay::toRoot(const QPointF &local) const {
    const QPointF pixels = local * ratio();
    return m_monitor.geometry.topLeft() + QPoint(int(std::floor(pixels.x())), int(std::floor(pixels.y())));
}

QRect AreaSelectionOverlay::toLocal(const QRect &root) const {
    if (root.isEmpty()) return {};
    const QRectF moved(root.translated(-m_monitor.geometry.topLeft()));
    const qreal r = ratio();
    return QRectF(moved.x() / r, moved.y() / r, moved.width() / r, moved.height() / r).toAlignedRect();
}

QRect AreaSelectionOverlay::labelRect(const QRect &highlightLocal) const {
    if (highlightLocal.isEmpty() || !m_selection) return {};
    // One label for a selection across monitors: on the monitor of its
    // bottom-right corner, where the pointer is while dragging.
    const QRect highlight = m_selection->highlight();
    const QPoint corner = highlight.bottomRight();
    if (!m_monitor.geometry.contains(corner) && m_desktopBounds.contains(corner)) return {};
    const QString text = AreaSelection::sizeLabel(m_selection->highlight().size());
    const int labelWidth = fontMetrics().horizontalAdvance(text) + 16;
    // Below the rectangle's bottom-right corner; inside it when that would
    // leave the monitor, and never past the monitor's edges.
    QRect label(highlightLocal.right() - labelWidth + 1, highlightLocal.bottom() + kLabelGap, labelWidth, kLabelHeight);
    if (label.bottom() > height() - 4) label.moveBottom(highlightLocal.bottom() - kLabelGap);
    if (label.bottom() > height() - 4) label.moveBottom(height() - 4);
    if (label.top() < 4) label.moveTop(4);
    if (label.left() < 4) label.moveLeft(4);
    if (label.right() > width() - 4) label.moveRight(width() - 4);
    return label;
}

AreaSelectionOverlay::Marks AreaSelectionOverlay::marks() const {
    if (!m_selection) return {};
    const QRect highlight = toLocal(m_selection->highlight());
    return {highlight, labelRect(highlight), m_selection->highlight().size(), m_selection->isDragging()};
}

QList<FrameShade> AreaSelectionOverlay::shades() const {
    if (!m_selection) return {};
    const QRect window(QPoint(), m_monitor.geometry.size());
    const QRect highlight = m_selection->highlight().translated(-m_monitor.geometry.topLeft()).intersected(window);
    QList<FrameShade> out;
    for (const QRect &rect : QRegion(window) - QRegion(highlight)) out.append({rect, dimColor()});
    if (!highlight.isEmpty() && !m_selection->isDragging()) out.append({highlight, hoverDimColor()});
    return out;
}

void AreaSelectionOverlay::selectionChanged() {
    const Marks now = marks();
    if (m_shown && *m_shown == now) return;
    if (!m_shown) {
        update();
    } else {
        // Only what differs from the last state asked for; the picture inside
        // the highlight changes only when a drag starts or ends.
        const Marks &was = *m_shown;
        QRegion dirty =
            was.dragging == now.dragging
                ? SelectionRepaint::changed(was.highlight, now.highlight, kOutlineReach)
                : QRegion(was.highlight.adjusted(-kOutlineReach, -kOutlineReach, kOutlineReach, kOutlineReach)) |
                      now.highlight.adjusted(-kOutlineReach, -kOutlineReach, kOutlineReach, kOutlineReach);
        // The label moves, or says another size in the same place.
        if (was.label != now.label || was.size != now.size)
            dirty |= QRegion(was.label.adjusted(-2, -2, 2, 2)) | now.label.adjusted(-2, -2, 2, 2);
        update(dirty);
    }
    m_shown = now;
}

void AreaSelectionOverlay::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (!m_selection || m_desktop.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    if (!m_painted) SelectionRepaint::mapForWriting(backingStore());
    const qreal r = ratio();
    const QPoint monitorInImage = m_monitor.geometry.topLeft() - m_desktopBounds.topLeft();
    // The frozen pixels of this monitor in `area`, one image pixel per
    // device pixel.
    const auto pixelsOf = [r](const QRect &area, const QPoint &offset) {
        return QRectF(QPointF(area.topLeft()) * r + QPointF(offset), QSizeF(area.size()) * r);
    };

    // While dragging, the chosen part shows as it is; before, the window a
    // click would take is only dimmed less, so the whole screen always shows
    // that a selection is under way.
    const QRect highlight = toLocal(m_selection->highlight());
    const QImage dimmed = m_dimmed.ready();
    // Copies only, rectangle by rectangle of what is asked for (a drag asks
    // for strips along the edges): each clipped to one rectangle, which the
    // raster engine copies line by line, also at pixel ratio 2.
    for (const QRect &exposed : event->region()) {
        painter.setClipRect(exposed);
        const QRect shown = highlight.intersected(exposed);
        if (!dimmed.isNull()) {
            // The dimmed picture, and the picture itself where the selection is.
            painter.drawImage(QRectF(exposed), dimmed, pixelsOf(exposed, QPoint()));
            if (!shown.isEmpty()) painter.drawImage(QRectF(shown), m_desktop, pixelsOf(shown, monitorInImage));
        } else {
            // Not ready in time (or never made): the frozen picture undimmed,
            // until the dimmed one comes and repaints everything.
            painter.drawImage(QRectF(exposed), m_desktop, pixelsOf(exposed, monitorInImage));
        }
        if (!shown.isEmpty() && !m_selection->isDragging()) painter.fillRect(shown, hoverDimColor());
    }
    painter.setClipping(false);

    if (!highlight.isEmpty()) {
        painter.setPen(QPen(Brand::accentSoft(), 2));
        painter.setBrush(Qt::NoBrush);
        // Just outside the chosen pixels; inside where that would leave the
        // desktop. An edge at the seam of two monitors is no edge of the
        // selection and is not drawn.
        const QRectF desktop = QRectF(toLocal(m_desktopBounds)).adjusted(1, 1, -1, -1);
        painter.drawRect(QRectF(highlight).adjusted(-1, -1, 1, 1).intersected(desktop));
        const QRect label = labelRect(highlight);
        if (event->region().intersects(label)) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(20, 20, 24, 215));
            painter.drawRoundedRect(QRectF(label), 6, 6);
            painter.setPen(Qt::white);
            painter.drawText(label, Qt::AlignCenter, AreaSelection::sizeLabel(m_selection->highlight().size()));
        }
    }
    if (!m_painted) {
        m_painted = true;
        Q_EMIT firstPaint();
    }
}

void AreaSelectionOverlay::mousePressEvent(QMouseEvent *event) {
    Q_EMIT pressed(toRoot(event->position()), event->button());
}

void AreaSelectionOverlay::mouseMoveEvent(QMouseEvent *event) {
    Q_EMIT moved(toRoot(event->position()));
}

void AreaSelectionOverlay::mouseReleaseEvent(QMouseEvent *event) {
    Q_EMIT released(toRoot(event->position()), event->button());
}

void AreaSelectionOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
