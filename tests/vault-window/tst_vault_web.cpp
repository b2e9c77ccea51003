// The hosted page of an uploaded video inside the Capture Vault window: the
// real web engine (loaded only when such a page is first shown) against the
// fake web service's pages, under X11 with a window manager; pictures of the
// window in light and dark.
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/VaultTestSupport.h"
#include "platform/web/HostedPageLoader.h"
#include "testing/EventLoopMarker.h"
#include "testing/LogCapture.h"
#include "testing/XcbClipboardReader.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/PreviewArea.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultFilterPill.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/WebView.h"

#include <QDir>
#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMenu>
#include <QWindow>
#include <QScreen>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace {

QPalette webTestDarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 32));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(24, 24, 26));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(45, 45, 48));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 158));
    return p;
}

// Whether the web engine's library is mapped into this process.
bool webEngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) qFatal("no /proc/self/maps");
    return maps.readAll().contains("libQt6WebEngineCore");
}

QString serviceUrl() {
    return qEnvironmentVariable("QUIBRA_TEST_SERVICE_URL");
}

// A vault of three recordings whose files are gone: one uploaded to the
// fake service, one whose page never answers, one with a link that isn't a
// web address; and a screenshot whose file is there.
struct HostedVaultWindow {
    VaultFixture vault;
    std::vector<CaptureHistoryRecord> seed;
    std::unique_ptr<CaptureHistoryView> view;
    // What the window handed to the browser.
    QList<QUrl> opened;

    CaptureHistoryRecord &add(CaptureHistoryKind kind, const QString &title, std::optional<QString> link) {
        CaptureHistoryRecord r;
        r.id = QUuid::createUuid();
        r.kind = kind;
        r.title = title;
        r.filePath = vault.saveDir() + "/" + title + (kind == CaptureHistoryKind::video ? ".mp4" : ".png");
        r.createdAt = QDateTime::currentDateTime().addSecs(-60 * qint64(seed.size()));
        r.width = 1920;
        r.height = 1080;
        r.remoteURL = link;
        if (kind == CaptureHistoryKind::video) {
            r.duration = 42;
            r.resolution = QStringLiteral("1080p");
            r.fps = 30;
        }
        seed.push_back(r);
        return seed.back();
    }

    CaptureHistoryView &show() {
        QDir().mkpath(vault.saveDir());
        QImage still(640, 400, QImage::Format_RGB32);
        still.fill(QColor(90, 160, 220));
        for (const auto &r : seed)
            if (r.kind != CaptureHistoryKind::video) still.save(r.filePath, "png");
        QDir().mkpath(vault.root());
        VaultFixture::writeFile(vault.indexPath(), *CaptureHistoryIndex::encode(seed));
        vault.settings->setTextRecognition(false);
        vault.settings->store().setValue(QStringLiteral("serviceBaseURL"), serviceUrl());
        vault.open();
        CaptureHistoryView::Services services(*vault.vault, vault.settings->store());
        services.notifier = &vault.notifier;
        services.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        view = std::make_unique<CaptureHistoryView>(std::move(services));
        view->resize(1180, 760);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) qWarning("window not exposed");
        return *view;
    }

    PreviewArea *preview() const { return view->detailPane()->preview(); }
};

// The window as the X server shows it: the engine draws the page through
// OpenGL, which a widget's own grab() doesn't see.
QImage webTestScreenOf(QWidget &window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

void saveWebScreen(QWidget &widget, const QString &name) {
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QVERIFY(webTestScreenOf(widget).save(QStringLiteral(QUIBRA_SCREENS_DIR "/") + name + ".png"));
}

}  // namespace

class TestVaultWeb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hostedPageLoadsOnlyWhenShown();
    void refusedSandboxKeepsTheLinkCard();
    void hostedPageKeepsToTheService_data();
    void hostedPageKeepsToTheService();
    void linkOffTheServiceShowsTheCard();
    void shareMenuOpensUnderItsButton();
};

namespace {

bool webTestSandboxOff() {
    return qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1");
}

}  // namespace

void TestVaultWeb::hostedPageLoadsOnlyWhenShown() {
    QVERIFY2(!serviceUrl().isEmpty(), "runs inside scripts/test-session");
    // The test session runs as root, where the engine's sandbox can't start;
    // this run turns it off (the application itself never does).
    if (geteuid() == 0 && !webTestSandboxOff()) QSKIP("as root, only with QTWEBENGINE_DISABLE_SANDBOX=1");
    HostedVaultWindow w;
    const QString page = serviceUrl() + "/v/a1b2c3";
    const QUuid shot = w.add(CaptureHistoryKind::screenshot, "Screenshot", std::nullopt).id;
    const QUuid hosted = w.add(CaptureHistoryKind::video, "Uploaded take", page).id;
    const QUuid hanging = w.add(CaptureHistoryKind::video, "Slow take", serviceUrl() + "/v/slow?hang=1").id;
    const QUuid notWeb = w.add(CaptureHistoryKind::video, "Odd take", QStringLiteral("ftp://example.test/v/1")).id;
    CaptureHistoryView &view = w.show();

    // The window, a still and a recording without a web link: no engine.
    view.setSelection(shot);
    QTRY_COMPARE(w.preview()->mode(), PreviewArea::Mode::still);
    view.setSelection(notWeb);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::placeholder);
    QVERIFY(!w.preview()->webView());
    QVERIFY(!HostedPageLoader::isLoaded());
    QVERIFY(!webEngineMapped());

    // The uploaded take: the service's page inside the preview, scripts run.
    view.setSelection(hosted);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::webPage);
    WebView *web = w.preview()->webView();
    QVERIFY(web);
    QVERIFY(HostedPageLoader::isLoaded());
    QVERIFY(webEngineMapped());
    QCOMPARE(web->url(), QUrl(page));
    QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("Quibra video a1b2c3 — ready"), 30000);
    // Inset 14 on every side of the preview, no expand button.
    const QRect inPreview(web->mapTo(w.preview(), QPoint(0, 0)), web->size());
    QCOMPARE(inPreview, w.preview()->rect().adjusted(14, 14, -14, -14));
    QVERIFY(!web->pageWidget()->mask().isEmpty());
    QVERIFY(!web->pageWidget()->mask().contains(QPoint(0, 0)));  // a clipped corner
    // On screen: the page's dark background fills the middle of the preview.
    const QPoint middle = web->mapTo(&view, web->rect().center()) + QPoint(0, web->height() / 3);
    QTRY_VERIFY_WITH_TIMEOUT(webTestScreenOf(view).pixelColor(middle).lightness() < 40, 20000);
    saveWebScreen(view, "vault-hosted-page-light");
    view.setPalette(webTestDarkPalette());
    // Once the window has repainted dark (an empty part of the sidebar).
    QTRY_VERIFY_WITH_TIMEOUT(webTestScreenOf(view).pixelColor(QPoint(160, view.height() - 20)).lightness() < 60, 20000);
    saveWebScreen(view, "vault-hosted-page-dark");

    // A page that never answers: the window goes on at once (another
    // capture shows while it loads), and the load ends at the time-out
    // instead of hanging.
    web->setLoadTimeout(1500);
    QSignalSpy finished(web, &WebView::loadFinished);
    view.setSelection(hanging);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::webPage);
    view.setSelection(shot);
    QTRY_COMPARE(w.preview()->mode(), PreviewArea::Mode::still);
    // Leaving it loads the empty page, which finishes.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().first().toBool(), 30000);
    finished.clear();
    QElapsedTimer clock;
    clock.start();
    view.setSelection(hanging);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY2(clock.elapsed() >= 1400, "the load ended before its time-out");

    // A link that isn't a web address never reaches the engine.
    view.setSelection(notWeb);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::placeholder);
    QVERIFY(web->url().isEmpty());  // the page was left
}

// The same fake service under another host name: another site to the page.
QString otherHostUrl() {
    QUrl url(serviceUrl());
    url.setHost(url.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost"));
    return url.toString();
}

void TestVaultWeb::hostedPageKeepsToTheService_data() {
    QTest::addColumn<QString>("via");
    QTest::addColumn<bool>("onService");
    QTest::addColumn<bool>("toBrowser");
    QTest::newRow("link off the service") << "link" << false << true;
    QTest::newRow("new window off the service") << "window" << false << true;
    QTest::newRow("form posted off the service") << "form" << false << true;
    QTest::newRow("redirect off the service") << "redirect" << false << false;
    QTest::newRow("new window on the service") << "window" << true << true;
    QTest::newRow("link on the service") << "link" << true << false;
}

// The page stays on the service: what the user asks for elsewhere from it
// opens in the browser and the page stays where it is; a redirect elsewhere
// is refused without opening anything; a link to another of the service's
// pages is followed inside the preview.
void TestVaultWeb::hostedPageKeepsToTheService() {
    QFETCH(QString, via);
    QFETCH(bool, onService);
    QFETCH(bool, toBrowser);
    QVERIFY2(!serviceUrl().isEmpty(), "runs inside scripts/test-session");
    if (geteuid() == 0 && !webTestSandboxOff()) QSKIP("as root, only with QTWEBENGINE_DISABLE_SANDBOX=1");
    const QString target = (onService ? serviceUrl() : otherHostUrl()) + "/v/elsewhere";
    const QString start = serviceUrl() + "/v/start?via=" + via + "&to=" + QUrl::toPercentEncoding(target);
    HostedVaultWindow w;
    const QUuid hosted = w.add(CaptureHistoryKind::video, "Uploaded take", start).id;
    CaptureHistoryView &view = w.show();
    view.setSelection(hosted);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::webPage);
    WebView *web = w.preview()->webView();
    QVERIFY(web);
    const QString startTitle = QStringLiteral("Quibra video start — ready");
    const QString elsewhereTitle = QStringLiteral("Quibra video elsewhere — ready");
    if (via == QLatin1String("redirect")) {
        QSignalSpy finished(web, &WebView::loadFinished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(w.opened.isEmpty());
        QVERIFY(web->title() != elsewhereTitle);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(web->title(), startTitle, 30000);
    // The whole page is the link (or the form's button): a click anywhere.
    // The engine drops input until its view has drawn the page once, which
    // on a busy machine can be after the title came: click again until the
    // click took effect.
    QWidget *input = web->pageWidget()->focusProxy() ? web->pageWidget()->focusProxy() : web->pageWidget();
    const auto clickedThrough = [&] { return !w.opened.isEmpty() || web->title() == elsewhereTitle; };
    QDeadlineTimer deadline(60000);
    do {
        QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
    } while (!QTest::qWaitFor(clickedThrough, 3000) && !deadline.hasExpired());
    if (!toBrowser) {
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), elsewhereTitle, 30000);
        QVERIFY(w.opened.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.opened.size(), 1, 30000);
    QCOMPARE(w.opened.first(), QUrl(target));
    // The page refused to go there in the same call that handed it on; a
    // queued call proves the engine's answers so far reached the window.
    QVERIFY(runQueuedCallsPostedSoFar());
    QCOMPARE(web->title(), startTitle);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::webPage);
}

// A recording whose link is not on the service (the service moved, or the
// index was edited) gets the card that opens it in the browser, never a page
// inside the window; with no service address set, no page is shown either.
void TestVaultWeb::linkOffTheServiceShowsTheCard() {
    LogCapture log;
    HostedVaultWindow w;
    const QUuid away = w.add(CaptureHistoryKind::video, "Moved take", otherHostUrl() + "/v/a1b2c3").id;
    const QUuid hosted = w.add(CaptureHistoryKind::video, "Uploaded take", serviceUrl() + "/v/a1b2c3").id;
    CaptureHistoryView &view = w.show();
    view.setSelection(away);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::hosted);
    QVERIFY(log.text().contains(QStringLiteral("webPage:notOnService")));
    w.vault.settings->store().remove(QStringLiteral("serviceBaseURL"));
    view.setSelection(hosted);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::hosted);
    QVERIFY(!w.preview()->webView());
    QVERIFY(w.opened.isEmpty());
}

// As root with the sandbox on, the engine would end the whole process at its
// first page; the window keeps the card that opens the page in the browser,
// says why in the log, and never loads the engine.
void TestVaultWeb::refusedSandboxKeepsTheLinkCard() {
    if (geteuid() != 0 || webTestSandboxOff()) QSKIP("only as root with the sandbox on");
    LogCapture log;
    HostedVaultWindow w;
    const QUuid hosted = w.add(CaptureHistoryKind::video, "Uploaded take", serviceUrl() + "/v/a1b2c3").id;
    CaptureHistoryView &view = w.show();
    view.setSelection(hosted);
    QCOMPARE(w.preview()->mode(), PreviewArea::Mode::hosted);
    QVERIFY(log.text().contains(QStringLiteral("webEngine:sandboxRefusedAsRoot")));
    QVERIFY(!HostedPageLoader::isLoaded());
    QVERIFY(!webEngineMapped());
    QVERIFY(runQueuedCallsPostedSoFar());
    saveWebScreen(view, "vault-hosted-page-fallback");
}

// The share menu on screen, as the window manager places it: under the
// toolbar's share button, inside the screen, every entry enabled.
void TestVaultWeb::shareMenuOpensUnderItsButton() {
    HostedVaultWindow w;
    const QUuid shot = w.add(CaptureHistoryKind::screenshot, "Screenshot", serviceUrl() + "/s/abc").id;
    CaptureHistoryView &view = w.show();
    view.setSelection(shot);
    QAbstractButton *button = view.toolbar()->shareButton();
    QTRY_VERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = view.findChild<QMenu *>()) && menu->isVisible());
    QStringList entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) continue;
        entries << action->text();
        QVERIFY(action->isEnabled());
    }
    QCOMPARE(entries.mid(0, 2), (QStringList{"Copy File", "Copy Link"}));
    QCOMPARE(entries.last(), QStringLiteral("Show in Folder"));
    const QRect below(button->mapToGlobal(QPoint(0, button->height())), QSize(1, 1));
    QTRY_VERIFY(menu->geometry().top() >= below.top() - 1);
    QVERIFY(menu->screen()->geometry().contains(menu->geometry()));
    // The picture: the window with the menu over it, from the screen.
    QTRY_VERIFY(menu->windowHandle() && menu->windowHandle()->isExposed());
    QVERIFY(runQueuedCallsPostedSoFar());
    const QRect area = view.frameGeometry().united(menu->geometry());
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QVERIFY(view.screen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(QStringLiteral(QUIBRA_SCREENS_DIR "/vault-share-menu.png")));

    // "Copy File": another application pasting gets the file.
    const QString path = w.seed.front().filePath;
    for (QAction *action : menu->actions())
        if (action->text() == QLatin1String("Copy File")) action->trigger();
    menu->close();
    XcbClipboardReader paste;
    const QByteArray fileUrl = QUrl::fromLocalFile(path).toEncoded();
    QCOMPARE(paste.read("text/uri-list").value_or("none").trimmed(), fileUrl);
    QCOMPARE(paste.read("x-special/gnome-copied-files").value_or("none"), "copy\n" + fileUrl);
}

QTEST_MAIN(TestVaultWeb)
#include "tst_vault_web.moc"
