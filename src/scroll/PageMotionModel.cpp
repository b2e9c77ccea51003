/*
 * Condenses a finished motion model into two readings: the share of moving cells among the decided
 * ones, and a log line that names only the bands, insets and regions present and ends with that
 * share.
 */
#include "scroll/PageMotionModel.h"

#include <QStringList>

#include <algorithm>

double PageMotionModel::contentFraction() const {
    const auto content = std::count(motion.begin(), motion.end(), BlockMotion::content);
    const auto pinned = std::count(motion.begin(), motion.end(), BlockMotion::pinned);
    // The floor of 1 avoids 0 / 0: a grid with no decided cells gives 0.
    return double(content) / double(std::max<long>(1, long(content + pinned)));
}

QString PageMotionModel::summary() const {
    QStringList parts;
    parts << QStringLiteral("delta %1px").arg(scrollDelta);
    if (headerHeight > 0) parts << QStringLiteral("header %1px").arg(headerHeight);
    if (footerHeight > 0) parts << QStringLiteral("footer %1px").arg(footerHeight);
    if (leftInset > 0) parts << QStringLiteral("left %1px").arg(leftInset);
    if (rightInset > 0) parts << QStringLiteral("right %1px").arg(rightInset);
    if (!floatingRegions.empty()) parts << QStringLiteral("%1 floating").arg(floatingRegions.size());
    parts << QString::asprintf("content %.0f%%", contentFraction() * 100.0);
    return parts.join(QStringLiteral(", "));
}
