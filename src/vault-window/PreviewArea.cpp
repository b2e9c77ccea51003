#include "vault-window/PreviewArea.h"

#include "core/Brand.h"
#include "vault-window/VaultActionButton.h"
#include "vault-window/VaultDetailDescription.h"
#include "vault-window/VaultFilePlaceholder.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultPaint.h"
#include "vault-window/VaultPreviewLayout.h"
#include "vault-window/VaultSpinner.h"
#include "vault-window/VaultVideoPlayer.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The poster of a video until its first frame plays: the store's own
// thumbnail of it, at this size.
constexpr int kPosterSize = 1280;

// A symbol drawn at a fixed size in one colour.
class SymbolView : public QWidget {
public:
    SymbolView(const QString &symbol, qreal side, const QColor &color, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_side(side), m_color(color) {
        setFixedSize(int(side) + 4, int(side) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        VaultPaint::symbol(painter, QRectF(rect()), m_symbol, m_side, m_color);
    }

private:
    QString m_symbol;
    qreal m_side;
    QColor m_color;
};

}  // namespace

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
        if (image.isNull() || target.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(target, radius, radius);
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(target, image);
        painter.restore();
        if (border) {
            painter.setPen(QPen(Brand::Surface::hairline(palette()), 0.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(clip);
        }
    }
};

PreviewArea::PreviewArea(Images images, QWidget *parent) : QWidget(parent), m_images(std::move(images)) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    m_spinner = new VaultSpinner(18, m_loading);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_canvas = new PreviewCanvas;
    m_canvas->setAutoFillBackground(false);
    m_scroll->setWidget(m_canvas);
    m_stack->addWidget(m_scroll);

    m_videoPage = new QWidget(this);
    auto *videoColumn = new QVBoxLayout(m_videoPage);
    videoColumn->setContentsMargins(14, 14, 14, 14);
    m_player = new VaultVideoPlayer(m_videoPage);
    m_player->setExpandVisible(true);
    videoColumn->addWidget(m_player);
    m_stack->addWidget(m_videoPage);
    connect(m_player, &VaultVideoPlayer::expandRequested, this, &PreviewArea::expandVideo);

    m_hosted = new QWidget(this);
    auto *hostedColumn = new QVBoxLayout(m_hosted);
    hostedColumn->setSpacing(10);
    hostedColumn->addStretch(1);
    hostedColumn->addWidget(new SymbolView(VaultKindStyle::symbol(CaptureHistoryKind::video), 40,
                                           VaultKindStyle::accent(CaptureHistoryKind::video), m_hosted),
                            0, Qt::AlignHCenter);
    m_hostedName = new QLabel(m_hosted);
    m_hostedName->setFont(VaultPaint::font(11.5, QFont::Medium));
    m_hostedName->setForegroundRole(QPalette::PlaceholderText);
    m_hostedName->setAlignment(Qt::AlignCenter);
    hostedColumn->addWidget(m_hostedName, 0, Qt::AlignHCenter);
    auto *note = new QLabel(QStringLiteral("The file is no longer on disk; the uploaded video is online."), m_hosted);
    note->setFont(VaultPaint::font(10.5));
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setAlignment(Qt::AlignCenter);
    hostedColumn->addWidget(note, 0, Qt::AlignHCenter);
    m_openButton = new VaultActionButton(QStringLiteral("Open in Browser"), QStringLiteral("safari"),
                                         VaultActionButton::Role::none, true, {}, m_hosted);
    hostedColumn->addWidget(m_openButton, 0, Qt::AlignHCenter);
    hostedColumn->addStretch(1);
    m_stack->addWidget(m_hosted);
    connect(m_openButton, &QAbstractButton::clicked, this, [this] {
        if (!m_record || !m_record->remoteURL) return;
        if (const auto url = VaultDetail::parsedLink(*m_record->remoteURL); url && VaultDetail::isWebLink(*url))
            Q_EMIT openInBrowser(*url);
    });

    m_placeholder = new VaultFilePlaceholder(this);
    m_stack->addWidget(m_placeholder);
    setMode(Mode::loading);
}

PreviewArea::~PreviewArea() = default;

std::optional<QUuid> PreviewArea::recordID() const {
    return m_record ? std::optional(m_record->id) : std::nullopt;
}

QWidget *PreviewArea::canvas() const {
    return m_canvas;
}

QRectF PreviewArea::imageRect() const {
    return m_canvas->target;
}

void PreviewArea::setShownScale(std::optional<double> scale) {
    if (scale == m_shownScale) return;
    m_shownScale = scale;
    Q_EMIT shownScaleChanged(scale);
}

void PreviewArea::setMode(Mode mode) {
    m_mode = mode;
    if (mode != Mode::still) setShownScale(std::nullopt);
    switch (mode) {
        case Mode::loading:
            m_stack->setCurrentWidget(m_loading);
            break;
        case Mode::still:
            m_stack->setCurrentWidget(m_scroll);
            break;
        case Mode::video:
            m_stack->setCurrentWidget(m_videoPage);
            break;
        case Mode::hosted:
            m_stack->setCurrentWidget(m_hosted);
            break;
        case Mode::placeholder:
            m_stack->setCurrentWidget(m_placeholder);
            break;
    }
    if (mode != Mode::video) m_player->pause();
}

void PreviewArea::clear() {
    m_record.reset();
    m_image = QImage();
    m_imageSize = m_wantedSize = 0;
    m_player->setSource(QString());
    setMode(Mode::loading);
}

void PreviewArea::setRecord(const CaptureHistoryRecord &record) {
    const bool other = !m_record || m_record->id != record.id;
    const bool linkChanged = m_record && m_record->remoteURL != record.remoteURL;
    // A re-trim replaces a video in place: its new length reloads the player.
    const bool fileChanged =
        m_record && (m_record->filePath != record.filePath || m_record->duration != record.duration);
    m_record = record;
    m_placeholder->setFile(record.kind, QFileInfo(record.filePath).fileName());
    if (record.kind == CaptureHistoryKind::video) {
        m_image = QImage();
        m_imageSize = m_wantedSize = 0;
        if (other || linkChanged || fileChanged) showVideo();
        return;
    }
    m_player->setSource(QString());
    if (other || fileChanged) {
        m_image = QImage();
        m_imageSize = 0;
        m_decodeFailed = false;
        setMode(Mode::loading);
    }
    requestStill();
}

void PreviewArea::showVideo() {
    const CaptureHistoryRecord &record = *m_record;
    // The local file when it is there, else the uploaded copy's page.
    if (QFileInfo(record.filePath).isFile()) {
        m_player->setSource(record.filePath);
        setMode(Mode::video);
        requestPoster();
        return;
    }
    m_player->setSource(QString());
    const auto url = record.remoteURL ? VaultDetail::parsedLink(*record.remoteURL) : std::nullopt;
    if (url && VaultDetail::isWebLink(*url)) {
        m_hostedName->setText(QFileInfo(record.filePath).fileName());
        setMode(Mode::hosted);
    } else {
        setMode(Mode::placeholder);
    }
}

void PreviewArea::requestPoster() {
    if (!m_images.request) return;
    QPointer<PreviewArea> self(this);
    const QUuid id = m_record->id;
    m_images.request(*m_record, kPosterSize, [self, id](std::optional<QImage> image) {
        if (self && image && self->m_record && self->m_record->id == id) self->m_player->setPoster(*image);
    });
}

void PreviewArea::requestStill() {
    if (!m_record || m_record->kind == CaptureHistoryKind::video) return;
    const int size = VaultPreviewLayout::decodeSize(*m_record, QSizeF(QWidget::size()), m_zoom, devicePixelRatioF());
    if (size == m_wantedSize && (m_imageSize == size || m_decodeFailed)) return;
    m_wantedSize = size;
    if (m_imageSize == size) return;
    if (m_images.cached) {
        if (auto hit = m_images.cached(m_record->id, size)) {
            stillArrived(m_record->id, size, hit);
            return;
        }
    }
    if (!m_images.request) return;
    QPointer<PreviewArea> self(this);
    m_images.request(*m_record, size, [self, id = m_record->id, size](std::optional<QImage> image) {
        if (self) self->stillArrived(id, size, image);
    });
}

void PreviewArea::stillArrived(const QUuid &id, int size, const std::optional<QImage> &image) {
    // A decode for a capture no longer shown, or for a size no longer
    // wanted while the wanted one is shown, is dropped.
    if (!m_record || m_record->id != id) return;
    if (size != m_wantedSize && !m_image.isNull()) return;
    if (!image || image->isNull()) {
        if (size != m_wantedSize) return;
        m_decodeFailed = true;
        m_image = QImage();
        m_imageSize = 0;
        setMode(Mode::placeholder);
        return;
    }
    m_decodeFailed = false;
    m_image = *image;
    m_imageSize = size;
    setMode(Mode::still);
    layoutStill();
    Q_EMIT imageShown();
}

void PreviewArea::layoutStill() {
    if (m_image.isNull() || !m_record) return;
    using namespace VaultPreviewLayout;
    const QSizeF preview(size());
    const QSizeF imageSize(m_image.size());
    m_canvas->image = m_image;
    if (m_record->kind == CaptureHistoryKind::scrollSnip) {
        // A column of bounded width that always scrolls.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const QSizeF column = scrollSnipColumn(preview, m_zoom, imageSize);
        const qreal viewportWidth = preview.width() - m_scroll->verticalScrollBar()->sizeHint().width();
        const qreal canvasWidth = std::max(viewportWidth, column.width() + kMargin);
        m_canvas->setFixedSize(QSizeF(canvasWidth, column.height() + kMargin).toSize());
        m_canvas->target = QRectF((canvasWidth - column.width()) / 2, kMargin / 2, column.width(), column.height());
        m_canvas->radius = 8;
        m_canvas->border = true;
        if (m_record->width > 0) setShownScale(column.width() / double(m_record->width));
    } else {
        // Fitted into the preview less the margin, times the zoom;
        // scrollable only when zoomed in.
        const bool scrolls = m_zoom > 1.0;
        m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m_scroll->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        const QSizeF frame = screenshotFrame(preview, m_zoom);
        const QSizeF fitted = imageSize.scaled(frame, Qt::KeepAspectRatio);
        const QSizeF canvas(std::max(preview.width(), frame.width() + kMargin),
                            std::max(preview.height(), frame.height() + kMargin));
        m_canvas->setFixedSize(canvas.toSize());
        m_canvas->target = QRectF((canvas.width() - fitted.width()) / 2, (canvas.height() - fitted.height()) / 2,
                                  fitted.width(), fitted.height());
        m_canvas->radius = 10;
        m_canvas->border = false;
        if (m_record->width > 0) setShownScale(fitted.width() / double(m_record->width));
    }
    m_canvas->update();
}

void PreviewArea::setZoom(double zoom) {
    if (qFuzzyCompare(zoom, m_zoom)) return;
    // Zoom about the middle of what is on screen.
    const auto middle = [](QScrollBar *bar) {
        const int range = bar->maximum() + bar->pageStep();
        return range > 0 ? (bar->value() + bar->pageStep() / 2.0) / range : 0.5;
    };
    const double fx = middle(m_scroll->horizontalScrollBar());
    const double fy = middle(m_scroll->verticalScrollBar());
    m_zoom = zoom;
    layoutStill();
    const auto restore = [](QScrollBar *bar, double fraction) {
        const int range = bar->maximum() + bar->pageStep();
        bar->setValue(int(fraction * range - bar->pageStep() / 2.0));
    };
    restore(m_scroll->horizontalScrollBar(), fx);
    restore(m_scroll->verticalScrollBar(), fy);
    if (m_record && m_record->kind == CaptureHistoryKind::scrollSnip) requestStill();
}

void PreviewArea::reload() {
    if (!m_record) return;
    const CaptureHistoryRecord record = *m_record;
    m_record.reset();
    setRecord(record);
}

void PreviewArea::pausePlayback() {
    m_player->pause();
}

void PreviewArea::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutStill();
    if (m_record && m_record->kind == CaptureHistoryKind::scrollSnip) requestStill();
}

void PreviewArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0, VaultPaint::primary(palette(), 0.06));
    fill.setColorAt(1, VaultPaint::primary(palette(), 0.02));
    QPainterPath shape;
    shape.addRoundedRect(area, 14, 14);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(VaultPaint::primary(palette(), 0.08), 0.8));
    painter.drawPath(shape);
}
