#include "editor/model/TextBoxLayout.h"

#include "editor/model/TextBoxFitter.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

std::unique_ptr<QTextLayout> makeLayout(const QString &text, const QFont &font, const QPaintDevice *device,
                                        std::optional<double> wrapWidth) {
    // QTextLayout's device parameter is not const, but it only reads the DPI.
    auto layout = std::make_unique<QTextLayout>(text, font, const_cast<QPaintDevice *>(device));
    TextBoxFitter::layoutText(*layout, wrapWidth);
    return layout;
}

// Lines of a window laid out alone that a layout of the whole text would
// break the same way. Every line ends at a break chosen with a look at the
// word that overflowed it; when that word runs into the window's end it is
// cut short there. The line before the last is therefore only kept when the
// last line is not the only one reaching the end: a word that already
// overflowed a whole line inside the window overflows it in the whole text
// too. Without wrapping, lines end at hard breaks only and every line but the
// last one is complete.
qsizetype trustedLines(const QTextLayout &layout, bool reachesEnd, bool wrapping) {
    const qsizetype n = layout.lineCount();
    if (reachesEnd) return n;
    return std::max<qsizetype>(0, n - (wrapping ? 2 : 1));
}

}  // namespace

TextBoxLayout::TextBoxLayout(QString text, QFont font, const QPaintDevice *device, std::optional<double> wrapWidth)
    : m_text(std::move(text)), m_font(std::move(font)), m_device(device), m_wrapWidth(wrapWidth) {
    if (m_text.size() <= kWindowChars) {
        m_whole = makeLayout(m_text, m_font, m_device, m_wrapWidth);
        double width = 0;
        for (int i = 0; i < m_whole->lineCount(); ++i) width = std::max(width, m_whole->lineAt(i).naturalTextWidth());
        const double height = m_whole->lineCount() > 0 ? m_whole->lineAt(m_whole->lineCount() - 1).rect().bottom() : 0;
        m_windows.append(Window{0, m_text.size(), m_whole->lineCount(), 0, height});
        m_lineCount = m_whole->lineCount();
        m_size = QSizeF(width, height);
        return;
    }
    layOutWindows();
}

TextBoxLayout::~TextBoxLayout() = default;
TextBoxLayout::TextBoxLayout(TextBoxLayout &&) noexcept = default;
TextBoxLayout &TextBoxLayout::operator=(TextBoxLayout &&) noexcept = default;

void TextBoxLayout::layOutWindows() {
    const qsizetype n = m_text.size();
    qsizetype start = 0;
    qsizetype span = kWindowChars;
    double y = 0;
    double width = 0;
    while (start < n) {
        const qsizetype length = std::min(span, n - start);
        const bool reachesEnd = start + length == n;
        const auto layout = makeLayout(m_text.mid(start, length), m_font, m_device, m_wrapWidth);
        const qsizetype keep = trustedLines(*layout, reachesEnd, m_wrapWidth.has_value());
        if (keep == 0) {
            // Too few lines in this window to trust any (very narrow glyphs,
            // or one long hard line without wrapping): look further ahead.
            span *= 2;
            continue;
        }
        Window w{start, length, keep, y, 0};
        // Line by line, in the order one layout of the whole text would add
        // them up, so the height comes out the same to the last bit.
        for (qsizetype i = 0; i < keep; ++i) {
            const QTextLine line = layout->lineAt(static_cast<int>(i));
            width = std::max(width, line.naturalTextWidth());
            y += line.height();
        }
        w.height = y - w.y;
        m_lineCount += keep;
        m_windows.append(w);
        start += reachesEnd ? length : layout->lineAt(static_cast<int>(keep)).textStart();
        span = kWindowChars;
    }
    m_size = QSizeF(width, y);
}

std::unique_ptr<QTextLayout> TextBoxLayout::windowLayout(const Window &w) const {
    return makeLayout(m_text.mid(w.start, w.length), m_font, m_device, m_wrapWidth);
}

QList<TextBoxLayout::Line> TextBoxLayout::lines() const {
    QList<Line> out;
    out.reserve(m_lineCount);
    for (const Window &w : m_windows) {
        std::unique_ptr<QTextLayout> owned;
        const QTextLayout *layout = m_whole.get();
        if (!layout) {
            owned = windowLayout(w);
            layout = owned.get();
        }
        double y = w.y;
        for (qsizetype i = 0; i < w.lineCount; ++i) {
            const QTextLine line = layout->lineAt(static_cast<int>(i));
            out.append(Line{w.start + line.textStart(), line.textLength(), y, line.height(), line.naturalTextWidth()});
            y += line.height();
        }
    }
    return out;
}

void TextBoxLayout::draw(QPainter &painter, const QPointF &topLeft, const QRectF &visible) const {
    for (const Window &w : m_windows) {
        const double top = topLeft.y() + w.y;
        if (top > visible.bottom() || top + w.height < visible.top()) continue;
        std::unique_ptr<QTextLayout> owned;
        const QTextLayout *layout = m_whole.get();
        if (!layout) {
            owned = windowLayout(w);
            layout = owned.get();
        }
        const double shift = w.y - (layout->lineCount() > 0 ? layout->lineAt(0).y() : 0);
        for (qsizetype i = 0; i < w.lineCount; ++i) {
            const QTextLine line = layout->lineAt(static_cast<int>(i));
            const double lineTop = topLeft.y() + shift + line.y();
            if (lineTop > visible.bottom() || lineTop + line.height() < visible.top()) continue;
            line.draw(&painter, QPointF(topLeft.x(), topLeft.y() + shift));
        }
    }
}

double TextBoxLayout::naturalWidth(const QString &text, const QFont &font, const QPaintDevice *device,
                                   double stopAbove) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype span = kWindowChars;
    double width = 0;
    while (start < n || (n == 0 && start == 0)) {
        const qsizetype length = std::min(span, n - start);
        const bool reachesEnd = start + length == n;
        const auto layout = makeLayout(text.mid(start, length), font, device, std::nullopt);
        const qsizetype keep = trustedLines(*layout, reachesEnd, false);
        for (qsizetype i = 0; i < keep; ++i)
            width = std::max(width, layout->lineAt(static_cast<int>(i)).naturalTextWidth());
        if (reachesEnd) break;
        // The cut line is at least as wide as the part of it seen so far.
        const double partial = layout->lineAt(layout->lineCount() - 1).naturalTextWidth();
        if (std::max(width, partial) > stopAbove) return std::max(width, partial);
        if (keep == 0) {
            span *= 2;
            continue;
        }
        start += layout->lineAt(static_cast<int>(keep)).textStart();
        span = kWindowChars;
    }
    return width;
}
