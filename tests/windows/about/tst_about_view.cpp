// The About window: the version line from the build's values, the update
// button over a check against a loopback feed, the service's links, and
// the animations resting while the window is hidden.
#include "FeedServer.h"
#include "core/UpdateManager.h"
#include "windows/about/AboutHero.h"
#include "windows/about/AboutTexts.h"
#include "windows/about/AboutView.h"
#include "windows/about/AboutWidgets.h"
#include "core/ServiceConfig.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// QTest runs all slots on one object, so m_dir and the settings file in it outlive a single test
// or data row. Services are filled in only as far as a case needs, and the rest keeps its
// defaults.
class TestAboutView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Makes the settings for an UpdateManager. The caller holds the pointer in a local declared
    // before the manager, so the settings are destroyed after it.
    std::unique_ptr<QSettings> settingsWithFeed(const QString &feed) {
        auto settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat);
        // Drops the feed address an earlier test or row left in the same file.
        settings->clear();
        // A null string means no feed at all: the key stays absent rather than being stored empty.
        if (!feed.isNull()) settings->setValue(UpdateManager::kFeedURLKey, feed);
        return settings;
    }

private Q_SLOTS:
    void versionLine_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("line");
        QTest::newRow("all three") << QVariantMap{{"version", "2.1"}, {"releaseLabel", "Beta"}, {"build", "57"}}
                                   << "Version 2.1 Beta (57)";
        // A missing label leaves the spaces on both its sides, hence two in a row before the
        // bracket.
        QTest::newRow("no label") << QVariantMap{{"version", "2.1"}, {"build", "57"}} << "Version 2.1  (57)";
        QTest::newRow("nothing") << QVariantMap{} << "Version 1.0  (1)";
        // Values of another type count as missing: the number 2.1 gives the default 1.0, and the
        // number 57 gives the default 1.
        QTest::newRow("not strings") << QVariantMap{{"version", 2.1},
                                                    {"releaseLabel", QStringList{"Beta"}},
                                                    {"build", 57}}
                                     << "Version 1.0  (1)";
    }
    void versionLine() {
        QFETCH(QVariantMap, info);
        QFETCH(QString, line);
        QCOMPARE(AboutTexts::versionLine(info), line);
        AboutServices services;
        // The empty row gets an unrelated key, so the view receives a map that isn't empty yet
        // holds none of the three values, and has to show the same defaults.
        services.buildInfo = info.isEmpty() ? QVariantMap{{"other", "x"}} : info;
        AboutView view(services);
        QCOMPARE(view.versionLine(), line);
    }

    void buildValuesReachTheLine() {
        const QString line = AboutTexts::versionLine(AboutTexts::buildInfo());
        // The space after the version keeps a longer one from matching: 1.2 would otherwise also
        // accept 1.20.
        QVERIFY2(line.startsWith(QStringLiteral("Version " QUIBRA_VERSION " ")), qPrintable(line));
        QVERIFY(line.endsWith(QLatin1Char(')')));
    }

    void withoutAFeedTheButtonSaysWhy() {
        auto settings = settingsWithFeed(QString());
        UpdateManager updates(*settings, QStringLiteral("1.0.0"));
        AboutServices services;
        services.updates = &updates;
        AboutView view(services);
        SymbolTextButton *button = view.updateButton();
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Check for Updates\u2026"));
        QCOMPARE(button->toolTip(), QStringLiteral("Updates for Quibra come from your package manager."));
        // Calls the check directly, past the disabled button; without a feed it must not start, so
        // the status stays idle.
        view.checkForUpdates();
        QCOMPARE(updates.checkStatus(), UpdateCheckStatus::idle);
    }

    void updateStatesAgainstAFeed_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("colour");
        // The running version is 1.0.0, so 1.2.0 counts as newer. The invalid colour means that
        // this row doesn't check the colour.
        QTest::newRow("newer") << FeedServer::http(200, R"({"version": "1.2.0"})") << "A newer version is available"
                               << "arrow.down.circle.fill" << QColor();
        QTest::newRow("same") << FeedServer::http(200, R"({"version": "1.0.0"})")
                              << "You\u2019re using the latest version"
                              << "checkmark.circle.fill" << QColor(40, 167, 69);
        QTest::newRow("server error") << FeedServer::http(500, "{}") << "Couldn\u2019t check \u2014 Try Again"
                                      << "exclamationmark.triangle.fill" << QColor(230, 126, 0);
    }
    void updateStatesAgainstAFeed() {
        QFETCH(QByteArray, response);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QColor, colour);
        FeedServer feed;
        auto settings = settingsWithFeed(feed.url());
        UpdateManager updates(*settings, QStringLiteral("1.0.0"));
        AboutServices services;
        services.updates = &updates;
        AboutView view(services);
        SymbolTextButton *button = view.updateButton();
        QVERIFY(button->isEnabled());
        QVERIFY(button->toolTip().isEmpty());

        // The feed has no response yet, so the check can't finish before the next lines look at
        // the button.
        QTest::mouseClick(button, Qt::LeftButton);
        // At once, before any answer, and not clickable meanwhile.
        QCOMPARE(button->text(), QStringLiteral("Checking for Updates\u2026"));
        QVERIFY(!button->isEnabled());
        // In time for the first request: the server lives in this thread and reads `response` only
        // once the wait below spins the event loop.
        feed.response = response;
        QTRY_VERIFY(updates.checkStatus() != UpdateCheckStatus::checking);
        QCOMPARE(button->text(), title);
        QCOMPARE(button->symbol(), symbol);
        if (colour.isValid()) QCOMPARE(button->color(), colour);
        QVERIFY(button->isEnabled());
        // A click checks again (the failed state's "Try Again" too).
        feed.response.clear();
        // With the response cleared, the second check gets no answer, so the button can't leave
        // the checking state while the test looks at it.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("Checking for Updates\u2026"));
        // The first click made one request; a count of two proves that the second click reached
        // the server and didn't just change the title.
        QTRY_COMPARE(feed.requests, 2);
    }

    void linksFollowTheService() {
        AboutServices none;
        none.setPagesFrom(ServiceConfig(QString(), QString()));
        AboutView bare(none);
        // Without a service address the links are null pointers, not hidden widgets, so code that
        // uses them has to test for null.
        QVERIFY(!bare.websiteLink());
        QVERIFY(!bare.supportLink());

        QList<QUrl> opened;
        AboutServices services;
        services.setPagesFrom(ServiceConfig(QStringLiteral("https://quibra.test"), QString()));
        // Records the address instead of opening a browser.
        services.openUrl = [&opened](const QUrl &url) { opened << url; };
        AboutView view(services);
        QVERIFY(view.websiteLink()->isProminent());
        QVERIFY(!view.supportLink()->isProminent());
        view.websiteLink()->click();
        view.supportLink()->click();
        QCOMPARE(opened, (QList<QUrl>{QUrl("https://quibra.test"), QUrl("https://quibra.test/contact")}));
    }

    void drawnTileWithoutAnIcon() {
        AboutServices services;
        AboutView plain(services);
        QVERIFY(plain.hero()->drawsTile());
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::red);
        // Set after the first view was built, so only the second one is made with an icon.
        services.appIcon = QIcon(pixmap);
        AboutView withIcon(services);
        QVERIFY(!withIcon.hero()->drawsTile());
    }

    // Follows one view through show, hide and show again, then a second one that is hidden in
    // mid-entrance. The entrance runs on the first show only, while the glow runs whenever the
    // view is visible and the entrance is over.
    void animationsRestWhileHidden() {
        AboutServices services;
        AboutView view(services);
        QVERIFY(!view.hasAppeared());
        view.show();
        // Begun as it shows (looked at before the wait for the screen, which
        // a busy machine may stretch past the entrance's end).
        QVERIFY(view.hasAppeared());
        QVERIFY(view.isEntranceRunning());
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.isGlowRunning());
        // Checked as soon as the glow runs, so the glow may not start before the icon has fully
        // appeared.
        QCOMPARE(view.hero()->appear(), 1.0);
        // Waits until the glow has moved off zero, so that comparing it after hiding shows a
        // paused value and not one that never changed.
        QTRY_VERIFY(view.hero()->glow() > 0.01);
        view.hide();
        QVERIFY(!view.isGlowRunning());
        const qreal glow = view.hero()->glow();
        // A queued marker: the event loop ran, and nothing moved.
        bool marker = false;
        // 100 ms is time enough for a running animation to change the value, so the exact
        // comparison below would notice it.
        QTimer::singleShot(100, [&marker] { marker = true; });
        QTRY_VERIFY(marker);
        QCOMPARE(view.hero()->glow(), glow);
        view.show();
        // Checked without waiting: on a second show the glow resumes at once, with no new entrance
        // before it.
        QVERIFY(view.isGlowRunning());
        QVERIFY(!view.isEntranceRunning());

        // Hidden during the entrance: everything is in place at once.
        AboutView early(services);
        early.show();
        QVERIFY(early.isEntranceRunning());
        // Hiding ends the entrance by jumping to its final state, so appear() is 1.0 and the next
        // show goes straight to the glow.
        early.hide();
        QVERIFY(!early.isEntranceRunning());
        QCOMPARE(early.hero()->appear(), 1.0);
        early.show();
        QVERIFY(early.isGlowRunning());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAboutView)
#include "tst_about_view.moc"
