/*
 * Masks an API key for display and checks a pasted one, returning a message for the user when it
 * cannot be accepted.
 */
#include "windows/preferences/AccountKey.h"

namespace AccountKey {

QString masked(const QString &key) {
    // The bullet count is fixed, so it does not give away the key's length: "abcde" becomes twelve
    // bullets and "bcde". With four characters, right(4) would show the whole key.
    if (key.size() >= 5) return QString(12, QChar(0x2022)) + key.right(4);
    return QString(8, QChar(0x2022));
}

std::optional<QString> problem(const QString &pasted) {
    // Only this copy is trimmed, so a caller that stores the key has to trim it too.
    const QString key = pasted.trimmed();
    if (key.isEmpty()) return QStringLiteral("Paste your API key first.");
    if (key.size() > kMaxLength) {
        return QStringLiteral("That's longer than any API key. Copy the key again from your dashboard.");
    }
    for (QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) {
            return QStringLiteral(
                "An API key has only letters, digits and punctuation, with no spaces or line "
                "breaks. Copy the key again from your dashboard.");
        }
    }
    return std::nullopt;
}

}  // namespace AccountKey
