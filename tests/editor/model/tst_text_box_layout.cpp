#include "editor/model/EditorFont.h"
#include "editor/model/TextBoxFitter.h"
#include "editor/model/TextBoxLayout.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

#include <memory>

namespace {

QString repeated(const QString &piece, qsizetype n) {
    QString s;
    while (s.size() < n) s += piece;
    s.truncate(n);
    return s;
}

// The reference: the whole text in one QTextLayout.
struct WholeLayout {
    std::unique_ptr<QTextLayout> layout;
    QSizeF size;
};
WholeLayout wholeLayout(const QString &text, const QFont &font, std::optional<double> wrap) {
    WholeLayout w;
    w.layout = std::make_unique<QTextLayout>(text, font, const_cast<QPaintDevice *>(EditorFont::referenceDevice()));
    w.size = TextBoxFitter::layoutText(*w.layout, wrap);
    return w;
}

}  // namespace

class TestTextBoxLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Long texts are laid out in windows; every line must break where one
    // layout of the whole text breaks it, with the same widths and heights.
    void windowsBreakLikeOneLayout_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("wrap");
        const QString sep(QChar::LineSeparator);
        QTest::newRow("unbroken run") << repeated(QStringLiteral("x"), 12000) << 690.0;
        QTest::newRow("words") << repeated(QStringLiteral("lorem ipsum dolor sit amet "), 12000) << 690.0;
        QTest::newRow("run inside words")
            << repeated(QStringLiteral("word "), 3000) + repeated(QStringLiteral("W"), 5000) +
                   repeated(QStringLiteral(" tail"), 2000)
            << 300.0;
        QTest::newRow("words longer than a window") << repeated(QStringLiteral("ab"), 2500) + QStringLiteral(" ") +
                                                           repeated(QStringLiteral("cd"), 2600) + QStringLiteral(" end")
                                                    << 500.0;
        QTest::newRow("hard lines") << repeated(QStringLiteral("a short line") + sep, 9000) << 690.0;
        QTest::newRow("empty lines") << repeated(sep, 5000) << 690.0;
        QTest::newRow("narrow glyphs") << repeated(QStringLiteral("il.!"), 9000) << 40.0;
        QTest::newRow("one glyph per line") << repeated(QStringLiteral("M"), 6000) << 1.0;
        QTest::newRow("punctuation and numbers")
            << repeated(QStringLiteral("(1,234.5) \u2014 \"quoted\"; x=y-z/2? "), 10000) << 420.0;
        QTest::newRow("emoji and accents")
            << repeated(QStringLiteral("e\u0301t\u00e9 \U0001F600\U0001F600 na\u00efve "), 9000) << 350.0;
    }
    void windowsBreakLikeOneLayout() {
        QFETCH(QString, text);
        QFETCH(double, wrap);
        const QFont font = EditorFont::font(std::nullopt, 30, true);
        const TextBoxLayout windows(text, font, EditorFont::referenceDevice(), wrap);
        QVERIFY(windows.windowCount() > 1);

        const WholeLayout whole = wholeLayout(text, font, wrap);
        const QList<TextBoxLayout::Line> lines = windows.lines();
        QCOMPARE(lines.size(), qsizetype(whole.layout->lineCount()));
        QCOMPARE(windows.lineCount(), lines.size());
        for (int i = 0; i < whole.layout->lineCount(); ++i) {
            const QTextLine line = whole.layout->lineAt(i);
            if (lines[i].start != line.textStart() || lines[i].length != line.textLength()) {
                QFAIL(qPrintable(QStringLiteral("line %1 is [%2, +%3), one layout has [%4, +%5)")
                                     .arg(i)
                                     .arg(lines[i].start)
                                     .arg(lines[i].length)
                                     .arg(line.textStart())
                                     .arg(line.textLength())));
            }
            QCOMPARE(lines[i].naturalWidth, line.naturalTextWidth());
            QCOMPARE(lines[i].y, line.y());
            QCOMPARE(lines[i].height, line.height());
        }
        QCOMPARE(windows.size(), whole.size);

        // Without wrapping: the widest hard line, measured in windows.
        const WholeLayout unwrapped = wholeLayout(text, font, std::nullopt);
        QCOMPARE(TextBoxLayout::naturalWidth(text, font, EditorFont::referenceDevice(), 1e9), unwrapped.size.width());
        // With a limit, anything above the limit will do once one line passes it.
        const double limited = TextBoxLayout::naturalWidth(text, font, EditorFont::referenceDevice(), 200);
        QCOMPARE(limited > 200, unwrapped.size.width() > 200);
        if (unwrapped.size.width() <= 200) QCOMPARE(limited, unwrapped.size.width());
    }

    // Fitting a box to one unbroken run used to rescan the run to its end for
    // every wrapped line: 160k characters took seconds and 5 MB minutes. Laid
    // out in windows, a million characters take well under a second here;
    // the bound below is far above that and far below the old quadratic time.
    void longUnbrokenRunFitsInLinearTime() {
        const qsizetype n = 1000000;
        Annotation a = Annotation::make(AnnotationKind::text, {20, 20}, {20, 20}, ToolStyle{});
        a.text = QString(n, QLatin1Char('x'));
        QElapsedTimer timer;
        timer.start();
        TextBoxFitter::fitTextGeometry(a, 1920);
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QCOMPARE(a.end.x() - a.start.x(), 720.0);

        // The work is a bounded number of windows of bounded size per
        // character: each window moves on by all but its last two lines.
        const QFont font = EditorFont::font(std::nullopt, 30, true);
        const TextBoxLayout layout(a.text, font, EditorFont::referenceDevice(), 720.0 - 0.62 * 30);
        QVERIFY(layout.windowCount() <= n / (TextBoxLayout::kWindowChars / 2));
        const double lineHeight = layout.size().height() / layout.lineCount();
        QCOMPARE(a.end.y() - a.start.y(), std::ceil(layout.size().height()) + std::max(0.42 * 30, 12.0));
        QVERIFY(lineHeight > 30);
    }

    // Drawing reads only the windows that meet the visible area.
    void drawsOnlyVisibleLines() {
        const QFont font = EditorFont::font(std::nullopt, 20, false);
        const TextBoxLayout layout(repeated(QStringLiteral("x"), 50000), font, EditorFont::referenceDevice(), 300.0);
        QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QElapsedTimer timer;
        timer.start();
        // Far down the text: only the windows around y = 20000 are laid out.
        layout.draw(painter, QPointF(0, -20000), QRectF(0, 0, 320, 200));
        painter.end();
        QVERIFY(timer.elapsed() < 2000);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
        }
        QVERIFY(dark > 1000);  // the area is full of glyphs
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestTextBoxLayout)
#include "tst_text_box_layout.moc"
