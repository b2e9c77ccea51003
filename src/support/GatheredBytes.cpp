#include "support/GatheredBytes.h"

#include <utility>

GatheredBytes::GatheredBytes(const QByteArray &bytes) : m_whole(bytes), m_ranges{QByteArrayView(m_whole)} {}

GatheredBytes::GatheredBytes(std::shared_ptr<const void> owner, QList<QByteArrayView> ranges)
    : m_owner(std::move(owner)), m_ranges(std::move(ranges)) {}

qsizetype GatheredBytes::size() const {
    qsizetype total = 0;
    for (const QByteArrayView range : m_ranges) total += range.size();
    return total;
}

QByteArray GatheredBytes::joined() const {
    if (!m_owner) return m_whole;  // shared, not copied
    QByteArray out;
    out.reserve(size());
    for (const QByteArrayView range : m_ranges) out.append(range);
    return out;
}
