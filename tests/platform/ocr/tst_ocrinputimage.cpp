// The image handed to the engine: a dark page is inverted so that its text
// is read once, a light page with dark bands is left as it is.
#include "platform/ocr/OcrInputImage.h"

#include <QPainter>
#include <QTest>

class TestOcrInputImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void invertsDarkPagesOnly_data() {
        QTest::addColumn<QColor>("page");
        QTest::addColumn<QColor>("band");  // a title bar over the top third
        QTest::addColumn<bool>("inverted");
        QTest::newRow("light page, dark title bar") << QColor(250, 250, 250) << QColor(31, 78, 140) << false;
        QTest::newRow("dark theme") << QColor(30, 30, 30) << QColor(51, 56, 66) << true;
        QTest::newRow("dark page, light panel") << QColor(37, 37, 38) << QColor(240, 240, 240) << true;
    }
    void invertsDarkPagesOnly() {
        QFETCH(QColor, page);
        QFETCH(QColor, band);
        QFETCH(bool, inverted);
        QImage image(300, 300, QImage::Format_ARGB32);
        image.fill(page);
        QPainter(&image).fillRect(0, 0, 300, 100, band);
        const QImage grey = OcrInputImage::prepare(image, OcrEngine::InputForm::grey);
        QCOMPARE(grey.format(), QImage::Format_Grayscale8);
        const int level = qGray(page.rgb());
        QVERIFY(qAbs(grey.pixelColor(150, 200).value() - (inverted ? 255 - level : level)) <= 2);
        // The colour form is inverted alike.
        const QImage colour = OcrInputImage::prepare(image, OcrEngine::InputForm::colour);
        QCOMPARE(colour.pixelColor(150, 200),
                 inverted ? QColor(255 - page.red(), 255 - page.green(), 255 - page.blue()) : page);
        // The caller's own copy (the editor's picture) is left as it was.
        QCOMPARE(image.pixelColor(150, 200), page);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOcrInputImage)
#include "tst_ocrinputimage.moc"
