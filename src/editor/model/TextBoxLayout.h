#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QPaintDevice;
class QTextLayout;

// The lines of a text annotation's text, laid out the way its box shows
// them: hard line breaks kept, each line with the font's leading, wrapped at
// word boundaries (or inside a word that alone is wider than the wrap width),
// no wrapping without a width. The fitter measures a box with it and the
// canvas draws the text with it, so text always fills the box it was fitted to.
//
// A long text is laid out in windows of a few thousand characters, each
// starting at a line start, keeping only the lines whose breaks cannot depend
// on text past the window's end. The lines come out as one layout of the
// whole text would give them, but the work stays linear: a single layout
// rescans an unbroken run to its end for every line it wraps, which is
// quadratic in the run's length.
class TextBoxLayout {
public:
    struct Line {
        qsizetype start = 0;  // in the text
        qsizetype length = 0;
        double y = 0;  // top of the line
        double height = 0;
        double naturalWidth = 0;
    };

    // Texts up to this length are laid out in one piece.
    static constexpr qsizetype kWindowChars = 2048;

    // `text` is laid out as it is (line feeds should already be line
    // separators, see TextBoxFitter::layoutString()). `device` decides the
    // font's DPI; it must outlive the layout.
    TextBoxLayout(QString text, QFont font, const QPaintDevice *device, std::optional<double> wrapWidth);
    ~TextBoxLayout();
    TextBoxLayout(TextBoxLayout &&) noexcept;
    TextBoxLayout &operator=(TextBoxLayout &&) noexcept;

    // Width of the widest line and the height of all lines.
    QSizeF size() const { return m_size; }
    qsizetype lineCount() const { return m_lineCount; }
    // How many pieces the text was laid out in (1 for short texts).
    qsizetype windowCount() const { return m_windows.size(); }

    // Every line, top first. Long texts are laid out again for this.
    QList<Line> lines() const;

    // Draws the lines that meet `visible` (in the painter's coordinates, in
    // which the text's top-left corner is `topLeft`) with the painter's pen.
    void draw(QPainter &painter, const QPointF &topLeft, const QRectF &visible) const;

    // The width of the widest hard line of `text` (no wrapping). Once a line
    // is known to be wider than `stopAbove`, a width above it is returned
    // without measuring the rest.
    static double naturalWidth(const QString &text, const QFont &font, const QPaintDevice *device, double stopAbove);

private:
    // One piece: the text from `start`, `length` characters long, laid out
    // alone, of which the first `lineCount` lines are kept.
    struct Window {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype lineCount = 0;
        double y = 0;
        double height = 0;
    };

    void layOutWindows();
    std::unique_ptr<QTextLayout> windowLayout(const Window &w) const;

    QString m_text;
    QFont m_font;
    const QPaintDevice *m_device;
    std::optional<double> m_wrapWidth;
    QList<Window> m_windows;
    QSizeF m_size;
    qsizetype m_lineCount = 0;
    // The laid-out text of a short text, kept for drawing.
    std::unique_ptr<QTextLayout> m_whole;
};
