#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>
#include <memory>

class QWidget;

// A web page shown inside a window: one address at a time, JavaScript on,
// nothing stored on disk. The engine behind it is large, so it lives in a
// plugin that is loaded only when the first page is shown (see
// HostedPageLoader); this header is all the rest of the program knows of it.
class HostedPage {
public:
    struct Callbacks {
        // The load of the current address ended (false: failed, stopped or
        // timed out). Runs on the main thread.
        std::function<void(bool ok)> loadFinished;
        std::function<void(const QString &title)> titleChanged;
        // The engine can't show pages (its helper process died or was
        // refused its sandbox); `reason` is for the log.
        std::function<void(const QString &reason)> engineFailed;
        // Whether the page itself may go to `url` (a web address); empty:
        // any web address. Asked for every address the page's own frame
        // would show: links, form posts, scripts, redirects, back and
        // forward. Frames embedded in the page load as the page decides.
        std::function<bool(const QUrl &url)> mayShow;
        // A web address the user asked for from the page (a link, a form,
        // a new window) that the page may not show itself: it belongs in
        // the browser. Redirects and the page's own loads never come here.
        std::function<void(const QUrl &url)> openElsewhere;
    };

    virtual ~HostedPage() = default;
    // The widget that shows the page; owned by the parent given at creation.
    virtual QWidget *widget() const = 0;
    // Loads `url` (http or https; anything else is refused and reports a
    // failed load). A load still running after `timeoutMs` is stopped.
    virtual void load(const QUrl &url, int timeoutMs) = 0;
    // Leaves the page for an empty one, so nothing of it keeps playing.
    virtual void clear() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
};

class HostedPageFactory {
public:
    virtual ~HostedPageFactory() = default;
    // Null when the engine can't run here (no OpenGL at all).
    virtual std::unique_ptr<HostedPage> create(QWidget *parent, HostedPage::Callbacks callbacks) = 0;
};

#define QuibraHostedPageFactory_iid "com.dervan.quibra.HostedPageFactory/1"
Q_DECLARE_INTERFACE(HostedPageFactory, QuibraHostedPageFactory_iid)
