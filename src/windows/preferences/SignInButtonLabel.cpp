/*
 * Gives a caller's push button its text, tinted symbol and horizontal stretch in one call.
 */
#include "windows/preferences/SignInButtonLabel.h"

#include "ui/PaintKit.h"
#include "windows/preferences/SettingsStyle.h"

#include <QIcon>
#include <QPushButton>

namespace SignInButtonLabel {

void apply(QPushButton *button, const QColor &symbolColor) {
    button->setText(QStringLiteral("Sign in with Quibra"));
    button->setIcon(QIcon(
        SettingsStyle::symbol(QStringLiteral("person.crop.circle.badge.checkmark"), 16,
                              symbolColor.isValid() ? symbolColor : PaintKit::textColor(button->palette()), button)));
    // Only the horizontal policy changes; the vertical one is read back from the button and kept.
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
}

}  // namespace SignInButtonLabel
