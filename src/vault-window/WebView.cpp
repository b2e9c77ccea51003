/*
 * Hosts a page widget made by a replaceable engine factory and relays the page's callbacks as
 * signals. setUrl() creates the page through ensurePage() on first use and then loads the address;
 * once m_unusableReason is filled, every later setUrl() on this view returns false. The page is
 * kept after it is made, so setFactory() has an effect only before that.
 */
#include "vault-window/WebView.h"

#include "platform/HostedPage.h"
#include "platform/web/HostedPageLoader.h"

#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

WebView::WebView(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebView::~WebView() = default;

QString WebView::title() const {
    return m_page ? m_page->title() : QString();
}

QWidget *WebView::pageWidget() const {
    return m_page ? m_page->widget() : nullptr;
}

bool WebView::ensurePage() {
    if (m_page) return true;
    HostedPageFactory *factory = m_factory ? m_factory : HostedPageLoader::factory();
    if (!factory) {
        m_unusableReason = HostedPageLoader::unusableReason();
        return false;
    }
    // The callbacks hold a guarded pointer, so one that arrives after the view is destroyed does
    // nothing, and mayShow answers false.
    QPointer<WebView> self(this);
    HostedPage::Callbacks callbacks;
    callbacks.loadFinished = [self](bool ok) {
        if (self) Q_EMIT self->loadFinished(ok);
    };
    callbacks.titleChanged = [self](const QString &title) {
        if (self) Q_EMIT self->titleChanged(title);
    };
    callbacks.engineFailed = [self](const QString &reason) {
        if (!self) return;
        self->m_unusableReason = reason;
        // The plugin's engine failing makes every later page fall back too.
        if (!self->m_factory) HostedPageLoader::markUnusable(reason);
        Q_EMIT self->unusable(reason);
    };
    callbacks.mayShow = [self](const QUrl &url) { return self && (!self->m_mayShow || self->m_mayShow(url)); };
    callbacks.openElsewhere = [self](const QUrl &url) {
        if (self) Q_EMIT self->openElsewhere(url);
    };
    m_page = factory->create(this, std::move(callbacks));
    if (!m_page) {
        m_unusableReason = QStringLiteral("webEngine:noOpenGL");
        // Only a failure of the shared loader's factory is reported to the loader; one from a
        // factory set on this view stays local.
        if (!m_factory) HostedPageLoader::markUnusable(m_unusableReason);
        return false;
    }
    layout()->addWidget(m_page->widget());
    // The view may already have its final size, in which case no resize event would come to clip
    // the new page.
    clipCorners();
    return true;
}

bool WebView::setUrl(const QUrl &url) {
    // An engine that failed once stays failed for this view.
    if (!m_unusableReason.isEmpty() || !ensurePage()) return false;
    if (url == m_url) return true;
    // Stored before loading, as load() may call back at once and a slot may read url().
    m_url = url;
    m_page->load(url, m_timeoutMs);
    // An engine may fail at once (its helper refused to start).
    return m_unusableReason.isEmpty();
}

void WebView::clear() {
    if (!m_page || m_url.isEmpty()) return;
    // Emptied so that setUrl() with the same address doesn't stop at its equality check.
    m_url = QUrl();
    m_page->clear();
}

void WebView::clipCorners() {
    if (!m_page || width() <= 0 || height() <= 0) return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The mask uses the page widget's own coordinates; the view's rectangle fits because the
    // layout has no margins.
    m_page->widget()->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void WebView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    clipCorners();
}
