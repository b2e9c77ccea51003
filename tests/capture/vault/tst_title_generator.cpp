// Naming by a language model: the instructions and prompt, reading and
// cleaning replies, the text limits, and failures — with a fake model.
#include "FakeLanguageModel.h"
#include "capture/vault/TitleGenerator.h"
#include "platform/ocr/UnavailableLanguageModelBackend.h"
#include "testing/LogCapture.h"

#include <QTest>

using TitleGenerator::Naming;

#include "testing/OptionalStringMetaType.h"
Q_DECLARE_METATYPE(Naming)

class TestTitleGenerator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the wording by its size in UTF-8 bytes, its line breaks and both ends. An edit that
    // changes the length has to change these numbers too.
    void instructionsAreTheFixedText() {
        const QString text = TitleGenerator::instructions();
        QCOMPARE(text.toUtf8().size(), 769);
        QCOMPARE(text.count('\n'), 12);
        QVERIFY(text.startsWith("You name screenshots and screen recordings.\n\nYou are given"));
        QVERIFY(text.endsWith("Do not guess or embellish."));
    }

    void replies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<Naming>("naming");
        QTest::newRow("two lines") << "TITLE: Budget review\nSUMMARY: A spreadsheet of costs."
                                   << Naming{"Budget review", "A spreadsheet of costs"};
        // The label is matched in any case, and the stars go from around label and value alike.
        // The full stop goes too, though it sits inside the closing stars.
        QTest::newRow("mixed case, stars, full stop")
            << "**Title:** **Quarterly Budget Review.**\nSummary: Costs by team."
            << Naming{"Quarterly Budget Review", "Costs by team"};
        QTest::newRow("list markers and quotes") << "- TITLE: \"Release notes\"\n# SUMMARY: \u201CWhat changed\u201D"
                                                 << Naming{"Release notes", "What changed"};
        QTest::newRow("no title line: first line") << "Terminal session in a repository\nSUMMARY: Git log output."
                                                   << Naming{"Terminal session in a repository", "Git log output"};
        QTest::newRow("later line replaces earlier") << "TITLE: First\nTITLE: Second one" << Naming{"Second one", {}};
        QTest::newRow("blank reply") << "\n\n" << Naming{};
        // Both values are two characters long once the full stop is gone, too few to keep, so the
        // result equals that of a blank reply.
        QTest::newRow("too short") << "TITLE: Hi\nSUMMARY: ok." << Naming{};
        // Twelve words of nine letters make 120 characters with their spaces. The first 48 end
        // inside the fifth word, so the cut falls back to the space after the fourth and leaves
        // 39.
        QTest::newRow("summary cut to 48 at a space")
            << "TITLE: Long summary\nSUMMARY: " + QString("abcdefghi ").repeated(12)
            << Naming{"Long summary", QString("abcdefghi ").repeated(4).trimmed()};
        // The carriage return follows the full stop, so it has to go first or the full stop would
        // stay.
        QTest::newRow("carriage returns") << "TITLE: Windows line ends\r\nSUMMARY: Written by a model.\r\n"
                                          << Naming{"Windows line ends", "Written by a model"};
    }
    void replies() {
        QFETCH(QString, reply);
        QFETCH(Naming, naming);
        QCOMPARE(TitleGenerator::parse(reply), naming);
    }

    void cleaning_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("cleaned");
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("blank") << std::optional<QString>(" \n") << std::optional<QString>();
        QTest::newRow("full stops") << std::optional<QString>("Release plan...")
                                    << std::optional<QString>("Release plan");
        // The text has 62 characters, and its only space follows the first one. The cut is made
        // there all the same, not inside the long word.
        QTest::newRow("cut with no minimum position")
            << std::optional<QString>("A " + QString(60, 'b')) << std::optional<QString>();  // "A" is too short
        // The first 48 characters end five letters into the second word. Cutting at the last space
        // leaves the dash at the end, so it is trimmed together with the space before it.
        QTest::newRow("cut edges trimmed") << std::optional<QString>(QString(40, 'a') + " \u2014 " + QString(20, 'b'))
                                           << std::optional<QString>(QString(40, 'a'));
    }
    void cleaning() {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, cleaned);
        QCOMPARE(TitleGenerator::clean(text), cleaned);
    }

    void asksTheModelOnceWithinTheLimits() {
        LogCapture log;
        FakeLanguageModel model;
        // Trimming comes before the cut: 2004 characters become 2000, then 1800. Cut first, the
        // two leading spaces would count and only 1798 letters would reach the prompt.
        const QString text = "  " + QString("x").repeated(2000) + "  ";
        const std::optional<Naming> naming = TitleGenerator::name(text, model);
        QCOMPARE(naming, std::optional<Naming>(Naming{"Budget review", "A spreadsheet of costs"}));
        QCOMPARE(model.prompts().size(), 1);
        QCOMPARE(model.prompts()[0], "Text read from the screen:\n" + QString("x").repeated(1800));
        QCOMPARE(model.instructions, TitleGenerator::instructions());
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith("on-device model completed in "));
        QVERIFY(lines[0].endsWith("ms — title available, summary available"));
    }

    void shortTextNeverReachesTheModel() {
        FakeLanguageModel model;
        // The padding brings the raw text to 27 characters, but the length counts after trimming:
        // 24 is refused, and 25 below is enough.
        QCOMPARE(TitleGenerator::name("  " + QString(24, 'x') + "\n", model), std::optional<Naming>());
        QVERIFY(model.prompts().isEmpty());
        QVERIFY(TitleGenerator::name(QString(25, 'x'), model));
    }

    void failuresGiveNoNaming() {
        LogCapture log;
        FakeLanguageModel model;
        model.reply.reset();
        QCOMPARE(TitleGenerator::name(QString(30, 'x'), model), std::optional<Naming>());
        QCOMPARE(log.take(), QStringList({"on-device model declined — FakeModel:7"}));

        model.reason = QStringLiteral("Not here.");
        // Taken just before the call, so the check holds whatever was asked earlier: a model that
        // gives a reason for being unavailable must not be asked.
        const qsizetype asked = model.prompts().size();
        QCOMPARE(TitleGenerator::name(QString(30, 'x'), model), std::optional<Naming>());
        QCOMPARE(model.prompts().size(), asked);
    }

    void thisSystemHasNoModel() {
        UnavailableLanguageModelBackend model;
        QCOMPARE(TitleGenerator::unavailableReason(model),
                 std::optional<QString>("On-device titles aren't available on this system. Titles use text matching "
                                        "instead."));
        // A hundred characters are well over the minimum of 25, so the empty result comes from the
        // backend and not from short text.
        QCOMPARE(TitleGenerator::name(QString(100, 'x'), model), std::optional<Naming>());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestTitleGenerator)
#include "tst_title_generator.moc"
