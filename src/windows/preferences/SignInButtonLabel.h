#pragma once

#include <QColor>

class QPushButton;

// The sign-in button's label, the same in the Account tab and the first-run
// guide: the person symbol beside "Sign in with Quibra", centred on the
// full width of the button.
namespace SignInButtonLabel {

// `symbolColor` tints the symbol (the button's text colour when not given).
void apply(QPushButton *button, const QColor &symbolColor = QColor());

}  // namespace SignInButtonLabel
