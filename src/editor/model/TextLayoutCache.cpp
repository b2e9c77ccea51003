/*
 * Hands out shared layouts: a matching key returns the stored one, otherwise a new one is built,
 * after the least recently used entry is dropped if the cache is full. A counter raised on each
 * hit and insert orders the entries by use.
 */
#include "editor/model/TextLayoutCache.h"

#include <QPaintDevice>

std::shared_ptr<const TextBoxLayout> TextLayoutCache::layout(const QString &text, const QFont &font,
                                                             const QPaintDevice *device,
                                                             std::optional<double> wrapWidth) {
    // 17 significant digits tell any two widths apart, -1 stands for no wrapping, and the
    // free-form text comes last.
    const QString key = font.key() + QChar(0x1f) + QString::number(wrapWidth.value_or(-1), 'g', 17) + QChar(0x1f) +
                        QString::number(device ? device->logicalDpiX() : 0) + QChar(0x1f) +
                        QString::number(device ? device->logicalDpiY() : 0) + QChar(0x1f) + text;
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        it->used = ++m_clock;
        return it->layout;
    }
    if (m_entries.size() >= m_capacity) {
        auto oldest = m_entries.begin();
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e) {
            if (e->used < oldest->used) oldest = e;
        }
        // Callers still holding the dropped layout keep it alive through their shared pointer.
        m_entries.erase(oldest);
    }
    auto made = std::make_shared<const TextBoxLayout>(text, font, device, wrapWidth);
    m_entries.insert(key, Entry{made, ++m_clock});
    return made;
}
