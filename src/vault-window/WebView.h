#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class HostedPage;
class HostedPageFactory;

// A web page of the service for one address, with JavaScript on and its
// corners clipped to 10 pt. The engine is created when the first address is
// set, not with the widget, so a window that never shows a hosted page never
// loads it. When no engine can be had (none installed, or it failed) the
// view says so through `unusable` and shows nothing; its owner falls back.
class WebView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadTimeoutMs = 60000;
    static constexpr qreal kCornerRadius = 10;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // Loads `url` unless it is the address already shown. False when no
    // engine can be had: unusableReason() says why.
    bool setUrl(const QUrl &url);
    // Leaves the page (a hidden window plays nothing); setUrl() loads it again.
    void clear();
    QUrl url() const { return m_url; }
    QString title() const;
    QString unusableReason() const { return m_unusableReason; }
    // The engine's own widget, once created (tests).
    QWidget *pageWidget() const;

    // Where the engine comes from: the plugin loader unless a test hands in
    // its own.
    void setFactory(HostedPageFactory *factory) { m_factory = factory; }
    void setLoadTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The addresses the page may show itself (asked at every navigation of
    // its own frame); none set: any web address.
    void setScope(std::function<bool(const QUrl &)> mayShow) { m_mayShow = std::move(mayShow); }

Q_SIGNALS:
    void loadFinished(bool ok);
    void titleChanged(const QString &title);
    // The engine can't show pages; `reason` is for the log.
    void unusable(const QString &reason);
    // The user asked the page for an address outside its scope (a link, a
    // form, a new window): it belongs in the browser.
    void openElsewhere(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool ensurePage();
    void clipCorners();

    std::unique_ptr<HostedPage> m_page;
    HostedPageFactory *m_factory = nullptr;
    QUrl m_url;
    QString m_unusableReason;
    int m_timeoutMs = kLoadTimeoutMs;
    std::function<bool(const QUrl &)> m_mayShow;
};
