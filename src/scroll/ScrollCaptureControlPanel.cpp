/*
 * Builds and paints a small floating window, and turns clicks, keys, background drags and closes
 * into the callbacks its owner sets. The owner moves it through its states with the show methods
 * and updatePreview(), and ends it with dismiss(). The primary button's text and the buttons'
 * enabled flags are themselves the state: taps, keys and close requests read them to decide what
 * to do. Large frames can go through previewImage() first, so that painting has little left to
 * scale.
 */
#include "scroll/ScrollCaptureControlPanel.h"

#include "platform/WindowSystem.h"
#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "ui/VisualEffectStyle.h"
#include "ui/VisualEffectView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

constexpr double kCornerRadius = 16.0;
constexpr double kPreviewRadius = 8.0;

QColor primaryText() {
    return QColor(255, 255, 255, 235);
}
QColor secondaryText() {
    return QColor(255, 255, 255, 150);
}

// The colours go in as #AARRGGBB, which keeps their alpha: white at alpha 36 becomes #24ffffff, a
// faint veil over the panel's fill.
QString buttonStyle(const QColor &fill, const QColor &hover) {
    return QStringLiteral(
               "QPushButton { color: white; background: %1; border: 1px solid rgba(255,255,255,40);"
               " border-radius: 7px; font-size: 12px; padding: 0 6px; }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:disabled { color: rgba(255,255,255,90); background: rgba(255,255,255,20); }")
        .arg(fill.name(QColor::HexArgb), hover.name(QColor::HexArgb));
}

}  // namespace

// The last kept frame scaled to fit, on a dark rounded tile.
class ScrollPreviewView : public QWidget {
public:
    using QWidget::QWidget;
    // Null paints the bare tile. Setting it repaints nothing, so updatePreview() calls update()
    // afterwards.
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), kPreviewRadius, kPreviewRadius);
        // Clipping comes before any drawing, so the tile's fill and the image both get the rounded
        // corners.
        painter.setClipPath(tile);
        painter.fillRect(rect(), QColor(0, 0, 0, 64));
        if (image.isNull()) return;
        // The frame is fitted whole and centred: 400 × 300 in the 92 × 104 tile becomes 92 × 69,
        // with 17.5 points free above and below.
        QSizeF size = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, image);
    }
};

ScrollCaptureControlPanel::ScrollCaptureControlPanel() : QWidget(nullptr) {
    // A managed tool window without decorations: it can take the keyboard
    // for Return and Escape, and the desktop can close it (where the desktop
    // would centre it over the area, it places itself instead).
    setWindowFlags(WindowSystem::placedWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    setWindowTitle(QStringLiteral("Scroll Snip"));
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    // The answer is kept because paintEvent() needs it as well, to choose the fill.
    m_compositing = VisualEffectView::prepareWindow(this);
    if (!m_compositing) {
        // No see-through corners without a compositor: the window's shape
        // cuts them.
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCornerRadius, kCornerRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    m_preview = new ScrollPreviewView(this);
    // previewImage() repeats this 92 × 104 size, so the two must change together. With 14 points
    // above and below, the tile takes up the panel's full height of 132.
    m_preview->setGeometry(14, 14, 92, 104);

    m_title = new QLabel(QStringLiteral("Scroll Snip"), this);
    m_title->setGeometry(118, 14, 170, 20);
    QFont titleFont = PaintKit::pixelFont(m_title->font(), 14, QFont::Bold);
    m_title->setFont(titleFont);

    m_status = new QLabel(kWaitingStatus, this);
    m_status->setGeometry(118, 38, 172, 38);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setFont(PaintKit::pixelFont(m_status->font(), 11, m_status->font().weight()));

    for (QLabel *label : {m_title, m_status}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, label == m_title ? primaryText() : secondaryText());
        label->setPalette(palette);
    }

    m_primary = new QPushButton(QStringLiteral("Start Capture"), this);
    m_primary->setGeometry(118, 88, 100, 30);
    m_primary->setStyleSheet(buttonStyle(Brand::accent(), Brand::accentSoft()));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(222, 88, 66, 30);
    m_cancel->setStyleSheet(buttonStyle(QColor(255, 255, 255, 36), QColor(255, 255, 255, 56)));
    // The panel itself takes Return and Escape, whichever control is under
    // the pointer.
    for (QPushButton *button : {m_primary, m_cancel}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
    }
    connect(m_primary, &QPushButton::clicked, this, &ScrollCaptureControlPanel::primaryTapped);
    connect(m_cancel, &QPushButton::clicked, this, &ScrollCaptureControlPanel::cancelTapped);
}

ScrollCaptureControlPanel::~ScrollCaptureControlPanel() = default;

// Moves without looking at the keep-out rectangle, which only drags respect.
void ScrollCaptureControlPanel::position(const QPointF &topLeft) {
    move(topLeft.toPoint());
}

// Tests only where the panel would land, not the way there, so a drag can jump across the keep-out
// rectangle. With that starting at x 400 and level with the 300-wide panel, x 100 is accepted (its
// last column is 399), while x 101 leaves the panel where it is.
QPoint ScrollCaptureControlPanel::dragTarget(const QPoint &topLeft) const {
    if (!m_keepOut.isEmpty() && QRect(topLeft, size()).intersects(m_keepOut)) return pos();
    return topLeft;
}

// The panel moves by dragging its background (not while stitching ends it).
void ScrollCaptureControlPanel::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global coordinates stay valid while the panel moves under the pointer; positions local to
    // the panel would shift with each move.
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void ScrollCaptureControlPanel::mouseMoveEvent(QMouseEvent *event) {
    // Without an offset no left press began on the background, so the move is no drag.
    if (!m_dragOffset) return QWidget::mouseMoveEvent(event);
    move(dragTarget(event->globalPosition().toPoint() - *m_dragOffset));
}

void ScrollCaptureControlPanel::mouseReleaseEvent(QMouseEvent *event) {
    // The release of any button ends the drag.
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

// No frames yet gives the scrolling hint; 1 gives "1 section captured" and 3 gives "3 sections
// captured".
QString ScrollCaptureControlPanel::sectionsText(int sections) {
    if (sections < 1) return kCapturingStatus;
    return QStringLiteral("%1 section%2 captured — keep scrolling, then Done.")
        .arg(sections)
        .arg(sections == 1 ? QString() : QStringLiteral("s"));
}

// Fits the frame into 184 × 208 pixels and never enlarges it. A frame of 3840 × 2520 is first cut
// to 736 × 483 by the fast method, then smoothed down to 184 × 120, so the costly filter reads far
// fewer pixels.
QImage ScrollCaptureControlPanel::previewImage(const QImage &frame) {
    const QSize target(2 * 92, 2 * 104);
    if (frame.isNull() || (frame.width() <= target.width() && frame.height() <= target.height())) return frame;
    // A cheap cut to four times the target first, then a smooth one.
    QImage out = frame;
    const QSize coarse = frame.size().scaled(target * 4, Qt::KeepAspectRatio);
    // A frame already narrower than the coarse size skips this step, which would enlarge it.
    if (coarse.width() < frame.width()) out = out.scaled(coarse, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return out.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Leaves the title and the buttons alone, so the state must be set by the show methods. A count
// below 1 brings the scrolling hint back.
void ScrollCaptureControlPanel::updatePreview(const QImage &frame, int sections) {
    m_preview->image = frame;
    m_preview->update();
    m_status->setText(sectionsText(sections));
}

void ScrollCaptureControlPanel::showStarting() {
    m_title->setText(QStringLiteral("Starting…"));
    m_status->setText(QStringLiteral("Waiting for the first picture of the area."));
    // This text is what makes primaryTapped() call onDone from here on instead of onStart.
    m_primary->setText(kDoneTitle);
}

void ScrollCaptureControlPanel::showCapturing() {
    m_title->setText(QStringLiteral("Capturing…"));
    m_status->setText(kCapturingStatus);
    m_primary->setText(kDoneTitle);
}

// Disabling both buttons also makes Return and Escape do nothing and closeEvent() refuse to close.
// No method of the panel enables them again, so what follows is dismiss().
void ScrollCaptureControlPanel::showBusy() {
    m_title->setText(QStringLiteral("Stitching…"));
    m_status->setText(QStringLiteral("Assembling your Scroll Snip."));
    m_primary->setEnabled(false);
    m_cancel->setEnabled(false);
}

// Further calls do nothing. The flag is set before hiding, so a close event arriving from then on
// is accepted without a Cancel. Deletion is deferred because the owner may call this from inside
// one of the callbacks, while the panel's own handlers are still running.
void ScrollCaptureControlPanel::dismiss() {
    if (m_dismissed) return;
    m_dismissed = true;
    onStart = {};
    onDone = {};
    onCancel = {};
    hide();
    deleteLater();
}

void ScrollCaptureControlPanel::primaryTapped() {
    if (!m_primary->isEnabled()) return;
    // A copy is called, not the member: the callback may call dismiss(), which empties the
    // members, and a function must not be destroyed while it runs.
    const auto action = m_primary->text() == kDoneTitle ? onDone : onStart;
    if (action) action();
}

// Does not check the button itself; the key and close handlers do so before they call it. The copy
// has the same reason as in primaryTapped().
void ScrollCaptureControlPanel::cancelTapped() {
    if (const auto action = onCancel) action();
}

QString ScrollCaptureControlPanel::title() const {
    return m_title->text();
}
QString ScrollCaptureControlPanel::status() const {
    return m_status->text();
}
QString ScrollCaptureControlPanel::primaryTitle() const {
    return m_primary->text();
}
bool ScrollCaptureControlPanel::buttonsEnabled() const {
    return m_primary->isEnabled() && m_cancel->isEnabled();
}
QImage ScrollCaptureControlPanel::preview() const {
    return m_preview->image;
}

void ScrollCaptureControlPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = VisualEffectStyle::fill(VisualEffectMaterial::hudWindow, VisualEffectBlending::behindWindow,
                                                Brand::Appearance::dark, m_compositing);
    // Source mode replaces the old pixels instead of blending with them, so the corners become
    // transparent and a see-through fill does not build up over repeated paints.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Half the 0.7 pen width, so the outline is not cut off at the window's edge.
    const QRectF body = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    painter.setPen(QPen(QColor(255, 255, 255, 41), 0.7));
    painter.setBrush(fill);
    painter.drawRoundedRect(body, kCornerRadius, kCornerRadius);
}

// Return and Escape end here even when their button is disabled; other keys go on to the base
// class.
void ScrollCaptureControlPanel::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_primary->isEnabled()) primaryTapped();
            return;
        case Qt::Key_Escape:
            if (m_cancel->isEnabled()) cancelTapped();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void ScrollCaptureControlPanel::closeEvent(QCloseEvent *event) {
    // The owner has already let go of the panel, so closing must not report a Cancel.
    if (m_dismissed) {
        event->accept();
        return;
    }
    // While stitching the result is moments away: the panel stays.
    if (!m_cancel->isEnabled()) {
        event->ignore();
        return;
    }
    // Closed by the desktop: the same as Cancel, so the request ends.
    event->accept();
    cancelTapped();
}
