#include "StitchCorpus.h"
#include "SyntheticPage.h"

#include "scroll/ScrollStitcher.h"
#include "scroll/StitchPipeline.h"

#include <QTest>

class TestScrollStitch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(SyntheticPage::loadFont(), "DejaVuSans.ttf is missing"); }

    void corpusIsPixelExact_data() {
        QTest::addColumn<int>("index");
        const auto all = StitchCorpus::cases();
        for (size_t i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << int(i);
    }
    void corpusIsPixelExact() {
        QFETCH(int, index);
        const auto c = StitchCorpus::cases()[size_t(index)];
        const auto o = StitchCorpus::run(c);
        QVERIFY2(o.stitched, qPrintable(o.error));
        QCOMPARE(o.uncertainSeams, 0);
        QCOMPARE(o.meanRowError, 0.0);
        QVERIFY(o.exact);
    }
};

QTEST_MAIN(TestScrollStitch)
#include "tst_scroll_stitch.moc"
