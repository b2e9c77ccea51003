/*
 * Shows a still on a canvas widget inside a scroll area. layOut is the one place that sets the
 * canvas's size, its picture rectangle and its look, and the canvas then paints from those fields
 * alone. Scroll bar policies are chosen in the same pass, by record kind and zoom. keepingMiddle
 * wraps such a layout and puts the scroll position back afterwards.
 */
#include "vault-window/PreviewStill.h"

#include "core/Brand.h"
#include "vault-window/VaultPreviewLayout.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

// The still, drawn into its rectangle with rounded corners (and a hairline
// around a Scroll Snip's column), inside the scroll area.
class PreviewCanvas : public QWidget {
public:
    using QWidget::QWidget;
    QImage image;
    QRectF target;
    qreal radius = 10;
    bool border = false;

protected:
    void paintEvent(QPaintEvent *) override {
        // Before the first layOut both fields are empty, so nothing is drawn.
        if (image.isNull() || target.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(target, radius, radius);
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(target, image);
        // Dropping the clip before the outline matters: the pen is centred on the path, so the
        // clip would cut away the outer half of the hairline.
        painter.restore();
        if (border) {
            painter.setPen(QPen(Brand::Surface::hairline(palette()), 0.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(clip);
        }
    }
};

// The canvas is made without a parent because setWidget below hands it to the scroll area, which
// then owns and deletes it.
PreviewStill::PreviewStill(QWidget *parent) : QScrollArea(parent), m_canvas(new PreviewCanvas) {
    setFrameShape(QFrame::NoFrame);
    // layOut gives the canvas a fixed size; a resizable widget would be stretched to the viewport
    // instead.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_canvas->setAutoFillBackground(false);
    setWidget(m_canvas);
}

QWidget *PreviewStill::canvas() const {
    return m_canvas;
}

QRectF PreviewStill::imageRect() const {
    return m_canvas->target;
}

std::optional<double> PreviewStill::layOut(const QImage &image, const CaptureHistoryRecord &record, const QSizeF &area,
                                           double zoom) {
    using namespace VaultPreviewLayout;
    const QSizeF imageSize(image.size());
    m_canvas->image = image;
    double shownWidth = 0;
    if (record.kind == CaptureHistoryKind::scrollSnip) {
        // A column of bounded width that always scrolls.
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const QSizeF column = scrollSnipColumn(area, zoom, imageSize);
        // The vertical bar's width is taken off even while the bar is hidden, so the column does
        // not shift sideways when it appears.
        const qreal viewportWidth = area.width() - verticalScrollBar()->sizeHint().width();
        // The canvas is at least as wide as the viewport, which leaves room to centre the column.
        // With a canvas 785 wide and a column of 600, the left edge lands at 92.5.
        const qreal canvasWidth = std::max(viewportWidth, column.width() + kMargin);
        m_canvas->setFixedSize(QSizeF(canvasWidth, column.height() + kMargin).toSize());
        m_canvas->target = QRectF((canvasWidth - column.width()) / 2, kMargin / 2, column.width(), column.height());
        m_canvas->radius = 8;
        m_canvas->border = true;
        shownWidth = column.width();
    } else {
        // Fitted into the preview less the margin, times the zoom;
        // scrollable only when zoomed in.
        const bool scrolls = zoom > 1.0;
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        const QSizeF frame = screenshotFrame(area, zoom);
        // Keeps the aspect ratio and also enlarges small pictures: in a frame of 800 by 600, an
        // image of 1600 by 900 becomes 800 by 450, and one of 400 by 300 fills the frame.
        const QSizeF fitted = imageSize.scaled(frame, Qt::KeepAspectRatio);
        // Never smaller than the preview, so a picture below that size is centred by its target
        // rectangle; a larger zoomed frame makes the canvas outgrow the area and scroll.
        const QSizeF canvas(std::max(area.width(), frame.width() + kMargin),
                            std::max(area.height(), frame.height() + kMargin));
        m_canvas->setFixedSize(canvas.toSize());
        m_canvas->target = QRectF((canvas.width() - fitted.width()) / 2, (canvas.height() - fitted.height()) / 2,
                                  fitted.width(), fitted.height());
        m_canvas->radius = 10;
        m_canvas->border = false;
        shownWidth = fitted.width();
    }
    m_canvas->update();
    // The layout above has already been applied at this point; only the scale is missing. A
    // picture shown 800 wide for a record width of 1600 returns 0.5.
    if (record.width <= 0) return std::nullopt;
    return shownWidth / double(record.width);
}

// Stores the visible middle as a fraction of the whole content, since pixel offsets lose their
// meaning once the content is resized. The change has to finish its layout before it returns,
// because the bars' new ranges are read right after it.
void PreviewStill::keepingMiddle(const std::function<void()> &change) {
    const auto middle = [](QScrollBar *bar) {
        // Maximum plus page step is the content's full length. With maximum 600, page 400 and
        // value 300, the middle is (300 + 200) / 1000 = 0.5. A bar without any range counts as
        // centred.
        const int range = bar->maximum() + bar->pageStep();
        return range > 0 ? (bar->value() + bar->pageStep() / 2.0) / range : 0.5;
    };
    const double fx = middle(horizontalScrollBar());
    const double fy = middle(verticalScrollBar());
    change();
    const auto restore = [](QScrollBar *bar, double fraction) {
        const int range = bar->maximum() + bar->pageStep();
        // Inverts the fraction: 0.5 of a new length of 2000 with page 400 gives 800. Results
        // beyond the ends are clamped by setValue, so near an edge the middle can still move.
        bar->setValue(int(fraction * range - bar->pageStep() / 2.0));
    };
    restore(horizontalScrollBar(), fx);
    restore(verticalScrollBar(), fy);
}
