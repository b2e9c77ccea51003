#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class PreviewHostedCard;
class PreviewStill;
class QScrollArea;
class QStackedLayout;
class VaultSpinner;
class VaultVideoPlayer;
class VaultFilePlaceholder;
class WebView;
class HostedPageFactory;

// The large preview at the top of the detail pane. A still is decoded off
// the main thread through the store's thumbnail cache (a screenshot at
// 1600 px, a Scroll Snip bounded by the width it is shown at) and shown
// fitted and zoomable, a Scroll Snip as a scrolling column; a video plays
// in the inline player; a video whose file is gone but which was uploaded
// shows the service's page for it in a web view (or, where no web engine
// can be used, a card that opens it in the browser); anything else shows
// the kind symbol,
// the file name and "File not found on disk". Only a decode made for the
// record shown now is ever shown.
class PreviewArea : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QImage>)>;
    struct Images {
        // The cached picture of a record at a size, never decoding.
        std::function<std::optional<QImage>(const QUuid &id, int size)> cached;
        // Decodes (or finds) the picture; the completion runs on the main
        // thread, at once on a cache hit.
        std::function<void(const CaptureHistoryRecord &record, int size, Completion completion)> request;
    };
    // `hosted` is the card that opens the page in the browser, `webPage`
    // the page itself.
    enum class Mode { loading, still, video, hosted, webPage, placeholder };

    explicit PreviewArea(Images images, QWidget *parent = nullptr);
    ~PreviewArea() override;

    // Shows `record`. Another capture clears the picture and decodes anew;
    // the same capture (a new title, a new link) keeps it.
    void setRecord(const CaptureHistoryRecord &record);
    void clear();
    void setZoom(double zoom);
    // The cached pictures were thrown away (an edit, a trim): decode again.
    void reload();
    void pausePlayback();

    Mode mode() const { return m_mode; }
    bool hasImage() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }
    // The size the still is wanted at now (the cache key's size).
    int wantedSize() const { return m_wantedSize; }
    int shownSize() const { return m_imageSize; }
    std::optional<QUuid> recordID() const;
    VaultVideoPlayer *player() const { return m_player; }
    QScrollArea *stillScroll() const;
    // The picture's rectangle inside the scrolled canvas (tests).
    QRectF imageRect() const;
    QWidget *canvas() const;
    // The hosted page's view, once a hosted page was first shown.
    WebView *webView() const { return m_webView; }
    // Where web pages come from (tests); the plugin loader by default.
    void setWebFactory(HostedPageFactory *factory) { m_webFactory = factory; }
    // The service's base address, asked whenever a hosted page is shown:
    // the page stays on the service, anything else opens in the browser.
    // Without it no page is shown inside the preview (the card is).
    void setServiceBase(std::function<std::optional<QUrl>()> serviceBase) { m_serviceBase = std::move(serviceBase); }

Q_SIGNALS:
    void expandVideo(const QString &path);
    void openInBrowser(const QUrl &url);
    // A still came on screen (benchmark, tests).
    void imageShown();
    // The still's scale on screen changed (none: no still is shown).
    void shownScaleChanged(std::optional<double> scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showVideo();
    void requestStill();
    void stillArrived(const QUuid &id, int size, const std::optional<QImage> &image);
    void setMode(Mode mode);
    void layoutStill();
    void requestPoster();
    void showHostedPage(const QUrl &url);
    void fallBackFromWebPage(const QString &reason);
    bool isOnService(const QUrl &url) const;

    Images m_images;
    std::optional<CaptureHistoryRecord> m_record;
    double m_zoom = 1.0;
    std::optional<double> m_shownScale;
    void setShownScale(std::optional<double> scale);
    Mode m_mode = Mode::loading;
    QImage m_image;
    int m_imageSize = 0;
    int m_wantedSize = 0;
    bool m_decodeFailed = false;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    VaultSpinner *m_spinner;
    PreviewStill *m_still;
    QWidget *m_videoPage;
    VaultVideoPlayer *m_player;
    PreviewHostedCard *m_hosted;
    VaultFilePlaceholder *m_placeholder;
    QWidget *m_webPage;
    WebView *m_webView = nullptr;  // made when a hosted page is first shown
    HostedPageFactory *m_webFactory = nullptr;
    std::function<std::optional<QUrl>()> m_serviceBase;
    QString m_loggedFallback;
};
