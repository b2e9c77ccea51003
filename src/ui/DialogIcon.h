#pragma once

#include <QMessageBox>

// The icon of a message box drawn from our own symbols at the screen's pixel
// ratio. The style's standard icons are small bitmaps that a scaled desktop
// (device scale 2) enlarges into a blur. The box keeps `icon` as its kind
// (what assistive tools and the desktop's sounds go by); Information, for
// which we have no symbol, keeps the style's icon, taken at the box's scale.
namespace DialogIcon {

void set(QMessageBox &box, QMessageBox::Icon icon);

}  // namespace DialogIcon
