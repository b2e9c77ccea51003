#include "vault-window/PreviewArea.h"

#include "vault-window/HostedPageScope.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultDetailDescription.h"
#include "vault-window/VaultFilePlaceholder.h"
#include "vault-window/PreviewHostedCard.h"
#include "vault-window/PreviewStill.h"
#include "vault-window/VaultPaint.h"
#include "vault-window/VaultPreviewLayout.h"
#include "vault-window/VaultSpinner.h"
#include "vault-window/VaultVideoPlayer.h"
#include "vault-window/WebView.h"
#include "support/AppLog.h"

#include <QFileInfo>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The poster of a video until its first frame plays: the store's own
// thumbnail of it, at this size.
constexpr int kPosterSize = 1280;

}  // namespace

PreviewArea::PreviewArea(Images images, QWidget *parent) : QWidget(parent), m_images(std::move(images)) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    m_spinner = new VaultSpinner(18, m_loading);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_still = new PreviewStill(this);
    m_stack->addWidget(m_still);

    m_videoPage = new QWidget(this);
    auto *videoColumn = new QVBoxLayout(m_videoPage);
    videoColumn->setContentsMargins(14, 14, 14, 14);
    m_player = new VaultVideoPlayer(m_videoPage);
    m_player->setExpandVisible(true);
    videoColumn->addWidget(m_player);
    m_stack->addWidget(m_videoPage);
    connect(m_player, &VaultVideoPlayer::expandRequested, this, &PreviewArea::expandVideo);

    m_hosted = new PreviewHostedCard(this);
    m_stack->addWidget(m_hosted);
    connect(m_hosted, &PreviewHostedCard::openClicked, this, [this] {
        if (!m_record || !m_record->remoteURL) return;
        if (const auto url = VaultDetail::parsedLink(*m_record->remoteURL); url && VaultDetail::isWebLink(*url))
            Q_EMIT openInBrowser(*url);
    });

    m_placeholder = new VaultFilePlaceholder(this);
    m_stack->addWidget(m_placeholder);

    // The hosted page's frame; the web view inside is made on first use.
    m_webPage = new QWidget(this);
    auto *webColumn = new QVBoxLayout(m_webPage);
    webColumn->setContentsMargins(14, 14, 14, 14);
    m_stack->addWidget(m_webPage);
    setMode(Mode::loading);
}

PreviewArea::~PreviewArea() = default;

std::optional<QUuid> PreviewArea::recordID() const {
    return m_record ? std::optional(m_record->id) : std::nullopt;
}

QScrollArea *PreviewArea::stillScroll() const {
    return m_still;
}

QWidget *PreviewArea::canvas() const {
    return m_still->canvas();
}

QRectF PreviewArea::imageRect() const {
    return m_still->imageRect();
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
            m_stack->setCurrentWidget(m_still);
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
        case Mode::webPage:
            m_stack->setCurrentWidget(m_webPage);
            break;
    }
    if (mode != Mode::video) m_player->pause();
    // A hosted video left behind must not play on unseen.
    if (mode != Mode::webPage && m_webView) m_webView->clear();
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
        // The player keeps a source it already has: a file rewritten in
        // place (a trim) is only read again once the source was let go.
        if (fileChanged) m_player->setSource(QString());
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
        m_hosted->setFileName(QFileInfo(record.filePath).fileName());
        showHostedPage(*url);
    } else {
        setMode(Mode::placeholder);
    }
}

bool PreviewArea::isOnService(const QUrl &url) const {
    return HostedPageScope::isOnService(url, m_serviceBase ? m_serviceBase() : std::nullopt);
}

void PreviewArea::showHostedPage(const QUrl &url) {
    // A link that isn't the service's own page (the service moved, or the
    // index was edited) is only offered for the browser.
    if (!isOnService(url)) {
        fallBackFromWebPage(QStringLiteral("webPage:notOnService"));
        return;
    }
    if (!m_webView) {
        m_webView = new WebView(m_webPage);
        m_webView->setFactory(m_webFactory);
        m_webView->setScope([this](const QUrl &to) { return isOnService(to); });
        m_webPage->layout()->addWidget(m_webView);
        connect(m_webView, &WebView::unusable, this, [this](const QString &reason) {
            if (m_mode == Mode::webPage) fallBackFromWebPage(reason);
        });
        connect(m_webView, &WebView::openElsewhere, this, &PreviewArea::openInBrowser);
    }
    if (m_webView->setUrl(url)) {
        setMode(Mode::webPage);
        return;
    }
    fallBackFromWebPage(m_webView->unusableReason());
}

void PreviewArea::fallBackFromWebPage(const QString &reason) {
    // Once per reason is enough for the log: every later page falls back
    // for the same one.
    if (m_loggedFallback != reason) {
        m_loggedFallback = reason;
        logg(LogArea::history, QStringLiteral("hosted page shown as a link: ") + reason);
    }
    setMode(Mode::hosted);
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
    if (const auto scale = m_still->layOut(m_image, *m_record, QSizeF(size()), m_zoom)) setShownScale(*scale);
}

void PreviewArea::setZoom(double zoom) {
    if (qFuzzyCompare(zoom, m_zoom)) return;
    // Zoom about the middle of what is on screen.
    m_still->keepingMiddle([this, zoom] {
        m_zoom = zoom;
        layoutStill();
    });
    if (m_record && m_record->kind == CaptureHistoryKind::scrollSnip) requestStill();
}

void PreviewArea::reload() {
    if (!m_record) return;
    const CaptureHistoryRecord record = *m_record;
    m_record.reset();
    // The file may have been rewritten under the same name: the player
    // opens it again rather than keep the old length.
    if (record.kind == CaptureHistoryKind::video) m_player->setSource(QString());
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

void PreviewArea::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_mode == Mode::webPage && m_record && m_record->remoteURL) {
        if (const auto url = VaultDetail::parsedLink(*m_record->remoteURL)) showHostedPage(*url);
    }
}

void PreviewArea::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A closed window keeps its content; the page it showed stops.
    if (m_webView && !event->spontaneous()) m_webView->clear();
}

void PreviewArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0, PaintKit::textColor(palette(), 0.06));
    fill.setColorAt(1, PaintKit::textColor(palette(), 0.02));
    QPainterPath shape;
    shape.addRoundedRect(area, 14, 14);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(PaintKit::textColor(palette(), 0.08), 0.8));
    painter.drawPath(shape);
}
