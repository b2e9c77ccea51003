// TextRecognizer on real Tesseract: rendered text in, lines with normalized
// boxes (origin bottom left) out, light and dark, the minimum text height of
// tall images, a title and description from a rendered page, and the text of
// a recording's frame.
#include "capture/vault/TextRecognizer.h"
#include "capture/vault/VideoTextFrames.h"
#include "testing/FfmpegFixtures.h"
#include "testing/LogCapture.h"
#include "testing/TextImages.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The rendered box of a line in the recognizer's normalized frame.
NormalizedBox normalizedBox(const QRect &r, QSize image) {
    // Pixel rows count down from the top, so the bottom edge has to be turned round: row 40 and
    // height 30 in an image 400 high give (400 - 40 - 30) / 400 = 0.825. The casts keep the
    // divisions from being done in integers.
    return {double(r.x()) / image.width(), double(image.height() - r.y() - r.height()) / image.height(),
            double(r.width()) / image.width(), double(r.height()) / image.height()};
}

}  // namespace

// The slots share no members; each one renders its own input, so they can be run alone or in
// another order.
class TestTextRecognizer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both rows have to meet the same expectations, so light text on dark paper must be read as
    // well as the usual black on white.
    void linesInTheNormalizedFrame_data() {
        QTest::addColumn<QColor>("paper");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(28, 28, 30) << QColor(235, 235, 240);
    }
    void linesInTheNormalizedFrame() {
        QFETCH(QColor, paper);
        QFETCH(QColor, ink);
        const QSize size(800, 400);
        std::vector<QRect> boxes;
        // The renderer also hands back the box of each line it drew, in the order given. Those
        // boxes are the reference for the positions that recognition reports.
        const QImage image = TextImages::render(size,
                                                {{QStringLiteral("Release checklist"), 30, {60, 40}},
                                                 {QStringLiteral("Tag the build and upload the notes"), 16, {60, 300}}},
                                                paper, ink, &boxes);
        const std::vector<RecognizedLine> lines = TextRecognizer::recognize(image);
        // The count is checked first because a failed QCOMPARE leaves the function, and the lines
        // below index entries 0 and 1.
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].text, QStringLiteral("Release checklist"));
        QCOMPARE(lines[1].text, QStringLiteral("Tag the build and upload the notes"));
        for (size_t i = 0; i < 2; ++i) {
            const NormalizedBox expected = normalizedBox(boxes[i], size);
            const NormalizedBox &got = lines[i].box;
            // The glyphs' box lies inside the font's line box.
            QVERIFY(got.x >= expected.x - 0.005 && got.x < expected.x + 0.02);
            // The tolerance of 0.005 is 2 pixels at a height of 400. A box that was not flipped
            // would fail here, as neither line sits in the middle of the image.
            QVERIFY(got.minY() >= expected.minY() - 0.005 && got.maxY() <= expected.maxY() + 0.005);
            // The checks above only set outer bounds, which a thin sliver would also meet, so the
            // box must fill more than half of the line's height as well.
            QVERIFY(got.height > expected.height * 0.5);
        }
        // With the origin at the bottom, higher up means a larger y: the lower edge of the first
        // line lies above the upper edge of the second.
        QVERIFY(lines[0].box.minY() > lines[1].box.maxY());  // the first line is higher up
        QCOMPARE(TextRecognizer::fullText(lines),
                 QStringLiteral("Release checklist\nTag the build and upload the notes"));
    }

    // Text under 12 pixels is left out of images taller than 4000 pixels.
    void tallImagesSkipFinePrint() {
        // The same two lines are drawn on both images, so the image height is the only thing that
        // differs between the two results.
        const std::vector<TextImages::Line> content = {{QStringLiteral("Readable heading text"), 28, {40, 100}},
                                                       {QStringLiteral("tiny footnote text here"), 9, {40, 200}}};
        const QImage tall = TextImages::render({700, 4001}, content);
        QStringList texts;
        for (const RecognizedLine &l : TextRecognizer::recognize(tall)) texts << l.text;
        QCOMPARE(texts, QStringList({"Readable heading text"}));
        // At exactly 4000 pixels the limit does not apply yet. That both lines are found here also
        // shows that the small one is readable, so its absence above is the filter's work.
        const QImage shorter = TextImages::render({700, 4000}, content);
        QCOMPARE(TextRecognizer::recognize(shorter).size(), size_t(2));
    }

    void pageGivesTitleAndDescription() {
        // "Edit" stands at the top as a menu word and must not become the title. The two body
        // lines are 22 pixels apart at the same size and left edge, so they join into one block.
        const QImage image = TextImages::render(
            {1000, 600}, {{QStringLiteral("Edit"), 14, {20, 8}},
                          {QStringLiteral("Quarterly budget review"), 34, {80, 80}},
                          {QStringLiteral("Spending on travel fell by a third while hiring"), 16, {80, 170}},
                          {QStringLiteral("stayed flat across every team this quarter"), 16, {80, 192}}});
        const std::vector<RecognizedLine> lines = TextRecognizer::recognize(image);
        // The title has to be worked out first, since the description is only given for lines that
        // have one.
        const std::optional<QString> title = TextRecognizer::suggestedTitle(lines);
        QCOMPARE(title, std::optional<QString>("Quarterly budget review"));
        QCOMPARE(TextRecognizer::suggestedDescription(lines, title),
                 std::optional<QString>("Spending on travel fell by a third while hiring stayed flat across every "
                                        "team this quarter"));
    }

    // Recordings made with ffmpeg from a rendered slide: a long one is read
    // 1.5 s in; a 1.2 s clip whose text leaves before its end is read half
    // way, not past its end.
    void recordingsAreReadFromOneFrame() {
        // QSKIP leaves the function, so nothing below runs without the tool.
        if (!FfmpegFixtures::available()) QSKIP("ffmpeg is not installed");
        // The folder and the clips in it are deleted when this object goes out of scope, so it has
        // to outlive every read below.
        QTemporaryDir dir;
        const QString slide = dir.filePath("slide.png");
        TextImages::render({640, 360}, {{QStringLiteral("Sprint demo agenda"), 30, {40, 60}}}).save(slide);
        const QString rate = QStringLiteral("25");
        const QString longClip = dir.filePath("long.mp4");
        // Options in front of -i apply to the input: the still picture is repeated at 25 frames a
        // second for 3 seconds, so a frame exists at 1.5 s.
        QVERIFY(FfmpegFixtures::ffmpeg({"-loop", "1", "-framerate", rate, "-t", "3", "-i", slide, "-c:v", "libx264",
                                        "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                                       longClip));
        const QString shortClip = dir.filePath("short.mp4");
        // One second of the slide is followed by 0.2 s of plain white, 1.2 s in all. Half way is
        // 0.6 s, still on the slide, while the last frames hold no text. The white source has the
        // slide's size and rate because concat needs matching inputs, and -g 5 puts a key frame at
        // least every 0.2 s.
        QVERIFY(FfmpegFixtures::ffmpeg({"-loop",
                                        "1",
                                        "-framerate",
                                        rate,
                                        "-t",
                                        "1",
                                        "-i",
                                        slide,
                                        "-f",
                                        "lavfi",
                                        "-t",
                                        "0.2",
                                        "-i",
                                        "color=c=white:s=640x360:r=25",
                                        "-filter_complex",
                                        "[0:v][1:v]concat=n=2:v=1,format=yuv420p[v]",
                                        "-map",
                                        "[v]",
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        "ultrafast",
                                        "-g",
                                        "5"},
                                       shortClip));

        // One object serves both clips and the picture after them, so a read must not depend on
        // the file before it.
        VideoTextFrames frames;
        for (const QString &clip : {longClip, shortClip}) {
            QStringList texts;
            for (const RecognizedLine &l : TextRecognizer::recognizeFirstClearFrame(clip, frames)) texts << l.text;
            QCOMPARE(texts, QStringList({"Sprint demo agenda"}));
        }

        // Created only now, so that it holds the messages of the failing read alone. The whole
        // list is compared below, and one extra message would fail the test.
        LogCapture log;
        QVERIFY(TextRecognizer::recognizeFirstClearFrame(slide, frames).empty());  // a picture, not a video
        QCOMPARE(log.take(), QStringList({"could not extract a video frame"}));
    }

    void nothingToReadGivesNothing() {
        // A new QImage has undefined pixels until it is filled, so the fill is what makes it
        // blank.
        QImage blank(300, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // The empty result is passed on to the later steps, which have to accept it: no text and
        // no title, and no error on the way.
        const std::vector<RecognizedLine> lines = TextRecognizer::recognize(blank);
        QVERIFY(lines.empty());
        QCOMPARE(TextRecognizer::fullText(lines), QString());
        QCOMPARE(TextRecognizer::suggestedTitle(lines), std::optional<QString>());
        // A null image has no pixels at all, unlike the white one, and gives an empty list too.
        QCOMPARE(TextRecognizer::recognize(QImage()).size(), size_t(0));
    }
};

#include "testing/TestMain.h"
// Drawing text with fonts needs a QGuiApplication in Qt, so the guiless variant of the macro would
// not do here.
QUIBRA_TEST_MAIN(TestTextRecognizer)
#include "tst_text_recognizer.moc"
