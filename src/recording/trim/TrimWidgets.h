#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The small pieces the trim window's rows are made of: its text colours,
// labels, symbols and dividers.
namespace TrimWidgets {

// The window's text colour at 60 %, for hints and secondary texts.
QColor secondaryOf(const QPalette &palette);
// The window's text colour at `opacity`.
QColor primaryAt(const QPalette &palette, float opacity);
QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, bool monospaced, QWidget *parent);
// Gives a label the secondary colour.
void fade(QLabel *label);
// A trim symbol as a picture.
QWidget *symbolLabel(const QString &symbol, int size, const QColor &color, QWidget *parent);
// A hairline across the window.
QFrame *divider(QWidget *parent);

}  // namespace TrimWidgets
