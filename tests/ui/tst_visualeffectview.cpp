/*
 * Checks the translucent panels at three levels: the fill colour chosen for a material, the pixels
 * a real widget paints with it, and the detection of a compositor. The fill and widget tests are
 * told whether compositing is on, so they don't depend on the desktop. The detection test plays
 * the compositor itself, on an X connection of its own: it takes the selection, then drops it by
 * disconnecting.
 */
#include "platform/x11/X11Compositor.h"
#include "testing/X11TestSession.h"
#include "ui/VisualEffectView.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

// Lets these types travel through `QTest::addColumn` and `QFETCH`, which store values in a
// QVariant.
Q_DECLARE_METATYPE(VisualEffectMaterial)
Q_DECLARE_METATYPE(VisualEffectBlending)
Q_DECLARE_METATYPE(Brand::Appearance)

class TestVisualEffectView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the first test.
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void fills_data() {
        QTest::addColumn<VisualEffectMaterial>("material");
        QTest::addColumn<VisualEffectBlending>("blending");
        QTest::addColumn<Brand::Appearance>("appearance");
        QTest::addColumn<bool>("compositing");
        QTest::addColumn<bool>("seeThrough");
        QTest::addColumn<bool>("dark");
        using M = VisualEffectMaterial;
        using B = VisualEffectBlending;
        using A = Brand::Appearance;
        QTest::newRow("panel, compositor") << M::sidebar << B::behindWindow << A::light << true << true << false;
        // Same as the row above but for the compositor: without one nothing can show through from
        // behind the window, so the fill has to be opaque.
        QTest::newRow("panel, no compositor") << M::sidebar << B::behindWindow << A::light << false << false << false;
        QTest::newRow("panel, dark theme") << M::sidebar << B::behindWindow << A::dark << true << true << true;
        // Blending within the window needs no compositor, since the application paints what lies
        // below; hence see-through with compositing off.
        QTest::newRow("bar within window") << M::hudWindow << B::withinWindow << A::light << false << true << true;
        // The HUD material stays dark whatever the appearance, so light goes in and dark is
        // expected.
        QTest::newRow("HUD dark in light theme") << M::hudWindow << B::behindWindow << A::light << true << true << true;
        QTest::newRow("vault window") << M::windowBackground << B::behindWindow << A::dark << false << false << true;
    }
    void fills() {
        QFETCH(VisualEffectMaterial, material);
        QFETCH(VisualEffectBlending, blending);
        QFETCH(Brand::Appearance, appearance);
        QFETCH(bool, compositing);
        QFETCH(bool, seeThrough);
        QFETCH(bool, dark);
        const QColor fill = VisualEffectStyle::fill(material, blending, appearance, compositing);
        QCOMPARE(fill.alpha() < 255, seeThrough);
        if (seeThrough) QVERIFY(fill.alphaF() >= 0.75);  // a tint, never a hole
        QCOMPARE(fill.lightness() < 128, dark);
    }

    // A change of material or blending repaints the same widget in place.
    void reconfiguresInPlace() {
        QWidget window;
        window.resize(240, 120);
        window.setStyleSheet("background: #d03030");
        // Created before the view, so it lies below it among the siblings and supplies the red
        // that shows through.
        auto *back = new QWidget(&window);
        back->setGeometry(0, 0, 240, 120);
        back->setAutoFillBackground(true);
        auto *view = new VisualEffectView(VisualEffectMaterial::sidebar, VisualEffectBlending::withinWindow, &window);
        view->setGeometry(0, 0, 240, 120);
        // Set by hand, so the result is the same on a desktop with a compositor and on one
        // without.
        view->setCompositing(false);
        window.show();
        const QImage within = window.grab().toImage();
        // Within the window the red below shows through the tint.
        const QColor mixed = within.pixelColor(120, 60);
        // #d03030 has 160 more red than blue. Under a neutral tint of alpha 0.9 a tenth of that,
        // 16, is left, which clears the margin of 10; an opaque neutral fill would leave 0.
        QVERIFY2(mixed.red() > mixed.blue() + 10, qPrintable(mixed.name()));

        VisualEffectView *before = view;
        view->setBlending(VisualEffectBlending::behindWindow);
        view->setMaterial(VisualEffectMaterial::hudWindow);
        // The setters must keep the same widget object, not put a new one in its place.
        QCOMPARE(window.findChild<VisualEffectView *>(), before);
        const QImage behind = window.grab().toImage();
        // No compositor: behind-window blending paints the opaque HUD colour.
        QCOMPARE(behind.pixelColor(120, 60).rgb(), view->currentFill().rgb());
        // Checked apart from the pixel, because `rgb()` leaves the alpha out.
        QCOMPARE(view->currentFill().alpha(), 255);
        // Saving an image does not create its folder. The pictures are for looking at; no check
        // reads them.
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        within.save(QUIBRA_SCREENS_DIR "/visual-effect-within.png");
        behind.save(QUIBRA_SCREENS_DIR "/visual-effect-hud-opaque.png");
    }

    // The check asks the display: nobody owns the compositor selection on the
    // test display until a client takes it.
    void compositorDetected() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X11 display");
        // Holds only on a display without a compositor, so on a composited desktop the test fails
        // here.
        QVERIFY(!X11Compositor::isCompositing());
        QVERIFY(!X11Compositor::applicationIsCompositing());

        int screen = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screen);
        QVERIFY(!xcb_connection_has_error(connection));
        // The selection is named per screen: on screen 0 it is `_NET_WM_CM_S0`.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        // The 0 for `only_if_exists` has the server create the atom if no client has named it yet.
        auto *atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        QVERIFY(atom);
        const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t owner = xcb_generate_id(connection);
        // A selection needs a window as its owner. This one is input-only and is never mapped, so
        // nothing appears on the screen.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, root->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // round trip
        std::free(atom);

        QVERIFY(X11Compositor::isCompositing());
        // For the application's own display too (xcb), once the notice of the
        // new owner has come in, though it looked before the selection's name
        // existed.
        QTRY_VERIFY(X11Compositor::applicationIsCompositing());
        xcb_disconnect(connection);  // the owner goes, and with it the selection
        // The server handles the disconnect in its own time, so this check has to retry, unlike
        // the one after the round trip.
        QTRY_VERIFY(!X11Compositor::isCompositing());
        QTRY_VERIFY(!X11Compositor::applicationIsCompositing());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVisualEffectView)
#include "tst_visualeffectview.moc"
