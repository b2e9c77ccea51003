/*
 * Turns text read off a screen into a title and summary by way of a language model. The control
 * path runs through name(): it checks the model and the text length, sends the fixed instructions
 * with a shortened prompt, and hands the reply to parse(). That reads the labelled lines
 * leniently, because a model may decorate them or leave a label out, and passes both values
 * through clean(), which decides whether each is fit to show. Nothing is kept between calls except
 * the constant instruction text.
 */
#include "capture/vault/TitleGenerator.h"

#include "capture/vault/TitleHeuristics.h"
#include "platform/ocr/LanguageModelBackend.h"
#include "support/AppLog.h"
#include "support/Graphemes.h"

#include <QElapsedTimer>
#include <QStringList>

namespace TitleGenerator {
namespace {

constexpr int kMinimumText = 25;
constexpr int kMaximumText = 1800;
constexpr int kLimit = 48;

constexpr QStringView kListMarkers = u"-#>\u2022";
constexpr QStringView kQuotes = u"\"'\u201C\u201D";

// Emphasis marks go wherever they stand, paired or not, so "**TITLE:** Disk usage" becomes "TITLE:
// Disk usage" and the label can be matched at the start of the line.
QString withoutEmphasis(QString text) {
    text.remove(u'*');
    text.remove(u'_');
    return text;
}

// Strips only the unbroken run of markers at the start: "- Notes" becomes " Notes", and the space
// left behind is the caller's to trim.
QString withoutListMarkers(const QString &text) {
    qsizetype from = 0;
    while (from < text.size() && kListMarkers.contains(text.at(from))) ++from;
    return text.mid(from);
}

QString normalizedLine(const QString &line) {
    using TitleHeuristics::trimmedSpaces;
    // The inner trim brings a marker on an indented line to the front, where withoutListMarkers()
    // looks for it; the outer one removes the space that followed the marker. "  - **Title:**
    // Inbox" ends as "Title: Inbox".
    return trimmedSpaces(withoutListMarkers(withoutEmphasis(trimmedSpaces(line))));
}

}  // namespace

QString instructions() {
    // Built on the first call and then shared; C++ makes this initialization safe when several
    // threads arrive at once.
    static const QString text =
        QStringList{
            QStringLiteral("You name screenshots and screen recordings."),
            QString(),
            QStringLiteral(
                "You are given text read off a screen by OCR. It is noisy: out of order, interleaved between "
                "columns, full of menu items, buttons, timestamps and ad copy, and words may be misread."),
            QString(),
            QStringLiteral("Reply with exactly two lines and nothing else:"),
            QStringLiteral("TITLE: <3 to 8 words naming what the screen shows>"),
            QStringLiteral("SUMMARY: <one plain sentence describing what is on the screen>"),
            QString(),
            QStringLiteral("Rules:"),
            QStringLiteral("- Never quote a fragment of a sentence as the title. A title names a thing; it does not "
                           "trail off."),
            QStringLiteral("- Ignore advertising, cookie banners, notification prompts and menu bars."),
            QStringLiteral(
                "- If there is no single clear subject \u2014 a terminal, an editor, a chat log \u2014 name the "
                "application and what is being worked on instead."),
            QStringLiteral("- State only what the text supports. Do not guess or embellish."),
        }
            .join(u'\n');
    return text;
}

QString prompt(const QString &text) {
    // Trimming comes before the cut, so leading white space uses up none of the 1800 characters.
    return QStringLiteral("Text read from the screen:\n") + Graphemes::left(text.trimmed(), kMaximumText);
}

std::optional<QString> unavailableReason(const LanguageModelBackend &model) {
    return model.unavailableReason();
}

// The cheap checks come first, so a missing model or a scrap of text never costs a request. A
// returned Naming means only that the model replied; both of its fields may still be empty.
std::optional<Naming> name(const QString &recognizedText, LanguageModelBackend &model) {
    if (model.unavailableReason()) return std::nullopt;
    if (Graphemes::count(recognizedText.trimmed()) < kMinimumText) return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    const LanguageModelBackend::Reply reply = model.respond(instructions(), prompt(recognizedText));
    if (!reply.text) {
        logg(LogArea::ocr, "on-device model declined — " + safeLogDescription(reply.errorDomain, reply.errorCode));
        return std::nullopt;
    }
    const Naming naming = parse(*reply.text);
    logg(LogArea::ocr, QStringLiteral("on-device model completed in %1ms — title %2, summary %3")
                           .arg(timer.elapsed())
                           .arg(naming.title ? QStringLiteral("available") : QStringLiteral("absent"),
                                naming.summary ? QStringLiteral("available") : QStringLiteral("absent")));
    return naming;
}

Naming parse(const QString &reply) {
    const QStringList lines = reply.split(u'\n', Qt::SkipEmptyParts);
    // When a label occurs twice the later line wins. A bare "TITLE:" stores an empty string, which
    // still counts as a title here and so blocks the fallback below; clean() then turns it into
    // nullopt.
    std::optional<QString> title, summary;
    for (const QString &line : lines) {
        const QString normal = normalizedLine(line);
        const QString upper = normal.toUpper();
        if (upper.startsWith(u"TITLE:")) {
            title = TitleHeuristics::trimmedSpaces(normal.mid(6));
        } else if (upper.startsWith(u"SUMMARY:")) {
            summary = TitleHeuristics::trimmedSpaces(normal.mid(8));
        }
    }
    if (!title) {
        for (const QString &line : lines) {
            // The fallback takes the first line that is not blank as it stands, since clean()
            // removes its markers and emphasis afterwards.
            const QString plain = TitleHeuristics::trimmedSpaces(line);
            if (plain.isEmpty()) continue;
            title = plain;
            break;
        }
    }
    return {clean(title), clean(summary)};
}

std::optional<QString> clean(const std::optional<QString> &text) {
    using TitleHeuristics::trimmed;
    using TitleHeuristics::trimmedSpaces;
    if (!text) return std::nullopt;
    QString value = text->trimmed();
    if (value.isEmpty()) return std::nullopt;
    // Quotes are trimmed last because emphasis and markers may enclose them: in - *"Disk usage"*
    // they reach the ends only once the rest is gone.
    value = trimmed(trimmedSpaces(withoutListMarkers(withoutEmphasis(value))), kQuotes);
    if (Graphemes::count(value) > kLimit) {
        value = Graphemes::left(value, kLimit);
        // The limit may fall inside a word, so the text goes back to the last space and loses the
        // separators before it. A text without spaces keeps all 48 characters.
        const qsizetype space = value.lastIndexOf(u' ');
        if (space >= 0) value = trimmed(value.left(space), TitleHeuristics::kCutEdges);
    }
    while (value.endsWith(u'.')) value.chop(1);
    value = trimmedSpaces(value);
    // Measured after all the trimming, so a value made up only of marks or full stops is dropped
    // here.
    if (Graphemes::count(value) < 3) return std::nullopt;
    return value;
}

}  // namespace TitleGenerator
