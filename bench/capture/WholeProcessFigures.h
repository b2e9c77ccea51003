#pragma once

#include <QSize>
#include <QString>

// Capture figures of the whole application against peers started the same
// way, on the current display (see WholeProcessFigures.cpp).
namespace WholeProcessFigures {

void fullSnipToDisk(const QSize &size, const QString &quibra, const QString &dir, int runs);
void overlayOnScreen(const QSize &size, const QString &quibra, int runs);

}  // namespace WholeProcessFigures
