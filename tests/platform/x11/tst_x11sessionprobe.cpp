/*
 * Asks the session probes about the session's own display, then about a display number where no
 * server is expected, and checks that access is granted for the first and refused for the second.
 */
#include "platform/x11/X11SessionProbe.h"

#include <QTest>

// Runs on the test session's Xvfb, which has XTEST.
class TestX11SessionProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sessionDisplayIsReadableAndHasXTest() {
        const auto screen = X11SessionProbe::rootWindowReadable();
        QVERIFY2(screen.granted, qPrintable(screen.cause));
        QVERIFY(screen.cause.isEmpty());
        const auto input = X11SessionProbe::xtestPresent();
        QVERIFY2(input.granted, qPrintable(input.cause));
    }

    void missingDisplayGrantsNothing() {
        const auto screen = X11SessionProbe::rootWindowReadable(":4242");
        QVERIFY(!screen.granted);
        // The cause has to name the missing display, since `granted` alone doesn't say why.
        QVERIFY(screen.cause.contains("no X11 display"));
        QVERIFY(!X11SessionProbe::xtestPresent(":4242").granted);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestX11SessionProbe)
#include "tst_x11sessionprobe.moc"
