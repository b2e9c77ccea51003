#pragma once

#include "editor/model/TextBoxLayout.h"

#include <QFont>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QPaintDevice;

// Recently used text layouts, so a repaint does not lay out every text
// annotation again. Keyed by text, font, wrap width and DPI; the oldest
// layout goes when more than `capacity` are held.
class TextLayoutCache {
public:
    explicit TextLayoutCache(qsizetype capacity = 256) : m_capacity(capacity) {}

    // `device` must live as long as the program (EditorFont::metricsDevice()).
    std::shared_ptr<const TextBoxLayout> layout(const QString &text, const QFont &font, const QPaintDevice *device,
                                                std::optional<double> wrapWidth);

    qsizetype size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        std::shared_ptr<const TextBoxLayout> layout;
        quint64 used = 0;
    };

    qsizetype m_capacity;
    quint64 m_clock = 0;
    QHash<QString, Entry> m_entries;
};
