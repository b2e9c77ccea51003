#pragma once

class QScrollBar;

// A slim scroll bar drawn from the palette's text colour: a faint track and
// a rounded thumb that stands out from it in a light and a dark theme alike.
// Styles draw the track and the thumb from roles a desktop's colour scheme
// may set far apart (Fusion under a dark scheme drew a dark thumb in a light
// track, which reads as a thumb at the other end).
namespace ScrollBarStyle {

void apply(QScrollBar *bar);

}  // namespace ScrollBarStyle
