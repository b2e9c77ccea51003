// The image handed to the engine: a dark page is inverted so that its text
// is read once, a light page with dark bands is left as it is.
#include "platform/ocr/OcrInputImage.h"

#include <QPainter>
#include <QTest>

class TestOcrInputImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A HiDPI page is scaled down in its own format to the size asked, and
    // shows what Qt's smooth scaling shows (gradients and a sharp square).
    void scalesDownInItsOwnFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("grey, two thirds") << int(QImage::Format_Grayscale8) << QSize(200, 133);
        QTest::newRow("grey, a quarter (halved twice)") << int(QImage::Format_Grayscale8) << QSize(75, 50);
        QTest::newRow("grey, four ninths (halved, then interpolated)")
            << int(QImage::Format_Grayscale8) << QSize(133, 89);
        QTest::newRow("colour, two thirds") << int(QImage::Format_RGB888) << QSize(200, 133);
        QTest::newRow("colour, a half") << int(QImage::Format_RGB888) << QSize(150, 100);
    }
    void scalesDownInItsOwnFormat() {
        QFETCH(int, format);
        QFETCH(QSize, size);
        QImage source(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) source.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, 128));
        QPainter(&source).fillRect(90, 60, 120, 80, Qt::black);
        const QImage image = source.convertToFormat(QImage::Format(format));
        const QImage scaled = OcrInputImage::scaledDown(image, size);
        QCOMPARE(scaled.size(), size);
        QCOMPARE(int(scaled.format()), format);
        const QImage expected =
            image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        const QImage got = scaled.convertToFormat(QImage::Format_RGB32);
        double difference = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            }
        }
        difference /= 3.0 * size.width() * size.height();
        QVERIFY2(difference < 3, qPrintable(QString::number(difference)));
    }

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
