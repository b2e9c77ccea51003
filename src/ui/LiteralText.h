#pragma once

#include <QString>

// Texts for Qt's own buttons, check boxes and menu items, which read a single
// "&" as a mnemonic marker and hide it ("Validate & Save" showed as
// "Validate _Save"). The application uses no mnemonics: every "&" is shown as
// written. Widgets that paint their own text take it unchanged.
namespace LiteralText {

inline QString forMnemonicWidget(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace LiteralText
