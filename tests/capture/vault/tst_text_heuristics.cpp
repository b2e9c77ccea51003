// The layout heuristics that name a capture, from hand-built recognized
// lines: chrome, grouping, scores, shortening, cleaning, titles and
// descriptions, reading order, and the conversion of engine boxes.
#include "capture/vault/CaptureHistoryNaming.h"
#include "capture/vault/TextRecognizer.h"
#include "core/OwnNoticeTexts.h"
#include "capture/vault/TitleHeuristics.h"
#include "platform/ocr/OcrEngine.h"
#include "testing/LogCapture.h"

#include <QTest>

using namespace TitleHeuristics;
using Lines = std::vector<RecognizedLine>;

namespace {

// A line whose box has its top edge at `top` (1 is the top of the image).
RecognizedLine line(const QString &text, double x, double top, double height, float confidence = 0.9f) {
    // Boxes have their origin at the bottom left, so the y stored is the bottom edge: top 0.9 and
    // height 0.04 give y 0.86. The width is the same 0.5 for every line built here, so a case
    // varies just the left edge, the top, the height and the confidence.
    return {text, {x, top - height, 0.5, height}, confidence};
}

// Gives "word0 word1 ..." so that a row can fix its word count exactly. The words are lower case
// and distinct, so the penalty for capitals stays out of the word count cases.
QString words(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("word%1").arg(i);
    return out.join(' ');
}

}  // namespace

// Lets QTest keep a vector of recognized lines in a data column and QFETCH read it back. The macro
// has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Lines)
#include "testing/OptionalStringMetaType.h"

class TestTextHeuristics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A menu word counts only when it is the whole text, after trimming and without regard to
    // case, which is why "Profile" and "File menu" pass as content. The other rule is the share of
    // letters: one in four ("a123") is chrome, two in four ("ab12") is not.
    void chrome_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chrome");
        QTest::newRow("menu word") << "File" << true;
        QTest::newRow("menu word, any case, spaces") << " \tUNTITLED " << true;
        QTest::newRow("web address") << "www.example.com/path" << true;
        QTest::newRow("secure address") << "HTTPS://example.com" << true;
        QTest::newRow("punctuation only") << "— • — | ..." << true;
        QTest::newRow("row of prices") << "$19.99 $24.50 $3.10" << true;
        QTest::newRow("letters a quarter") << "a123" << true;
        QTest::newRow("letters exactly half") << "ab12" << false;
        QTest::newRow("word containing a menu word") << "Profile" << false;
        QTest::newRow("two words") << "File menu" << false;
        QTest::newRow("combining accents count as letters") << QString::fromUtf8("Re\u0301sume\u0301 12") << false;
    }
    void chrome() {
        QFETCH(QString, text);
        QFETCH(bool, chrome);
        QCOMPARE(isChrome(text), chrome);
    }

    // The lines are handed over out of order, "second row" before "First row", so the result also
    // shows that grouping sorts from the top down before it joins.
    void grouping() {
        // Two same-size lines, aligned and close, form one block; a third
        // indented by 0.03 starts another; a smaller line further down
        // another; an overlapping line is never joined.
        const Lines lines = {
            line("second row", 0.105, 0.86, 0.04),
            line("First row", 0.1, 0.9, 0.04),
            line("indented", 0.13, 0.82, 0.04),
            line("small print", 0.1, 0.5, 0.02),
            line("close but smaller", 0.1, 0.478, 0.014),  // height ratio 0.7
            line("overlapping", 0.1, 0.3, 0.04),
            line("too much overlap", 0.1, 0.266, 0.04),  // overlaps by 0.006
            line("far below", 0.1, 0.1, 0.04),
            line("gap of 0.9 line", 0.1, 0.024, 0.04),  // gap 0.036 = 0.9 x 0.04
        };
        // Nine lines become eight blocks, as only the first pair joins. "First row" ends at 0.9 -
        // 0.04 = 0.86, exactly where "second row" begins, and their left edges differ by just
        // 0.005. The other neighbours each break one rule: indent, height ratio, overlap or gap.
        const std::vector<Block> blocks = group(lines);
        QStringList texts;
        for (const Block &b : blocks) texts << b.text;
        // The text of a joined block is its lines from top to bottom with one space between them.
        QCOMPARE(texts, QStringList({"First row second row", "indented", "small print", "close but smaller",
                                     "overlapping", "too much overlap", "far below", "gap of 0.9 line"}));
        // The top is that of the highest line, 0.9, not of the line that came first in the input,
        // 0.86. It is rebuilt from bottom edge plus height, and QCOMPARE on doubles is fuzzy, so
        // rounding does no harm.
        QCOMPARE(blocks[0].top, 0.9);
        // The height of a block is that of a line, not of the stack: two rows of 0.04 still give
        // 0.04, not 0.08. Scoring relies on this, since otherwise a long paragraph would look like
        // large type.
        QCOMPARE(blocks[0].height, 0.04);
    }

    // The second line is the taller one here, so taking the height of the first line would give
    // 0.040 and fail.
    void blockTakesTheTallestLine() {
        // The heading ends at 0.86 and the next line starts at 0.858, a gap of 0.002. The heights
        // differ by a ratio of about 0.89, which still joins, while the 0.7 in the grouping test
        // does not.
        const std::vector<Block> blocks =
            group({line("Heading line", 0.1, 0.9, 0.040), line("continues here", 0.1, 0.858, 0.045)});
        QCOMPARE(blocks.size(), size_t(1));
        QCOMPARE(blocks[0].height, 0.045);
    }

    // Each word earns 0.35 from two words on, up to eight words: 2 x 0.35 = 0.7 and 8 x 0.35 =
    // 2.8. The penalties for capitals (2.2) and for prompts (2.0) are then subtracted, so the rows
    // spell out the sums instead of the totals.
    void scores_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("bonus");  // beyond position and size
        // A single word gets no word bonus but a flat -1.5, so a lone label needs size or position
        // to win.
        QTest::newRow("one word") << "Invoices" << -1.5;
        QTest::newRow("two words") << "Quarterly review" << 0.7;
        QTest::newRow("eight words") << words(8) << 2.8;
        // Fourteen words earn the same as eight, where 14 x 0.35 would be 4.9. This is the last
        // count that still earns a bonus.
        QTest::newRow("fourteen words") << words(14) << 2.8;
        // One word more and the bonus is gone: the text is treated as body copy at a flat -1.0,
        // the same value as for text without words.
        QTest::newRow("fifteen words") << words(15) << -1.0;
        QTest::newRow("no words") << "   " << -1.0;
        QTest::newRow("all capitals") << "QUARTERLY REVIEW" << 0.7 - 2.2;
        QTest::newRow("capitals and digits, three letters") << "ABC 123" << 0.7 - 2.2;
        // The penalty for capitals needs at least three letters. "OK 123" has two and keeps its
        // full 0.7, while "ABC 123" above has three and loses 2.2.
        QTest::newRow("two capitals are not shouting") << "OK 123" << 0.7;
        QTest::newRow("prompt") << "Would you like cookies?" << 1.4 - 2.0;
        // Both penalties apply at once: 1.05 - 2.2 - 2.0 = -3.15.
        QTest::newRow("prompt in capitals") << "DO YOU AGREE?" << 1.05 - 2.2 - 2.0;
        // A prompt needs both an opening such as "Would you" or "Do you" and a question mark. This
        // row and the next have one of the two each and lose nothing.
        QTest::newRow("question without an opener") << "Why is the sky blue?" << 1.75;
        QTest::newRow("opener without a question mark") << "Do you agree" << 1.05;
    }
    // The second check compares a difference with 0.0, where a fuzzy comparison leaves no
    // tolerance. It holds because both heights are capped to the same value before they are
    // weighted, so the two scores are identical.
    void scores() {
        QFETCH(QString, text);
        QFETCH(double, bonus);
        // Position weighs 1.5 and line height 100, so this block starts from 1.2 + 3.0 = 4.2. A
        // row adds its bonus to that: "Quarterly review" scores 4.9, "Invoices" 2.7.
        const double base = 1.5 * 0.8 + 100 * 0.03;
        QCOMPARE(score({text, 0.03, 0.8}), base + bonus);
        // Size counts up to 5.5% of the image height.
        QCOMPARE(score({text, 0.2, 0.8}) - score({text, 0.055, 0.8}), 0.0);
    }

    // The result is a pointer into the vector that was passed, so it is good only as long as that
    // vector lives and is not changed.
    void bestIsTheFirstOfTheHighest() {
        // The last two blocks are equal in every field and score 0.75 + 3.0 + 0.7 = 4.45 each, so
        // nothing but their order can decide. "Low" ends at 0.15 + 1.0 - 1.5 = -0.35.
        const std::vector<Block> blocks = {{"Low", 0.01, 0.1}, {"Same score", 0.03, 0.5}, {"Same score", 0.03, 0.5}};
        // Comparing addresses rather than texts is what tells the two equal blocks apart: a tie
        // goes to the earlier one.
        QCOMPARE(best(blocks), &blocks[1]);
        // No blocks give a null pointer, which a caller has to check before it reads the block.
        QCOMPARE(best({}), nullptr);
    }

    // The limit is 48 characters throughout. Text beyond it is cut at the last space that fits,
    // unless that space comes so early that too much would be lost; then it is cut hard at 48.
    void shortening_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString at30 = QString(30, 'a') + ' ' + QString(29, 'b');  // 60 characters, space at 30
        QTest::newRow("cut at the last space") << at30 << QString(30, 'a');
        const QString at10 = QString(10, 'a') + ' ' + QString(49, 'b');
        // Cutting at the space would leave just 10 characters, so the word is split instead: 10 +
        // 1 + 37 = 48.
        QTest::newRow("space too early: 48 characters") << at10 << QString(10, 'a') + ' ' + QString(37, 'b');
        QTest::newRow("short stays") << "  Weekly report \n"
                                     << "Weekly report";
        // The last space that fits is at index 29, after the dash. The cut leaves 26 letters
        // followed by ", -", and those marks are then trimmed from the end.
        QTest::newRow("cut edge trimmed") << QString(26, 'a') + ", -" + ' ' + QString(40, 'b') << QString(26, 'a');
        // 48 user-perceived characters are not cut, however many code units.
        const QString accented = QString::fromUtf8("e\u0301").repeated(48);
        // Each character is an e and a combining accent, so the text has 96 code units. Counting
        // units would cut it in half.
        QTest::newRow("graphemes") << accented << accented;
    }
    void shortening() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(shorten(text, 48), expected);
    }

    // Stop words leave from the end, one at a time, until another kind of word is last or only two
    // words remain. Separators go from both ends but stay between words.
    void cleaning_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // "the" goes first, which makes "of" the last word, and then that goes too. A single pass
        // over the last word would leave "Design review of".
        QTest::newRow("stop words dropped, last first") << "Design review of the"
                                                        << "Design review";
        // Dropping "the" leaves two words, and there it stops although "of" is a stop word as
        // well.
        QTest::newRow("three words keep two") << "Review of the"
                                              << "Review of";
        QTest::newRow("stop word with punctuation") << "Project notes and,"
                                                    << "Project notes";
        QTest::newRow("white space collapsed") << "Quarterly \t\n  review"
                                               << "Quarterly review";
        QTest::newRow("separators at the ends")
            << QString::fromUtf8(" \u2022 Inbox \u2014 Mail | ") << QString::fromUtf8("Inbox \u2014 Mail");
        QTest::newRow("final comma") << "Invoices, receipts,"
                                     << "Invoices, receipts";
        // The result can be empty, so whoever uses a cleaned text has to expect that.
        QTest::newRow("only separators") << " - : | "
                                         << "";
    }
    void cleaning() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(clean(text), expected);
    }

    // The flag in the last column tells two kinds of missing title apart: a best block that was
    // found and then rejected is logged, while having no worthy block at all stays silent.
    void titles_data() {
        QTest::addColumn<Lines>("lines");
        // QTest wants each value in a row to have exactly its column's type. That is why titles
        // are written out as std::optional<QString> and not as a bare string or std::nullopt.
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<bool>("fragmentLogged");
        const RecognizedLine heading = line("Quarterly planning review", 0.2, 0.85, 0.05);
        const RecognizedLine body = line("The numbers for the third quarter are in", 0.2, 0.7, 0.02);
        QTest::newRow("no lines") << Lines{} << std::optional<QString>() << false;
        // The body comes first in the input but scores 1.05 + 2.0 + 2.8 = 5.85, against 1.275 +
        // 5.0 + 1.05 = 7.325 for the heading.
        QTest::newRow("heading wins over body")
            << Lines{body, heading} << std::optional<QString>("Quarterly planning review") << false;
        QTest::newRow("menu bar and address are chrome")
            << Lines{line("File", 0.0, 1.0, 0.06), line("https://intranet.example/plans", 0.2, 0.97, 0.06), heading}
            << std::optional<QString>("Quarterly planning review") << false;
        // The confidence of 0.4 is what keeps this line out. On its looks it would win, with 1.485
        // + 5.5 + 1.05 = 8.035 against the heading's 7.325.
        QTest::newRow("unsure lines are ignored") << Lines{line("Garbled t3xt h3re", 0.2, 0.99, 0.06, 0.4f), heading}
                                                  << std::optional<QString>("Quarterly planning review") << false;
        QTest::newRow("lower-case start is a fragment")
            << Lines{line("and then the meeting ended", 0.2, 0.9, 0.05)} << std::optional<QString>() << true;
        QTest::newRow("punctuation start is a fragment")
            << Lines{line("(draft) Quarterly plan", 0.2, 0.9, 0.05)} << std::optional<QString>() << true;
        // Cleaning takes the dash away and leaves "Ab". The length is judged after that step, not
        // on the text as read.
        QTest::newRow("too short after cleaning")
            << Lines{line("Ab -", 0.2, 0.9, 0.05)} << std::optional<QString>() << true;
        // The score is 0.3 + 0.4 - 1.5 = -0.8. A block has to score above zero before it is a
        // candidate, so there is nothing to reject and no message.
        QTest::newRow("no positive score, nothing logged")
            << Lines{line("Word", 0.2, 0.2, 0.004)} << std::optional<QString>() << false;
        // Shortening has to run before cleaning. The cut at 48 falls inside the second "the" and
        // goes back to "... meeting of"; cleaning then drops the "of". The other way round the
        // title would end in that stop word.
        QTest::newRow("long heading shortened and cleaned")
            << Lines{line("Minutes of the weekly design review meeting of the product team", 0.2, 0.9, 0.05)}
            << std::optional<QString>("Minutes of the weekly design review meeting") << false;
    }
    void titles() {
        QFETCH(Lines, lines);
        QFETCH(std::optional<QString>, title);
        QFETCH(bool, fragmentLogged);
        // The capture has to exist before the call, as it collects what is logged from then on.
        LogCapture log;
        QCOMPARE(TextRecognizer::suggestedTitle(lines), title);
        QCOMPARE(log.take().contains("no title — best candidate rejected as a fragment"), fragmentLogged);
    }

    // What recognition makes of window edges, icons and shadows, beside a
    // clean heading: the marks at the ends go, a title that still shows
    // them is no title (the capture keeps its source window's title).
    void titlesWithoutRecognitionNoise_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<bool>("noiseLogged");
        const std::optional<QString> none;
        // Two steps work together here: the marks at the end are stripped first, which uncovers
        // "in the", and those two stop words are then dropped. The "and" inside stays, as only
        // words at the end are looked at.
        QTest::newRow("bracket, symbol and quotes at the end")
            << QString::fromUtf8("Users and Groups in the] @ \u201C\"\"\"")
            << std::optional<QString>("Users and Groups") << false;
        QTest::newRow("marks at the start") << QString::fromUtf8("\u00BB | Harbor Ledger Overview")
                                            << std::optional<QString>("Harbor Ledger Overview") << false;
        QTest::newRow("bracket left open inside") << "Budget (2024 Q3 Review" << none << true;
        QTest::newRow("run of symbols inside") << "Display ~~~ Settings" << none << true;
        // A curly quote directly followed by a straight one counts as a run although the two
        // characters differ. The single quotes around "Now" further down do not.
        QTest::newRow("run of quotes inside") << QString::fromUtf8("Budget \u201D\" Draft Report") << none << true;
        QTest::newRow("lone symbol between words")
            << QString::fromUtf8("Quarterly \u00A9 review notes") << none << true;
        QTest::newRow("paired brackets kept")
            << "Budget (2024 Q3) Review" << std::optional<QString>("Budget (2024 Q3) Review") << false;
        QTest::newRow("quotes and apostrophes kept")
            << QString::fromUtf8("Don't Stop \u201CNow\u201D Tour")
            << std::optional<QString>(QString::fromUtf8("Don't Stop \u201CNow\u201D Tour")) << false;
        QTest::newRow("separators kept") << "Q & A | Harbor Team" << std::optional<QString>("Q & A | Harbor Team")
                                         << false;
        // Repeated plus signs and dots are runs too, so a stricter rule for runs has to keep
        // letting these through.
        QTest::newRow("ellipsis and C++ kept")
            << "What's new in C++ 23..." << std::optional<QString>("What's new in C++ 23...") << false;
    }
    void titlesWithoutRecognitionNoise() {
        QFETCH(QString, heading);
        QFETCH(std::optional<QString>, title);
        QFETCH(bool, noiseLogged);
        LogCapture log;
        // The heading is the only line, large and near the top, so it is the best candidate in
        // every row and a missing title comes from the noise check.
        QCOMPARE(TextRecognizer::suggestedTitle({line(heading, 0.2, 0.9, 0.05)}), title);
        QCOMPARE(log.take().contains("no title — best candidate rejected as recognition noise"), noiseLogged);
    }

    void descriptions() {
        const QString heading = "Quarterly planning review for the team";
        const QString first = "The numbers for the third quarter are in and they look good";
        const QString second = "Hiring stays flat while the new office opens in spring";
        // Just two lines qualify as body. The first line lies above the heading, one has only
        // three words, and one is nearly as large as the heading. The last line counts although it
        // starts in another column.
        const Lines lines = {
            line("Above the heading with many words here", 0.2, 0.95, 0.02),
            line(heading, 0.2, 0.85, 0.06),
            line(first, 0.2, 0.7, 0.02),
            line("Too few words", 0.2, 0.6, 0.02),
            line("Big text is not body", 0.2, 0.5, 0.055),  // 0.92 of the heading's size
            line(second, 0.6, 0.4, 0.02),
        };
        const std::optional<QString> title = TextRecognizer::suggestedTitle(lines);
        QCOMPARE(title, std::optional<QString>(heading));
        QCOMPARE(TextRecognizer::suggestedDescription(lines, title), std::optional<QString>(first + ' ' + second));
        // Without a title there is no description, even though the lines hold enough body text.
        QCOMPARE(TextRecognizer::suggestedDescription(lines, std::nullopt), std::optional<QString>());

        // A body block equal to the title is not repeated; 20 characters or
        // fewer in all is no description.
        const Lines repeat = {line(heading, 0.2, 0.85, 0.06), line(heading, 0.5, 0.6, 0.02),
                              line("Short but five words", 0.2, 0.5, 0.02)};
        // What remains beside the repeated heading is exactly 20 characters long. Had the repeat
        // been kept, its 38 characters alone would have passed the limit.
        QCOMPARE(TextRecognizer::suggestedDescription(repeat, heading), std::optional<QString>());
        const Lines tiny = {line(heading, 0.2, 0.85, 0.06), line("A b c d e", 0.2, 0.5, 0.02)};
        QCOMPARE(TextRecognizer::suggestedDescription(tiny, heading), std::optional<QString>());
    }

    void descriptionStopsPast159AndKeeps300() {
        Lines lines = {line("Quarterly planning review", 0.2, 0.95, 0.05)};
        const QString sentence = "Every line of this report says something long about plans and budgets and more";
        for (int i = 0; i < 6; ++i)
            lines.push_back(line(sentence + ' ' + QString::number(i), 0.1 + 0.1 * i, 0.8 - 0.1 * i, 0.02));
        // The title passed in matches none of the lines, and a description is still found: the
        // heading it starts from comes from the lines themselves.
        const std::optional<QString> description = TextRecognizer::suggestedDescription(lines, QString("Title"));
        QVERIFY(description);
        // Two pieces of 80 characters bring the total to 160: no third.
        QCOMPARE(*description, sentence + " 0 " + sentence + " 1");

        // One line of 40 x 11 = 440 characters passes the 159 in a single step, so only the upper
        // limit can shorten it.
        Lines huge = {line("Quarterly planning review", 0.2, 0.95, 0.05),
                      line(QString("Long words ").repeated(40), 0.2, 0.8, 0.02)};
        QCOMPARE(TextRecognizer::suggestedDescription(huge, QString("Title"))->size(), 300);
    }

    void readingOrder() {
        const Lines lines = {
            line("right", 0.6, 0.805, 0.05),  // same row as "left" within 0.01
            line("bottom", 0.1, 0.3, 0.05),
            line("left", 0.1, 0.8, 0.05),
            line("top", 0.5, 0.95, 0.05),
        };
        // "right" has the higher top, 0.805 against 0.8, and a plain sort by height would put it
        // first. Within a row the left edge decides.
        QCOMPARE(TextRecognizer::fullText(lines), QStringLiteral("top\nleft\nright\nbottom"));
        QCOMPARE(TextRecognizer::fullText({}), QString());
    }

    void engineBoxesBecomeNormalized() {
        const std::vector<OcrLine> ocr = {{"Hello", QRect(10, 20, 100, 30), 0.5f}};
        // The engine counts pixels from the top left. The box becomes x 10 / 200, y (100 - 20 -
        // 30) / 100, width 100 / 200 and height 30 / 100.
        const Lines lines = TextRecognizer::normalized(ocr, QSize(200, 100));
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines[0].box, (NormalizedBox{0.05, 0.5, 0.5, 0.3}));  // bottom edge at row 50 of 100
        QCOMPARE(lines[0].confidence, 0.5f);
    }

    // A title read off the picture against the window's title known at the
    // snip: a cut-off or slightly misread piece of it keeps the whole one.
    void partialReadsOfTheWindowTitle_data() {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<bool>("partial");
        const QString page = QStringLiteral("Users and Groups in the Debian System - Chromium");
        QTest::newRow("tab cut off") << "Users and Groups in the D" << page << true;
        QTest::newRow("first letter misread") << "Jsers and Groups in the Debian System" << page << true;
        QTest::newRow("page heading") << "Users and Groups in the Debian System" << page << true;
        QTest::newRow("other words") << "Package maintainers and accounts" << page << false;
        // Both texts start with "Inbox - ", but a piece of a title cannot be longer than the
        // title, so this read is something else.
        QTest::newRow("longer than the title") << "Inbox - 3 unread messages from the team"
                                               << "Inbox - Mail" << false;
        // "Us" really is the start of the title, yet two letters would fit too many titles to
        // prove anything.
        QTest::newRow("too short to say") << "Us" << page << false;
    }
    void partialReadsOfTheWindowTitle() {
        QFETCH(QString, read);
        QFETCH(QString, whole);
        QFETCH(bool, partial);
        // The order of the arguments matters: first what was read, then the full title it may be a
        // piece of.
        QCOMPARE(isPartialReadOf(read, whole), partial);
    }

    // What text recognition made of a notice of ours on screen, joined and
    // misread, is the notice's; other words are not.
    void ourNoticesWords_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("notice");
        // The match runs across the end of the title into the body, and it survives the middle
        // dots being read as hyphens.
        QTest::newRow("title and body joined") << "Recording Saved 1080p - 0m 7s Saved to snip" << true;
        QTest::newRow("a letter misread") << "Recordinq Saved 1080p" << true;
        QTest::newRow("the body alone") << "Saved to snip-20261216-1415" << true;
        // These words do occur in the body of the notice, but ordinary text could hold them as
        // well, so a match this short is not enough.
        QTest::newRow("too short to tell") << "Saved to" << false;
        QTest::newRow("the page") << "Planting a Winter Herb Garden" << false;
    }
    void ourNoticesWords() {
        // This local variable hides the helper line() from the top within this function.
        QFETCH(QString, line);
        QFETCH(bool, notice);
        QCOMPARE(
            OwnNoticeTexts::isTextOf(line, QStringLiteral("Recording Saved"),
                                     QStringLiteral("1080p \u00B7 0m 7s \u00B7 Saved to snip-20261216-141503.mp4")),
            notice);
    }

    // A new title replaces an automatic one, except a partial read of it.
    void namingKeepsTheWholeWindowTitle() {
        // The same record goes through all three steps, so their order matters: the second step
        // needs the title that the first one left in place.
        CaptureHistoryRecord record;
        record.title = QStringLiteral("Users and Groups in the Debian System - Chromium");
        record.titleIsAuto = true;
        // The return value tells whether the record was changed. The read is the start of the
        // stored title and would only make it shorter.
        QVERIFY(!CaptureHistoryNaming::applyNames(record, QStringLiteral("Users and Groups in the D"), std::nullopt));
        QCOMPARE(record.title, QStringLiteral("Users and Groups in the Debian System - Chromium"));
        QVERIFY(CaptureHistoryNaming::applyNames(record, QStringLiteral("Accounts Every System Has"), std::nullopt));
        QCOMPARE(record.title, QStringLiteral("Accounts Every System Has"));
        // A title the user gave stays whatever is read.
        record.title = QStringLiteral("My notes");
        // The flag alone protects this title. The new text shares no words with it, so the rule
        // for partial reads could not be what holds it back.
        record.titleIsAuto = false;
        QVERIFY(!CaptureHistoryNaming::applyNames(record, QStringLiteral("Something Else Entirely"), std::nullopt));
    }
};

#include "testing/TestMain.h"
// The class is declared in a .cpp, so its moc output has to be included after it; without that the
// Q_OBJECT class would not link.
QUIBRA_TEST_GUILESS_MAIN(TestTextHeuristics)
#include "tst_text_heuristics.moc"
