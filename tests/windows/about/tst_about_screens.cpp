// Grabs the About window, light and dark, in each update state, to
// build/screens/ for a look, and checks its layout as the window manager
// shows it: every part inside the window, none on another, no text cut off.
#include "core/UpdateManager.h"
#include "core/ServiceConfig.h"
#include "testing/LayoutCheck.h"
#include "windows/about/AboutHero.h"
#include "windows/about/AboutView.h"
#include "windows/about/AboutWidgets.h"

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

// The faults of the window's layout as it stands.
QStringList layoutFaults(const AboutView &view) {
    // The parts, top to bottom: the names, the four tiles, the badges,
    // the links and the two buttons. The icon's shadow reaches over the
    // names on purpose, so the icon only has to stay inside.
    const QList<FeatureCard *> tiles = view.findChildren<FeatureCard *>();
    if (tiles.size() != 4) return {QStringLiteral("%1 feature tiles").arg(tiles.size())};
    QList<const QWidget *> parts;
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        if (!qobject_cast<FeatureCard *>(label->parentWidget())) parts << label;
    }
    for (const FeatureCard *tile : tiles) parts << tile;
    for (const InfoBadge *badge : view.findChildren<InfoBadge *>()) parts << badge;
    parts << view.websiteLink() << view.supportLink() << view.updateButton() << view.logButton();
    QStringList faults = LayoutCheck::outside(&view, parts + QList<const QWidget *>{view.hero()});
    faults += LayoutCheck::overlapping(&view, parts);
    faults += LayoutCheck::clippedTexts(&view);
    for (const InfoBadge *badge : view.findChildren<InfoBadge *>()) {
        if (badge->width() < badge->sizeHint().width())
            faults << QStringLiteral("badge \"%1\" squeezed").arg(badge->text());
    }
    return faults;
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
        QTRY_VERIFY2(layoutFaults(view).isEmpty(), qPrintable(layoutFaults(view).join(QLatin1Char('\n'))));
        const QImage picture = view.grab().toImage();
        QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(460, 600));
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        QVERIFY(picture.save(QStringLiteral("%1/about-%2.png").arg(QUIBRA_SCREENS_DIR, QTest::currentDataTag())));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAboutScreens)
#include "tst_about_screens.moc"
