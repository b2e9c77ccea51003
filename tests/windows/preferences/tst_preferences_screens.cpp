// Grabs every tab of the preferences window, light and dark, to
// build/screens/ for a look; checks that each picture shows its tab and
// that its layout holds as the window manager shows it: the sidebar's rows
// and the section inside the window and apart, the section's labels and
// buttons apart, and no text cut off.
#include "PreferencesFixture.h"
#include "testing/LiteralTextCheck.h"
#include "testing/ContrastCheck.h"
#include "testing/LayoutCheck.h"
#include "windows/preferences/SidebarTabRow.h"
#include "windows/preferences/SettingsView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(38, 38, 40));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(28, 28, 30));
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::Highlight, QColor(41, 87, 240));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Mid, QColor(90, 90, 94));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    return p;
}

// The section scrolls when it is taller than the window: then its frame
// is what has to fit.
const QWidget *sectionFrame(const SettingsView &view) {
    for (const QWidget *widget = view.section(); widget && widget != &view; widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(widget)) return widget;
    }
    return view.section();
}

QStringList layoutFaults(const SettingsView &view) {
    QList<const QWidget *> parts{sectionFrame(view)};
    for (const SidebarTabRow *row : view.sidebarRows()) parts << row;
    QStringList faults = LayoutCheck::outside(&view, parts);
    faults += LayoutCheck::overlapping(&view, parts);
    faults += LayoutCheck::overlappingControls(view.section());
    faults += LayoutCheck::clippedTexts(&view);
    return faults;
}

// The scroll bar's thumb is what stands out, not its track: with the page at
// its top the thumb is at the top and differs from the pane behind more than
// the track does (a dark thumb in a light track reads as the other way up).
QString thumbFault(const SettingsView &view, const QImage &picture) {
    const QScrollBar *bar = nullptr;
    for (const QScrollBar *candidate : view.findChildren<QScrollBar *>())
        if (candidate->orientation() == Qt::Vertical && candidate->isVisible()) bar = candidate;
    if (!bar || bar->maximum() == 0) return {};
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.upsideDown = bar->invertedAppearance();
    const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    const QRect inView(bar->mapTo(&view, QPoint(0, 0)), bar->size());
    const QRect thumb = slider.translated(inView.topLeft()).adjusted(4, 4, -4, -4);
    const QRect track(inView.left() + 4, thumb.bottom() + 12, inView.width() - 8,
                      groove.bottom() + inView.top() - thumb.bottom() - 16);
    if (bar->value() == bar->minimum() && slider.top() > groove.top() + 2)
        return QStringLiteral("thumb not at the top of its track");
    const QRect pane(inView.left() - 12, inView.top() + 4, 6, inView.height() - 8);
    const QColor thumbColour = ContrastCheck::dominantColour(picture, thumb);
    const QColor trackColour = ContrastCheck::dominantColour(picture, track);
    const QColor paneColour = ContrastCheck::dominantColour(picture, pane);
    const qreal thumbStandsOut = PaintKit::contrastRatio(thumbColour, paneColour);
    const qreal trackStandsOut = PaintKit::contrastRatio(trackColour, paneColour);
    if (thumbStandsOut <= trackStandsOut || PaintKit::contrastRatio(thumbColour, trackColour) < 1.5)
        return QStringLiteral("thumb %1, track %2 on a pane of %3: the track stands out as much as the thumb")
            .arg(thumbColour.name(), trackColour.name(), paneColour.name());
    return {};
}

}  // namespace

class TestPreferencesScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void grabEveryTab_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void grabEveryTab() {
        QFETCH(bool, dark);
        const QPalette original = QApplication::palette();
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        PreferencesFixture f;
        f.vault.open();
        // A computer without a camera: nothing to grant.
        for (Permission p : allPermissions()) f.probe->granted[p] = p != Permission::camera;
        f.probe->causes[Permission::camera] = QStringLiteral("no video device");
        f.permissions.refresh();
        f.namingReason = "On-device titles aren't available on this system. Titles use text matching instead.";
        DNDManager dnd(std::make_unique<FakeDndBackend>(DndAvailability{true, {}}), f.vault.dir.path() + "/dnd.json");
        f.services.dnd = &dnd;
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        for (SettingsTab tab : allSettingsTabs()) {
            if (tab == SettingsTab::account) f.settings().setLicenseKey("qb_live_5f2c9e1d7a4b3c8e0f6a2d9b");
            SettingsView view(f.services, tab);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QTRY_VERIFY(!view.section()->findChildren<QWidget *>().isEmpty());
            // Sections fill in as their checks answer (the Do Not Disturb
            // row, say): the layout settles a few turns later. A fault that
            // stays fails here, with its list.
            QTRY_VERIFY2(layoutFaults(view).isEmpty(), qPrintable(layoutFaults(view).join(QLatin1Char('\n'))));
            const QImage picture = view.grab().toImage();
            QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(760, 600));
            const QString name = QStringLiteral("%1/preferences-%2-%3.png")
                                     .arg(QUIBRA_SCREENS_DIR, settingsTabRawValue(tab).toLower(),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            QVERIFY(picture.save(name));
            const QString thumb = thumbFault(view, picture);
            QVERIFY2(thumb.isEmpty(), qPrintable(name + QStringLiteral(": ") + thumb));
            // Not a blank picture: the content pane holds text and controls.
            QSet<QRgb> colours;
            for (int y = 100; y < picture.height(); y += 7) {
                for (int x = 200; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y));
            }
            QVERIFY2(colours.size() > 20, qPrintable(name));
            // A tab taller than the window is looked at scrolled to its end, too.
            if (auto *frame = qobject_cast<const QAbstractScrollArea *>(sectionFrame(view))) {
                QScrollBar *bar = frame->verticalScrollBar();
                if (bar->maximum() > 0) {
                    bar->setValue(bar->maximum());
                    QTRY_VERIFY2(layoutFaults(view).isEmpty(), qPrintable(name));
                    QVERIFY(
                        view.grab().save(QString(name).replace(QStringLiteral(".png"), QStringLiteral("-end.png"))));
                }
            }
        }
        // The signed-out card, too.
        f.settings().setLicenseKey(QString());
        SettingsView signedOut(f.services, SettingsTab::account);
        signedOut.show();
        QVERIFY(QTest::qWaitForWindowExposed(&signedOut));
        QTRY_VERIFY2(layoutFaults(signedOut).isEmpty(), qPrintable(layoutFaults(signedOut).join(QLatin1Char('\n'))));
        QVERIFY(signedOut.grab().save(QStringLiteral("%1/preferences-account-signed-out-%2.png")
                                          .arg(QUIBRA_SCREENS_DIR, dark ? "dark" : "light")));
        QApplication::setPalette(original);
    }

    // Texts holding "&", in every tab, signed in and out: shown as written,
    // never taken as a mnemonic ("Validate & Save" showed "Validate _Save").
    void ampersandsShowAsWritten_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("key button") << "Validate & Save";
        QTest::newRow("save folder row") << "Recordings & Screenshots";
    }
    void ampersandsShowAsWritten() {
        QFETCH(QString, text);
        PreferencesFixture f;
        f.vault.open();
        QStringList shown;
        for (const bool signedIn : {false, true}) {
            f.settings().setLicenseKey(signedIn ? QStringLiteral("qb_live_5f2c9e1d7a4b3c8e0f6a2d9b") : QString());
            for (SettingsTab tab : allSettingsTabs()) {
                SettingsView view(f.services, tab);
                QVERIFY(view.section());
                QVERIFY2(LiteralTextCheck::strayAmpersands(view).isEmpty(),
                         qPrintable(LiteralTextCheck::strayAmpersands(view).join(QLatin1Char('|'))));
                shown << LiteralTextCheck::shownWithAmpersand(view);
            }
        }
        QVERIFY2(shown.contains(text), qPrintable(shown.join(QLatin1Char('|'))));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPreferencesScreens)
#include "tst_preferences_screens.moc"
