// Grabs every step of the first-run guide, light and dark, to build/screens/
// for a look (the capture step with a guide open, scrolled to its end too),
// and checks each step's layout as the window manager shows it: the page,
// the divider and the navigation bar inside the window and apart, the
// page's labels and buttons apart, and no text cut off.
#include "OnboardingFixture.h"
#include "testing/LayoutCheck.h"
#include "windows/onboarding/OnboardingPages.h"
#include "windows/onboarding/CapturePage.h"
#include "windows/onboarding/PermissionGuideImage.h"
#include "windows/onboarding/PermissionRow.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(38, 38, 40));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(50, 50, 53));
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::Highlight, QColor(41, 87, 240));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Not a blank picture: enough colours in it.
int colours(const QImage &picture) {
    QSet<QRgb> seen;
    for (int y = 0; y < picture.height(); y += 5) {
        for (int x = 0; x < picture.width(); x += 5) seen.insert(picture.pixel(x, y));
    }
    return int(seen.size());
}

QList<const QWidget *> shownOnly(const QList<const QWidget *> &widgets) {
    QList<const QWidget *> out;
    for (const QWidget *widget : widgets) {
        if (widget->isVisible()) out << widget;
    }
    return out;
}

// The faults of the step on screen.
QStringList layoutFaults(const OnboardingView &view) {
    const QList<const QWidget *> bands{view.contentArea(), view.divider(), view.navigationBar()};
    const QList<const QWidget *> navigation = shownOnly({view.backButton(), view.forwardButton(), view.stepDots()});
    const QWidget *page = view.page(view.step());
    QStringList faults = LayoutCheck::outside(&view, bands + navigation);
    faults += LayoutCheck::overlapping(&view, bands);
    faults += LayoutCheck::overlapping(&view, navigation);
    faults += LayoutCheck::overlappingControls(page);
    faults += LayoutCheck::clippedTexts(page);
    faults += LayoutCheck::clippedTexts(view.navigationBar());
    return faults;
}

}  // namespace

class TestOnboardingScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void grabEveryStep_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void grabEveryStep() {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        OnboardingFixture f;
        f.probe->causes[Permission::microphone] = QStringLiteral("no sound server (pulse:6 Connection refused)");
        f.grant({Permission::accessibility});
        f.probe->granted[Permission::screenRecording] = true;
        f.permissions.refresh();
        f.view->resize(520, 560);
        QVERIFY(f.show());
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const auto save = [&](const QString &name) {
            QVERIFY(f.settle());
            // A page whose texts changed lays out again a few turns later;
            // a fault that stays fails here, with its list.
            QTRY_VERIFY2(layoutFaults(*f.view).isEmpty(),
                         qPrintable(name + QLatin1Char('\n') + layoutFaults(*f.view).join(QLatin1Char('\n'))));
            const QImage picture = f.view->grab().toImage();
            QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(520, 560));
            QVERIFY(picture.save(QStringLiteral("%1/onboarding-%2-%3.png").arg(QUIBRA_SCREENS_DIR, name, theme)));
            QVERIFY2(colours(picture) > 20, qPrintable(name));
        };
        save(QStringLiteral("1-welcome"));
        f.view->move(true);
        save(QStringLiteral("2-capture"));
        f.view->toggleGuide(Permission::microphone);
        // The guide fades in; the picture shows once it has.
        QWidget *guide = f.view->capturePage()->row(Permission::microphone)->guide()->parentWidget();
        QTRY_VERIFY(!guide->graphicsEffect());
        save(QStringLiteral("2-capture-guide"));
        QScrollBar *bar = f.view->contentArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        save(QStringLiteral("2-capture-guide-end"));
        f.view->move(true);
        save(QStringLiteral("3-account"));
        f.settings.setLicenseKey(QStringLiteral("qb_key"));
        save(QStringLiteral("3-account-connected"));
        f.view->move(true);
        save(QStringLiteral("4-done"));
        f.settings.setLicenseKey(QString());
        f.grant({});
        save(QStringLiteral("4-done-missing"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOnboardingScreens)
#include "tst_onboarding_screens.moc"
