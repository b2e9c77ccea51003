#pragma once

class QPushButton;

// The sign-in button's label, the same in the Account tab and the first-run
// guide: the person symbol beside "Sign in with Quibra", centred on the
// full width of the button.
namespace SignInButtonLabel {

void apply(QPushButton *button);

}  // namespace SignInButtonLabel
