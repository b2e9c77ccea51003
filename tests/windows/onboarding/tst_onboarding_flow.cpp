// The first-run guide's steps: the navigation bar, the step dots, the pages
// following the grants and the sign-in, a reopened window starting over, and
// a page taller than the content area scrolling instead of being cut off.
#include "OnboardingFixture.h"
#include "core/Brand.h"
#include "windows/onboarding/CapturePage.h"
#include "windows/onboarding/OnboardingPages.h"
#include "windows/onboarding/PermissionRow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

// Each test builds its own OnboardingFixture and drives the fixture's view through move(), button
// clicks or the settings and permissions behind it, then reads the result back from the view's
// widgets. No state passes from one test to the next. Where the window is not shown, visibility is
// asked with isVisibleTo(), because isVisible() is false for everything in an unshown window.
class TestOnboardingFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fixed style keeps widget sizes from following the desktop's own style, which matters to
    // the geometry checks in tallPageScrolls().
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void forwardTitles_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("title");
        QTest::newRow("welcome") << 0 << false << "Get Started";
        QTest::newRow("capture") << 1 << false << "Continue";
        QTest::newRow("account, signed out") << 2 << false << "Skip for now";
        QTest::newRow("account, signed in") << 2 << true << "Continue";
        QTest::newRow("done") << 3 << true << "Start Using Quibra";
    }
    void forwardTitles() {
        QFETCH(int, step);
        QFETCH(bool, signedIn);
        QFETCH(QString, title);
        OnboardingFixture f;
        // The key is stored before the moves, so the account step is entered already signed in.
        // accountStepFollowsTheKey() covers a key that arrives while the step is shown.
        if (signedIn) f.settings.setLicenseKey(QStringLiteral("qb_key"));
        // One move per step: the "done" row has step 3 and so moves three times from welcome. The
        // step changes at once, with no wait for a slide.
        for (int i = 0; i < step; ++i) f.view->move(true);
        QCOMPARE(int(f.view->step()), step);
        QCOMPARE(f.view->forwardButton()->text(), title);
        // Back everywhere but on the welcome step; one dot per step, the current in the accent colour.
        QCOMPARE(f.view->backButton()->isVisibleTo(f.view.get()), step != 0);
        QCOMPARE(f.view->stepDots()->count(), 4);
        // The count and the check on the current dot work together: exactly one dot is accented,
        // and it is the right one. For step 3, dots 0 to 2 add nothing and dot 3 adds 1.
        int accented = 0;
        for (int i = 0; i < 4; ++i) accented += f.view->stepDots()->dotColor(i) == Brand::accent() ? 1 : 0;
        QCOMPARE(accented, 1);
        QCOMPARE(f.view->stepDots()->dotColor(step), Brand::accent());
    }

    void navigationStopsAtTheEndsAndFinishesOnce() {
        OnboardingFixture f;
        QVERIFY(f.show());
        // The spy is connected before the refused move, so a stepChanged sent without a real
        // change would be counted.
        QSignalSpy changes(f.view.get(), &OnboardingView::stepChanged);
        f.view->move(false);
        QCOMPARE(f.view->step(), OnboardingStep::welcome);
        QCOMPARE(changes.count(), 0);

        // "Get Started" slides forward, "Back" slides back.
        QTest::mouseClick(f.view->forwardButton(), Qt::LeftButton);
        QCOMPARE(f.view->step(), OnboardingStep::capture);
        QVERIFY(f.view->movedForward());
        QVERIFY(f.view->isSliding());
        // The slide has to end before the pages are checked, since isVisible() is expected to be
        // true for the new page and false for the one left behind.
        QVERIFY(f.settle());
        QVERIFY(f.view->capturePage()->isVisible());
        QVERIFY(!f.view->page(OnboardingStep::welcome)->isVisible());
        QTest::mouseClick(f.view->backButton(), Qt::LeftButton);
        QCOMPARE(f.view->step(), OnboardingStep::welcome);
        QVERIFY(!f.view->movedForward());
        QVERIFY(f.settle());

        // The three clicks come without a settle() between them, so a click during a running slide
        // must still count. They lead from welcome through capture and account to done, and
        // reaching done does not by itself call the finish callback.
        for (int i = 0; i < 3; ++i) QTest::mouseClick(f.view->forwardButton(), Qt::LeftButton);
        QCOMPARE(f.view->step(), OnboardingStep::done);
        QCOMPARE(f.doneCalls, 0);
        QVERIFY(f.settle());
        QTest::mouseClick(f.view->forwardButton(), Qt::LeftButton);
        QCOMPARE(f.doneCalls, 1);
        QCOMPARE(f.view->step(), OnboardingStep::done);
        // The view stays on the last step and reports every press, so a second click brings the
        // count to 2. Whoever receives the callback has to cope with being called again.
        QTest::mouseClick(f.view->forwardButton(), Qt::LeftButton);
        QCOMPARE(f.doneCalls, 2);
        f.view->move(true);
        QCOMPARE(f.view->step(), OnboardingStep::done);
    }

    void accountStepFollowsTheKey() {
        OnboardingFixture f;
        f.view->move(true);
        f.view->move(true);
        AccountPage *page = f.view->accountPage();
        QCOMPARE(f.view->forwardButton()->text(), QStringLiteral("Skip for now"));
        QVERIFY(page->signInButton()->isVisibleTo(page));
        QVERIFY(page->registrationLine()->isVisibleTo(page));
        QVERIFY(!page->connectedCard()->isVisibleTo(page));
        QCOMPARE(page->signInButton()->text(), QStringLiteral("Sign in with Quibra"));
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        page->registerLink()->click();
        // The list is compared in order: the sign-in click comes first and the registration link
        // second.
        QCOMPARE(f.openedUrls, (QList<QUrl>{QUrl("https://quibra.test/app-auth.php"),
                                            QUrl("https://quibra.test/register?source=linux")}));

        // The URL hand-off stores a key while the step is shown.
        f.settings.setLicenseKey(QStringLiteral("  qb_live_key \n"));
        QVERIFY(page->connectedCard()->isVisibleTo(page));
        QVERIFY(!page->signInButton()->isVisibleTo(page));
        QVERIFY(!page->registrationLine()->isVisibleTo(page));
        QCOMPARE(f.view->forwardButton()->text(), QStringLiteral("Continue"));
        // Clearing the key while the step is shown must bring back the signed-out title without
        // leaving the step.
        f.settings.setLicenseKey(QString());
        QCOMPARE(f.view->forwardButton()->text(), QStringLiteral("Skip for now"));
    }

    void accountStepWithoutAService() {
        // With a null address the page has no service to sign in to. The page is read without
        // moving to its step, which works because visibility is asked relative to the page itself.
        OnboardingFixture f{QString()};
        AccountPage *page = f.view->accountPage();
        QVERIFY(!page->signInButton()->isEnabled());
        QVERIFY(!page->registerLink()->isEnabled());
        // click() does nothing on a disabled button, so no address may be recorded.
        page->signInButton()->click();
        QVERIFY(f.openedUrls.isEmpty());
        // The message is searched for by its text among all labels below the page, so the test
        // does not depend on where it sits. A hidden label with that text would not pass.
        const QList<QLabel *> labels = page->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [page](QLabel *l) {
            return l->isVisibleTo(page) && l->text() == QStringLiteral("No Quibra service is set up on this computer.");
        }));
    }

    void donePageShowsWhatIsReady_data() {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("signedIn");
        // The large symbol follows the screen grant alone: the "screen only" row expects the
        // filled one although nobody is signed in.
        QTest::addColumn<QString>("statusSymbol");
        QTest::addColumn<QString>("screenLine");
        QTest::addColumn<QString>("accountLine");
        QTest::newRow("nothing yet") << false << false << "checkmark.circle"
                                     << "Screen capture still needs permission"
                                     << "Sign in later in Preferences \u2192 Account";
        QTest::newRow("everything") << true << true << "checkmark.circle.fill"
                                    << "Screen capture enabled"
                                    << "Account connected";
        QTest::newRow("screen only") << true << false << "checkmark.circle.fill"
                                     << "Screen capture enabled"
                                     << "Sign in later in Preferences \u2192 Account";
    }
    void donePageShowsWhatIsReady() {
        QFETCH(bool, screen);
        QFETCH(bool, signedIn);
        QFETCH(QString, statusSymbol);
        QFETCH(QString, screenLine);
        QFETCH(QString, accountLine);
        OnboardingFixture f;
        for (int i = 0; i < 3; ++i) f.view->move(true);
        // Changes arrive while the page is shown.
        if (screen) f.grant({Permission::screenRecording});
        if (signedIn) f.settings.setLicenseKey(QStringLiteral("qb_key"));
        DonePage *page = f.view->donePage();
        QCOMPARE(page->statusSymbol()->property("symbol").toString(), statusSymbol);
        // Comparing the match with the flag checks both ways: the green must be there with the
        // screen grant and must not be there without it.
        QCOMPARE(page->statusSymbol()->property("symbolColor").value<QColor>() == QColor(40, 167, 69), screen);
        QCOMPARE(page->screenLine()->text(), screenLine);
        QCOMPARE(page->accountLine()->text(), accountLine);
        // Each small mark follows its own flag. In the "screen only" row the screen mark is filled
        // while the account mark stays a plain circle.
        QCOMPARE(page->screenMark()->property("symbol").toString(),
                 screen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
        QCOMPARE(page->accountMark()->property("symbol").toString(),
                 signedIn ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    }

    void closingStartsOverAtWelcome() {
        OnboardingFixture f;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window the view's parent, and so its owner, so the fixture has to
        // give the view up or it would be deleted twice. The window is declared after the fixture
        // and is destroyed first, taking the view with it while the fixture's settings and
        // permissions still exist. From here on f.view is empty.
        OnboardingView *view = f.view.release();
        layout->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->move(true);
        view->toggleGuide(Permission::microphone);
        view->move(true);
        QCOMPARE(view->step(), OnboardingStep::account);
        // Moves between steps keep the open guide.
        QCOMPARE(view->expandedGuide(), std::optional<Permission>(Permission::microphone));
        window.close();
        // This is checked before the window is shown again, so the reset has to happen on closing
        // and not on the next opening.
        QCOMPARE(view->step(), OnboardingStep::welcome);
        QVERIFY(!view->expandedGuide());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view->step(), OnboardingStep::welcome);
        QVERIFY(view->page(OnboardingStep::welcome)->isVisible());
        QVERIFY(!view->backButton()->isVisible());
    }

    // A page taller than the content area scrolls: with a guide open on
    // the capture step, the restart notice and its button can be reached,
    // and the area still ends above the divider and the navigation bar.
    void tallPageScrolls() {
        OnboardingFixture f;
        // The order matters: the state is first read with nothing granted, then the probe changes
        // and refresh() sees the grant appear. A grant present from the first read would not call
        // for a relaunch.
        f.grant({});
        f.probe->granted[Permission::screenRecording] = true;
        f.permissions.refresh();
        QVERIFY(f.permissions.needsRelaunch());
        f.view->resize(520, 560);
        QVERIFY(f.show());
        // The view is still on welcome here, so showGuide() also has to switch to the capture
        // step.
        f.view->showGuide(Permission::accessibility);
        QVERIFY(f.settle());
        QCOMPARE(f.view->step(), OnboardingStep::capture);
        QScrollArea *area = f.view->contentArea();
        // The scroll range is updated when the layout runs, which may take some turns of the event
        // loop, so it is polled.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        // QRect::bottom() is the last row inside the rectangle, so areas that touch still pass:
        // one 500 high at y 0 ends at 499, just above a divider at 500.
        QVERIFY(area->geometry().bottom() < f.view->divider()->geometry().top());
        QVERIFY(f.view->divider()->geometry().bottom() < f.view->navigationBar()->geometry().top());

        QPushButton *restart = f.view->capturePage()->restartButton();
        // The button's position is mapped into the viewport on each call, so the result changes
        // with scrolling. The whole button must fit, not just a part of it.
        const auto inView = [&] {
            const QRect shown(restart->mapTo(area->viewport(), QPoint(0, 0)), restart->size());
            return area->viewport()->rect().contains(shown);
        };
        // Without this check the later one would prove nothing, as the button might have been in
        // view before scrolling.
        QVERIFY(!inView());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QVERIFY(inView());
        QTest::mouseClick(restart, Qt::LeftButton);
        QCOMPARE(f.relaunchStarts, 1);
        // The relaunch is started within the click, while the quit may come later through the
        // event loop and is waited for.
        QTRY_COMPARE(f.quits, 1);

        // A short page has nothing to scroll.
        f.view->move(true);
        QVERIFY(f.settle());
        QTRY_COMPARE(area->verticalScrollBar()->maximum(), 0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOnboardingFlow)
#include "tst_onboarding_flow.moc"
