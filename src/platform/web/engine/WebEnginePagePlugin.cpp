#include "WebEnginePagePlugin.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

bool isWebScheme(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

const QUrl &blankPage() {
    static const QUrl blank(QStringLiteral("about:blank"));
    return blank;
}

// Whether the user asked for this navigation from the page (a link, a
// form, a script run by a click) rather than the page's own load, a
// redirect, a reload or a step back: only those are handed on.
bool askedFromThePage(QWebEnginePage::NavigationType type) {
    return type == QWebEnginePage::NavigationTypeLinkClicked || type == QWebEnginePage::NavigationTypeFormSubmitted ||
           type == QWebEnginePage::NavigationTypeOther;
}

// Stands in for a new window the page opens (a link to a new tab,
// window.open): its first address goes to the browser, as a new window
// can't be shown inside the preview, and the stand-in goes away.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile *profile, QObject *parent, const HostedPage::Callbacks &callbacks)
        : QWebEnginePage(profile, parent), m_callbacks(callbacks) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || m_handedOn) return false;
        m_handedOn = true;
        if (isWebScheme(url) && m_callbacks.openElsewhere) m_callbacks.openElsewhere(url);
        deleteLater();
        return false;
    }

private:
    const HostedPage::Callbacks &m_callbacks;
    bool m_handedOn = false;
};

// A page that only ever goes to web addresses (or the empty page): a link
// or script that navigates to file:, data:, javascript: or an application's
// scheme is refused. The page's own frame stays on the addresses its owner
// allows; a web address it may not show is refused and, when the user asked
// for it, handed to the owner for the browser.
class WebOnlyPage : public QWebEnginePage {
public:
    WebOnlyPage(QWebEngineProfile *profile, QObject *parent, const HostedPage::Callbacks &callbacks)
        : QWebEnginePage(profile, parent), m_callbacks(callbacks) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (url == blankPage()) return true;
        if (!isWebScheme(url)) return false;
        if (!isMainFrame || !m_callbacks.mayShow || m_callbacks.mayShow(url)) return true;
        if (askedFromThePage(type) && m_callbacks.openElsewhere) m_callbacks.openElsewhere(url);
        return false;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return new NewWindowCatcher(profile(), this, m_callbacks); }

private:
    const HostedPage::Callbacks &m_callbacks;
};

// One profile for every hosted page of the run, kept in memory only: no
// cookies, cache or history of the service's pages reach the disk.
QWebEngineProfile *sharedProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        profile->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    }
    return profile;
}

class WebEngineHostedPage : public HostedPage {
public:
    WebEngineHostedPage(QWidget *parent, Callbacks callbacks) : m_callbacks(std::move(callbacks)) {
        m_view = new QWebEngineView(parent);
        m_page = new WebOnlyPage(sharedProfile(), m_view, m_callbacks);
        m_view->setPage(m_page);
        m_deadline = new QTimer(m_view);
        m_deadline->setSingleShot(true);
        QObject::connect(m_deadline, &QTimer::timeout, m_view, [this] {
            // Stopping ends the load; its loadFinished(false) reports it. A
            // load the engine has not begun yet (a busy machine) can't be
            // stopped: it is stopped as soon as it begins.
            if (m_started) {
                m_view->stop();
            } else {
                m_stopOnStart = true;
            }
        });
        QObject::connect(m_page, &QWebEnginePage::loadStarted, m_view, [this] {
            m_started = true;
            if (!m_stopOnStart) return;
            m_stopOnStart = false;
            QMetaObject::invokeMethod(m_view, &QWebEngineView::stop, Qt::QueuedConnection);
        });
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, [this](bool ok) {
            m_deadline->stop();
            if (m_callbacks.loadFinished) m_callbacks.loadFinished(ok);
        });
        QObject::connect(m_page, &QWebEnginePage::titleChanged, m_view, [this](const QString &title) {
            if (m_callbacks.titleChanged) m_callbacks.titleChanged(title);
        });
        QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_view,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                             m_deadline->stop();
                             if (status == QWebEnginePage::NormalTerminationStatus) return;
                             if (m_callbacks.engineFailed)
                                 m_callbacks.engineFailed(
                                     QStringLiteral("webEngine:renderProcess:%1:%2").arg(int(status)).arg(code));
                         });
    }
    ~WebEngineHostedPage() override {
        // The view belongs to its parent widget; a page destroyed before it
        // takes its view along.
        if (m_view) delete m_view.data();
    }

    QWidget *widget() const override { return m_view; }

    void load(const QUrl &url, int timeoutMs) override {
        if (!isWebScheme(url)) {
            if (m_callbacks.loadFinished) m_callbacks.loadFinished(false);
            return;
        }
        m_started = false;
        m_stopOnStart = false;
        m_deadline->start(timeoutMs);
        m_view->load(url);
    }

    void clear() override {
        m_deadline->stop();
        m_stopOnStart = false;
        m_view->load(blankPage());
    }

    QUrl url() const override { return m_view->url(); }
    QString title() const override { return m_view->title(); }

private:
    Callbacks m_callbacks;
    QPointer<QWebEngineView> m_view;
    WebOnlyPage *m_page;
    QTimer *m_deadline;
    // Whether the engine began the load asked for last, and whether its
    // deadline passed before it did.
    bool m_started = false;
    bool m_stopOnStart = false;
};

}  // namespace

namespace {

// The engine draws through OpenGL contexts shared with one global context.
// An application that sets Qt::AA_ShareOpenGLContexts gets it at start-up,
// but then loads the OpenGL driver (tens of MB) whether a page is ever shown
// or not; the engine needs it only here, so it is made now, before the
// first view, as the application would have made it.
// False when no OpenGL context can be made (no driver, not even a software
// one): the engine would crash without one.
bool provideSharedOpenGLContext() {
    if (qt_gl_global_share_context()) return true;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) return false;
    context->setParent(qApp);
    qt_gl_set_global_share_context(context.release());
    return true;
}

}  // namespace

std::unique_ptr<HostedPage> WebEnginePagePlugin::create(QWidget *parent, HostedPage::Callbacks callbacks) {
    if (!provideSharedOpenGLContext()) return nullptr;
    return std::make_unique<WebEngineHostedPage>(parent, std::move(callbacks));
}
