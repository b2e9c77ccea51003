#include "platform/desktop/GSettingsText.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace GSettingsText {

namespace {

// The letters of GVariant's one-letter escapes and the characters they stand for.
constexpr struct {
    char letter;
    char32_t character;
} kLetterEscapes[] = {{'a', U'\a'}, {'b', U'\b'}, {'f', U'\f'}, {'n', U'\n'}, {'r', U'\r'}, {'t', U'\t'}, {'v', U'\v'}};

bool isValidCodePoint(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The code point of `digits` hexadecimal digits at `at`, moving past them;
// nullopt when there are fewer or they name no character.
std::optional<char32_t> hexCodePoint(const QString &text, qsizetype &at, qsizetype end, int digits) {
    if (end - at < digits) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c >= 128 || !std::isxdigit(int(c))) return std::nullopt;
        value = value * 16 + char32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (!isValidCodePoint(value)) return std::nullopt;
    at += digits;
    return value;
}

// The character an escape at `at` (just past the backslash) stands for, as
// GVariant's text parser reads it: \uXXXX, \UXXXXXXXX, the one-letter
// escapes, and any other character standing for itself (\' \" \\).
std::optional<char32_t> unescape(const QString &text, qsizetype &at, qsizetype end) {
    if (at >= end) return std::nullopt;
    const QChar c = text.at(at++);
    if (c == QLatin1Char('u')) return hexCodePoint(text, at, end, 4);
    if (c == QLatin1Char('U')) return hexCodePoint(text, at, end, 8);
    for (const auto &escape : kLetterEscapes) {
        if (c == QLatin1Char(escape.letter)) return escape.character;
    }
    if (c.isHighSurrogate() && at < end && text.at(at).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at++));
    return c.unicode();
}

}  // namespace

QString quoted(const QString &text) {
    QString out = QStringLiteral("'");
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\\' || c == U'\'') {
            out += QLatin1Char('\\');
            out += QChar(c);
            continue;
        }
        // Control characters are escaped, as gsettings prints them, so that
        // the value goes out on one line and reads back as it was.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            const auto letter = std::find_if(std::begin(kLetterEscapes), std::end(kLetterEscapes),
                                             [c](const auto &escape) { return escape.character == c; });
            out += letter != std::end(kLetterEscapes) ? QStringLiteral("\\") + QLatin1Char(letter->letter)
                                                      : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            continue;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out + QLatin1Char('\'');
}

QString stringArray(const QStringList &items) {
    if (items.isEmpty()) return QStringLiteral("@as []");
    QStringList parts;
    for (const QString &item : items) parts << quoted(item);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QStringList> parseStringArray(const QString &input) {
    QString text = input.trimmed();
    if (text.startsWith(QLatin1String("@as"))) text = text.mid(3).trimmed();
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']'))) return std::nullopt;
    QStringList items;
    qsizetype at = 1;
    const qsizetype end = text.size() - 1;
    auto skipSpaces = [&] {
        while (at < end && text.at(at).isSpace()) ++at;
    };
    skipSpaces();
    while (at < end) {
        const QChar quote = text.at(at);
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) return std::nullopt;
        ++at;
        QString item;
        bool closed = false;
        while (at < end) {
            const QChar c = text.at(at++);
            if (c == QLatin1Char('\\')) {
                const auto character = unescape(text, at, end);
                if (!character) return std::nullopt;
                item += QString::fromUcs4(&*character, 1);
            } else if (c == quote) {
                closed = true;
                break;
            } else {
                item += c;
            }
        }
        if (!closed) return std::nullopt;
        items << item;
        skipSpaces();
        if (at == end) break;
        if (text.at(at) != QLatin1Char(',')) return std::nullopt;
        ++at;
        skipSpaces();
        if (at == end) return std::nullopt;  // a trailing comma
    }
    return items;
}

}  // namespace GSettingsText
