#pragma once

#include <QString>

// A link handed to the application (by the browser, another program or a
// second launch), checked for the sign-in shape: scheme "quibra", host
// "auth" and a first "token" query item of exactly 64 lower-case hexadecimal
// digits. Other query items are ignored.
struct SignInLink {
    enum class Kind {
        other,      // not a sign-in link: ignored without a word
        malformed,  // a sign-in link without a well-formed token
        token,      // a sign-in link; `token` holds it
    };
    // No sign-in link is anywhere near this long; longer text is not parsed.
    static constexpr qsizetype kMaxLength = 4096;

    Kind kind = Kind::other;
    QString token;

    static SignInLink parse(const QString &text);
};
