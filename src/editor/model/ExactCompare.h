#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Qt's own operator== on QPointF, QSizeF and QRectF is fuzzy. Document values
// are equal only when every stored number is equal, so the model compares
// geometry with these instead.
namespace ExactCompare {

inline bool equal(const QPointF &a, const QPointF &b) {
    return a.x() == b.x() && a.y() == b.y();
}

inline bool equal(const QSizeF &a, const QSizeF &b) {
    return a.width() == b.width() && a.height() == b.height();
}

inline bool equal(const QRectF &a, const QRectF &b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

inline bool equal(const std::optional<QRectF> &a, const std::optional<QRectF> &b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || equal(*a, *b);
}

inline bool equal(const QList<QPointF> &a, const QList<QPointF> &b) {
    if (a.size() != b.size()) return false;
    if (a.constData() == b.constData()) return true;  // shared storage
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!equal(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace ExactCompare
