// Grabs the About window, light and dark, in each update state, to
// build/screens/ for a look.
#include "core/UpdateManager.h"
#include "core/ServiceConfig.h"
#include "windows/about/AboutView.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(38, 38, 40));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(50, 50, 53));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    return p;
}

}  // namespace

class TestAboutScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void grab_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("status");
        QTest::newRow("light") << false << int(UpdateCheckStatus::idle);
        QTest::newRow("dark") << true << int(UpdateCheckStatus::idle);
        QTest::newRow("light-latest") << false << int(UpdateCheckStatus::upToDate);
        QTest::newRow("dark-failed") << true << int(UpdateCheckStatus::failed);
    }
    void grab() {
        QFETCH(bool, dark);
        QFETCH(int, status);
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat);
        settings.setValue(UpdateManager::kFeedURLKey, QStringLiteral("https://updates.quibra.test/feed.json"));
        UpdateManager updates(settings, QStringLiteral("0.1.0"));
        updates.setStatus(UpdateCheckStatus(status));
        AboutServices services;
        services.updates = &updates;
        services.setPagesFrom(ServiceConfig(QStringLiteral("https://quibra.test"), QString()));
        services.buildInfo = {{"version", "0.1.0"}, {"releaseLabel", "Beta"}, {"build", "57"}};
        services.logFile = dir.filePath(QStringLiteral("quibra.log"));
        AboutView view(services);
        view.resize(460, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!view.isEntranceRunning());
        const QImage picture = view.grab().toImage();
        QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(460, 600));
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        QVERIFY(picture.save(QStringLiteral("%1/about-%2.png").arg(QUIBRA_SCREENS_DIR, QTest::currentDataTag())));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAboutScreens)
#include "tst_about_screens.moc"
