#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <memory>

// A file's bytes as a sequence of ranges that lie in several buffers (an
// encoder's per-thread outputs and the few bytes framing them), written out
// with one gathering write instead of being copied into one block first.
// The buffers live as long as any copy of this object. Any thread; a copy
// is cheap (the storage is shared).
class GatheredBytes {
public:
    GatheredBytes() = default;
    // One range: the whole array (implicitly shared, not copied).
    GatheredBytes(const QByteArray &bytes);  // NOLINT(google-explicit-constructor): a byte array is one range

    // `ranges` in order, pointing into what `owner` keeps alive.
    GatheredBytes(std::shared_ptr<const void> owner, QList<QByteArrayView> ranges);

    const QList<QByteArrayView> &ranges() const { return m_ranges; }
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The ranges copied into one array (for callers that need one block).
    QByteArray joined() const;

private:
    QByteArray m_whole;                   // the one array given, if so
    std::shared_ptr<const void> m_owner;  // else what keeps the ranges alive
    QList<QByteArrayView> m_ranges;
};
