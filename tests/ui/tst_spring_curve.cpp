/*
 * Checks the spring curve as plain arithmetic, with no window or animation. Each row gives a
 * response, a damping and the overshoot allowed; the test asks for the settle time, then samples
 * the progress well past it. Zero and NaN inputs have to give definite values.
 */
#include "ui/SpringCurve.h"

#include <QTest>

#include <cmath>

// The spring the HUD's pill moves on: from 0 to 1, a small overshoot when
// under-damped, none when critically damped, settled by settleTime().
class TestSpringCurve : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void springsSettle_data() {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("damping");
        QTest::addColumn<double>("maxOvershoot");
        // An under-damped spring overshoots by exp(-pi * d / sqrt(1 - d * d)): about 0.011 for
        // damping 0.82 and 0.254 for 0.4, so the limits sit just above.
        QTest::newRow("hud") << 0.32 << 0.82 << 0.015;
        QTest::newRow("bouncy") << 0.5 << 0.4 << 0.26;
        QTest::newRow("critical") << 0.3 << 1.0 << 0.0;
    }
    void springsSettle() {
        QFETCH(double, response);
        QFETCH(double, damping);
        QFETCH(double, maxOvershoot);
        QCOMPARE(SpringCurve::progress(0, response, damping), 0.0);
        // A time before the start holds at 0 and does not run the formula backwards.
        QCOMPARE(SpringCurve::progress(-1, response, damping), 0.0);
        const double settle = SpringCurve::settleTime(response, damping);
        QVERIFY(settle > 0 && settle < 5 * response);
        double peak = 0;
        // Goes on to three times the settle time, so a later swing out of the 0.001 band fails
        // too.
        for (double t = 0.001; t < settle * 3; t += 0.001) {
            const double p = SpringCurve::progress(t, response, damping);
            peak = std::max(peak, p);
            if (t >= settle) QVERIFY2(std::abs(p - 1) <= 0.001 + 1e-9, qPrintable(QString::number(t)));
        }
        QVERIFY2(peak - 1 <= maxOvershoot + 1e-9, qPrintable(QString::number(peak)));
        if (maxOvershoot > 0) QVERIFY(peak > 1);
        // Half-way there early on: a quick start, not a linear crawl.
        QVERIFY(SpringCurve::progress(response / 4, response, damping) > 0.3);
    }

    void degenerateInputs() {
        // With no response time the spring has already arrived.
        QCOMPARE(SpringCurve::progress(0.1, 0, 0.8), 1.0);
        QCOMPARE(SpringCurve::progress(std::nan(""), 0.3, 0.8), 0.0);
        QCOMPARE(SpringCurve::settleTime(0, 0.8), 0.0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestSpringCurve)
#include "tst_spring_curve.moc"
