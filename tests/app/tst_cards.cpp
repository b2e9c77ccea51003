/*
 * Checks where the floating quick-access and upload cards are placed, and when they open, move and
 * close. The first tests feed tables of rectangles to the plain placement functions; the later
 * ones drive FloatingCards with made-up screens, pointer and upload state. In these tests the
 * cards follow a change when a sync method is called, so each test changes the state first and
 * then syncs. The expected positions rest on a margin of 22 to the edges of the available area and
 * a gap of 10 between cards, with sizes of 382 by 126 for the quick-access card and 300 by 84 for
 * the upload card.
 */
#include "ShellFakes.h"
#include "app/FloatingCardWindow.h"
#include "app/FloatingCards.h"
#include "app/CaptureWindowContents.h"
#include "capture/QuickAccessOverlayView.h"
#include "core/AppEvents.h"
#include "core/SettingsModel.h"
#include "app/ShellGeometry.h"
#include "testing/LogCapture.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets the data tables carry these types; addColumn and QFETCH need the declaration, and it has to
// come before their use.
Q_DECLARE_METATYPE(ScreenCorner)
Q_DECLARE_METATYPE(std::optional<QPoint>)

class TestCards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cornerOrigin_data();
    void cornerOrigin();
    void cardsStackInTheChosenCorner_data();
    void cardsStackInTheChosenCorner();
    void screenUnderPointer_data();
    void screenUnderPointer();
    void noScreenGivesNoOrigin();
    void cardsFollowTheirState();
    void movesWithCornerAndPointer();
    void noScreenCreatesNoCard();
    void quickAccessCardTakesClicksNotFocus();
    void placeClearOfATake_data();
    void placeClearOfATake();
    void cardWaitsForTheTakeToEnd();
};

// A 1440x900 screen with a 25-pixel top panel: the available area is the
// same rectangle as a 1440x875 visible frame measured from the bottom.
void TestCards::cornerOrigin_data() {
    QTest::addColumn<ScreenCorner>("corner");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    const QRect panelled(0, 25, 1440, 875);
    // From the right edge, 1440 - 382 - 22 = 1036; from the bottom edge, 900 - 126 - 22 = 752.
    // This position returns in most of the tests below.
    QTest::newRow("card bottom right") << ScreenCorner::bottomRight << panelled << QSize(382, 126)
                                       << QPoint(1036, 900 - 22 - 126);
    QTest::newRow("hud top right") << ScreenCorner::topRight << panelled << QSize(300, 84) << QPoint(1118, 25 + 22);
    QTest::newRow("card top left") << ScreenCorner::topLeft << panelled << QSize(382, 126) << QPoint(22, 47);
    QTest::newRow("hud bottom left") << ScreenCorner::bottomLeft << panelled << QSize(300, 84)
                                     << QPoint(22, 900 - 22 - 84);
    // Edges are taken as position plus size. QRect::right() and bottom() are one less, so using
    // them would put the card a pixel off.
    QTest::newRow("offset monitor") << ScreenCorner::bottomRight << QRect(1920, 200, 1280, 1024) << QSize(100, 50)
                                    << QPoint(1920 + 1280 - 100 - 22, 200 + 1024 - 50 - 22);
    // Monitors left of or above the main one have negative coordinates; the margin is still added
    // inwards: -1280 + 22 = -1258 and -300 + 22 = -278.
    QTest::newRow("negative coordinates")
        << ScreenCorner::topLeft << QRect(-1280, -300, 1280, 1024) << QSize(100, 50) << QPoint(-1258, -278);
}

void TestCards::cornerOrigin() {
    QFETCH(ScreenCorner, corner);
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    // The leading :: is needed, because inside the class the test method of the same name hides
    // the free function.
    QCOMPARE(::cornerOrigin(corner, area, size, 22), expected);
}

// The upload card goes in the corner the user chose, as the setting says;
// beside a card already there it stacks towards the middle of the screen.
void TestCards::cardsStackInTheChosenCorner_data() {
    QTest::addColumn<ScreenCorner>("corner");
    QTest::addColumn<QList<QRect>>("keepClear");
    QTest::addColumn<std::optional<QPoint>>("expected");
    // The places a 382 by 126 card takes in these two corners of the same area, as in the table
    // above.
    const QRect bottomCard(1036, 752, 382, 126);
    const QRect topCard(22, 47, 382, 126);
    QTest::newRow("alone") << ScreenCorner::bottomRight << QList<QRect>() << std::optional<QPoint>(QPoint(1118, 794));
    // The stack keeps the new card's own margin at the side, 1440 - 300 - 22 = 1118, and moves
    // just its height: 752 - 10 - 84 = 658.
    QTest::newRow("above the bottom card")
        << ScreenCorner::bottomRight << QList<QRect>{bottomCard} << std::optional<QPoint>(QPoint(1118, 752 - 10 - 84));
    QTest::newRow("below the top card") << ScreenCorner::topLeft << QList<QRect>{topCard}
                                        << std::optional<QPoint>(QPoint(22, 47 + 126 + 10));
    // One step is not enough: above the first card the new one would span 658 to 742 and meet the
    // second rectangle, which spans 600 to 700. It has to move again, to 600 - 10 - 84 = 506.
    QTest::newRow("past two in a row") << ScreenCorner::bottomRight
                                       << QList<QRect>{bottomCard, QRect(1100, 600, 340, 100)}
                                       << std::optional<QPoint>(QPoint(1118, 600 - 10 - 84));
    // Above this rectangle the card would start at 30 - 10 - 84 = -64, over the top of the area at
    // 25, so there is no position to return.
    QTest::newRow("no room left") << ScreenCorner::bottomRight << QList<QRect>{QRect(1000, 30, 440, 870)}
                                  << std::optional<QPoint>();
}

void TestCards::cardsStackInTheChosenCorner() {
    QFETCH(ScreenCorner, corner);
    QFETCH(QList<QRect>, keepClear);
    QFETCH(std::optional<QPoint>, expected);
    QCOMPARE(stackedCardOrigin(corner, QRect(0, 25, 1440, 875), QSize(300, 84), keepClear), expected);
}

void TestCards::screenUnderPointer_data() {
    // Each entry pairs a whole monitor with the part of it that panels leave free.
    QTest::addColumn<QList<ScreenArea>>("screens");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");  // quick-access card, bottom right
    const QList<ScreenArea> sideBySide = {{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)},
                                          {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1440)}};
    const QList<ScreenArea> stacked = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                       {QRect(0, 1080, 1920, 1080), QRect(0, 1080, 1920, 1080)}};
    QTest::newRow("left of two") << sideBySide << QPoint(100, 100) << QPoint(1920 - 382 - 22, 1080 - 126 - 22);
    QTest::newRow("right of two") << sideBySide << QPoint(2000, 900) << QPoint(1920 + 2560 - 382 - 22, 1440 - 126 - 22);
    // The pointer is on the monitor's last row, inside its 40-pixel bottom panel. The monitor is
    // therefore found by its whole rectangle, while the card is placed in the free part, at 1040 -
    // 126 - 22 = 892.
    QTest::newRow("upper of stacked, bottom panel")
        << stacked << QPoint(5, 1079) << QPoint(1920 - 382 - 22, 1040 - 126 - 22);
    // One row further down is the first row of the lower monitor, so this row and the one above
    // pin the boundary from both sides.
    QTest::newRow("lower of stacked") << stacked << QPoint(5, 1080) << QPoint(1920 - 382 - 22, 2160 - 126 - 22);
    // Below the shorter left monitor: the nearest monitor is the left one.
    QTest::newRow("gap picks nearest") << sideBySide << QPoint(1000, 1300) << QPoint(1920 - 382 - 22, 1080 - 126 - 22);
}

void TestCards::screenUnderPointer() {
    QFETCH(QList<ScreenArea>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QCOMPARE(cardOrigin(ScreenCorner::bottomRight, screens, pointer, QSize(382, 126)), std::optional<QPoint>(expected));
}

void TestCards::noScreenGivesNoOrigin() {
    // With no screens the result is empty and not some default point; callers have to check it.
    QVERIFY(!cardOrigin(ScreenCorner::topLeft, {}, {}, QSize(10, 10)));
}

// Screens and pointer are supplied by lambdas that read the members on each call, so a test can
// change either and the next sync sees it.
struct CardsFixture {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    AppEvents events;
    CaptureWindowContents contents{quickAccess, settings, events};
    FloatingCards cards{settings, uploads, quickAccess, contents};
    // Side by side: a 1440 by 900 monitor with a 25-pixel top panel, then a 1920 by 1080 one
    // without. The pointer starts on the first.
    QList<ScreenArea> screenList = {{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)},
                                    {QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080)}};
    QPoint pointerAt{10, 10};
    CardsFixture() {
        cards.screens = [this] { return screenList; };
        cards.pointer = [this] { return pointerAt; };
    }
};

void TestCards::cardsFollowTheirState() {
    CardsFixture f;
    // Syncing with nothing to show must not create a window.
    f.cards.syncUploadProgressWindow();
    f.cards.syncQuickAccessWindow();
    QVERIFY(!f.cards.uploadWindow());
    QVERIFY(!f.cards.quickAccessWindow());

    f.quickAccess.set(QImage(10, 10, QImage::Format_ARGB32));
    f.cards.syncQuickAccessWindow();
    // A QPointer turns null when the window is deleted, which is how the checks below see that a
    // closed card is really gone.
    QPointer<FloatingCardWindow> card = f.cards.quickAccessWindow();
    QVERIFY(card && card->isVisible());
    QCOMPARE(card->objectName(), QStringLiteral("quick-access"));
    QCOMPARE(card->pos(), QPoint(1036, 752));

    // An upload while the card shows opens the upload card in the same
    // corner, stacked above it.
    f.uploads.active = true;
    f.cards.syncUploadProgressWindow();
    QPointer<FloatingCardWindow> hud = f.cards.uploadWindow();
    QVERIFY(hud && hud->isVisible());
    // Same sum as in the table for stacked cards, but the rectangle to avoid now comes from the
    // card that is showing.
    QCOMPARE(hud->pos(), QPoint(1118, 752 - 10 - 84));
    QVERIFY(card->isVisible());

    // A new capture keeps the same card window.
    f.cards.syncQuickAccessWindow();
    QCOMPARE(f.cards.quickAccessWindow(), card.data());

    // The last entry gone closes the card; the next upload builds a new one.
    f.uploads.active = false;
    f.cards.syncUploadProgressWindow();
    // The accessor is empty as soon as sync returns, while the window itself is deleted a little
    // later from the event loop, so that check has to poll.
    QVERIFY(!f.cards.uploadWindow());
    QTRY_VERIFY(!hud);
    f.uploads.active = true;
    f.cards.syncUploadProgressWindow();
    QVERIFY(f.cards.uploadWindow());

    f.quickAccess.setCurrentItem(std::nullopt);
    f.cards.syncQuickAccessWindow();
    QVERIFY(!f.cards.quickAccessWindow());
    QTRY_VERIFY(!card);
}

void TestCards::movesWithCornerAndPointer() {
    CardsFixture f;
    // Even a null image makes a current item, and that is all the card needs to show.
    f.quickAccess.set(QImage());
    f.cards.syncQuickAccessWindow();
    QCOMPARE(f.cards.quickAccessWindow()->pos(), QPoint(1036, 752));

    f.settings.setHudCorner(ScreenCorner::topLeft);
    f.pointerAt = QPoint(2000, 500);
    f.cards.syncQuickAccessWindow();
    // The setting and the pointer both changed, so the card moves to the second monitor's top left
    // corner. That monitor has no panel, hence 22 and not 47 for the height.
    QCOMPARE(f.cards.quickAccessWindow()->pos(), QPoint(1440 + 22, 22));
    f.uploads.active = true;
    f.cards.syncUploadProgressWindow();
    // In a top corner the stack grows downwards: 22 + 126 + 10 = 158.
    QCOMPARE(f.cards.uploadWindow()->pos(), QPoint(1440 + 22, 22 + 126 + 10));
}

void TestCards::noScreenCreatesNoCard() {
    LogCapture log;
    CardsFixture f;
    // Both cards have something to show, so the missing screens alone keep them closed, and each
    // logs its own reason.
    f.screenList.clear();
    f.quickAccess.set(QImage());
    f.uploads.active = true;
    f.cards.syncQuickAccessWindow();
    f.cards.syncUploadProgressWindow();
    QVERIFY(!f.cards.quickAccessWindow());
    QVERIFY(!f.cards.uploadWindow());
    QVERIFY(log.contains(QStringLiteral("quick-access card not shown — no screen attached")));
    QVERIFY(log.contains(QStringLiteral("upload card not shown — no screen attached")));
}

void TestCards::quickAccessCardTakesClicksNotFocus() {
    CardsFixture f;
    QImage image(40, 30, QImage::Format_ARGB32);
    // The second argument marks a Scroll Snip; it has to come back through onAnnotate with the
    // image.
    f.quickAccess.set(image, true);
    QList<std::pair<QSize, bool>> annotated;
    f.cards.onAnnotate = [&](const QImage &i, bool scroll) { annotated.append({i.size(), scroll}); };
    f.cards.syncQuickAccessWindow();
    FloatingCardWindow *card = f.cards.quickAccessWindow();
    // The card must stay on top and take mouse clicks without taking the keyboard focus from the
    // window the user is working in, neither when it shows nor when it is clicked.
    QVERIFY(card->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(card->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(card->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(card->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!card->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto *view = card->findChild<QuickAccessOverlayView *>();
    QVERIFY(view);
    QCOMPARE(view->size(), QSize(382, 126));
    // Saving a picture does not create folders, so the path is made first.
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    card->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/quick-access-card-window.png"));
    // Annotate hands the card's capture over, then the card goes.
    QTest::mouseClick(view->button(QStringLiteral("Annotate")), Qt::LeftButton);
    QCOMPARE(annotated.size(), 1);
    QCOMPARE(annotated.front(), std::make_pair(QSize(40, 30), true));
    QVERIFY(!f.quickAccess.currentItem());

    f.uploads.active = true;
    f.cards.syncUploadProgressWindow();
    QVERIFY(!f.cards.uploadWindow()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(f.cards.uploadWindow()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    f.cards.uploadWindow()->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/upload-card.png"));
}

// While a take runs, a card keeps off the recorded region and the bar:
// moved up past them in its corner, else the same corner of another
// monitor, else another corner, else nowhere (it waits).
void TestCards::placeClearOfATake_data() {
    QTest::addColumn<bool>("twoMonitors");
    QTest::addColumn<QList<QRect>>("keepClear");
    QTest::addColumn<std::optional<QPoint>>("expected");
    // The whole monitor, panel included, as when all of it is being recorded.
    const QRect left(0, 0, 1440, 900);
    QTest::newRow("no take") << true << QList<QRect>() << std::optional<QPoint>(QPoint(1036, 752));
    QTest::newRow("area elsewhere") << true << QList<QRect>{QRect(100, 100, 400, 300)}
                                    << std::optional<QPoint>(QPoint(1036, 752));
    // Above the recorded monitor there is no room, so the card goes to the same corner of the
    // second: 1440 + 1920 - 382 - 22 = 2956 and 1080 - 126 - 22 = 932.
    QTest::newRow("this monitor recorded") << true << QList<QRect>{left} << std::optional<QPoint>(QPoint(2956, 932));
    // Above a recorded area in the corner, still on the chosen side.
    QTest::newRow("area under the corner, one monitor")
        << false << QList<QRect>{QRect(720, 450, 720, 450)} << std::optional<QPoint>(QPoint(1036, 450 - 10 - 126));
    QTest::newRow("whole monitor, one monitor") << false << QList<QRect>{left} << std::optional<QPoint>();
    // The usual place on the second monitor spans 932 to 1058 and meets the bar at 950 to 1010, so
    // the card moves up there as well, to 950 - 10 - 126 = 814.
    QTest::newRow("bar in the other monitor's corner")
        << true << QList<QRect>{left, QRect(2900, 950, 300, 60)} << std::optional<QPoint>(QPoint(2956, 950 - 10 - 126));
    // The band covers the full width, so both bottom corners are taken, yet 300 - 10 - 126 = 164
    // is still below the panel's edge at 25 and the card fits above it.
    QTest::newRow("above a band across the monitor")
        << false << QList<QRect>{QRect(0, 300, 1440, 600)} << std::optional<QPoint>(QPoint(1036, 300 - 10 - 126));
}

void TestCards::placeClearOfATake() {
    QFETCH(bool, twoMonitors);
    QFETCH(QList<QRect>, keepClear);
    QFETCH(std::optional<QPoint>, expected);
    QList<ScreenArea> screens = {{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)}};
    if (twoMonitors) screens.append({QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080)});
    // The pointer is on the first monitor, so that one is tried first.
    QCOMPARE(cardOriginClearOf(ScreenCorner::bottomRight, screens, QPoint(10, 10), QSize(382, 126), keepClear),
             expected);
}

void TestCards::cardWaitsForTheTakeToEnd() {
    LogCapture log;
    CardsFixture f;
    // Leaves a single monitor, so the card has no second one to move to while the first is
    // covered.
    f.screenList.removeLast();
    QList<QRect> clear{QRect(0, 0, 1440, 900)};
    // Returns the list as it stands at each call, so emptying it below counts as the end of the
    // take.
    f.cards.keepClear = [&] { return clear; };
    f.quickAccess.set(QImage());
    f.cards.syncQuickAccessWindow();
    QVERIFY(!f.cards.quickAccessWindow());
    // The reason differs from the one logged when no screen is attached, which tells a postponed
    // card from one that has nowhere to go.
    QVERIFY(log.contains(QStringLiteral("quick-access card not shown — waits for the take to end")));
    clear.clear();
    // The waiting card appears on the next sync with its capture still current, so whoever ends a
    // take has to sync again.
    f.cards.syncQuickAccessWindow();
    QVERIFY(f.cards.quickAccessWindow() && f.cards.quickAccessWindow()->isVisible());
    QCOMPARE(f.cards.quickAccessWindow()->pos(), QPoint(1036, 752));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCards)
#include "tst_cards.moc"
