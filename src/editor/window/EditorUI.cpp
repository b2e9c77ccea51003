/*
 * Supplies the editor's colours as functions, so that the widgets share one set of values and
 * build translucent tints from white().
 */
#include "editor/window/EditorUI.h"

#include "core/Brand.h"

namespace EditorUI {

QColor backdrop() {
    return QColor::fromRgbF(0.1f, 0.1f, 0.12f);
}
QColor panel() {
    return QColor::fromRgbF(0.16f, 0.16f, 0.18f);
}
QColor inspector() {
    return QColor::fromRgbF(0.113f, 0.116f, 0.133f);
}
QColor canvasMat() {
    return QColor::fromRgbF(0.89f, 0.9f, 0.92f);
}
QColor chrome() {
    return QColor::fromRgbF(0.105f, 0.107f, 0.123f);
}
QColor hairline() {
    return white(0.08);
}
const QList<QColor> &palette() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<QColor> colors{
        QColor::fromRgbF(0.98f, 0.23f, 0.19f),
        QColor::fromRgbF(0.98f, 0.55f, 0.13f),
        QColor::fromRgbF(0.98f, 0.82f, 0.2f),
        QColor::fromRgbF(0.3f, 0.78f, 0.36f),
        QColor::fromRgbF(0.2f, 0.55f, 0.98f),
        QColor::fromRgbF(0.66f, 0.36f, 0.96f),
        QColor(Qt::white),
        QColor(Qt::black),
    };
    return colors;
}
QColor white(double opacity) {
    QColor c(Qt::white);
    // Opacity runs from 0 to 1: hairline() passes 0.08 for a white that is 8% opaque.
    c.setAlphaF(float(opacity));
    return c;
}

}  // namespace EditorUI
