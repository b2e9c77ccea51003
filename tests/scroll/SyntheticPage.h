#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// A tall synthetic web page cut into frames at known scroll offsets, for
// testing and measuring the stitcher against the ground truth.
//
// The page is text (paragraphs and headings in DejaVu Sans, loaded from the
// Debian font file so every machine renders the same pixels), pictures,
// horizontal rules, a block of identical rows, stretches of empty space, and
// optionally a sticky header and footer and a floating button that stay in
// place while the content scrolls. Sizes are in points; the page renders at
// `scale` pixels per point.
struct SyntheticPageSpec {
    int width = 480;           // points
    int viewportHeight = 360;  // frame height, points
    int contentHeight = 2400;  // scrolling content, points
    double scale = 1.0;
    unsigned seed = 1;
    int headerHeight = 0;  // sticky header, points (0: none)
    int footerHeight = 0;  // sticky footer, points (0: none)
    bool floatingButton = false;
    int repeatedRows = 0;  // identical rows in one block (0: none)
    int maxBlankGap = 90;  // largest stretch of empty space, points
    // Empty space this tall just above the page's closing line (0: none).
    int blankBeforeEnd = 0;
};

class SyntheticPage {
public:
    explicit SyntheticPage(const SyntheticPageSpec &spec);

    // Registers the bundled font once; false when the font file is missing.
    static bool loadFont();
    static QString fontFamily();

    const SyntheticPageSpec &spec() const { return m_spec; }
    int frameWidth() const { return m_content.width(); }
    int frameHeight() const { return m_frameHeight; }
    int headerPx() const { return m_headerPx; }
    int footerPx() const { return m_footerPx; }
    // Rows of content visible between the header and the footer.
    int bandPx() const { return m_frameHeight - m_headerPx - m_footerPx; }
    // Largest scroll offset (pixels) that still shows a full band.
    int maxOffset() const { return m_content.height() - bandPx(); }
    const QImage &content() const { return m_content; }

    // The frame shown at a content offset in pixels (RGB32, like a screen grab).
    QImage frame(int offsetPx) const;
    std::vector<QImage> frames(const std::vector<int> &offsetsPx) const;

    // What a stitch with exact seams gives for frames at these offsets, when
    // the stitcher cuts `footerPx` rows (default: the page's own footer) off
    // every frame but the last.
    QImage groundTruth(const std::vector<int> &offsetsPx, std::optional<int> footerPx = std::nullopt) const;

    // Offsets from 0 in steps of the given travels, stopping at maxOffset();
    // the last step is shortened to land exactly on maxOffset() when
    // `toBottom` is set.
    std::vector<int> offsetsFromTravels(const std::vector<int> &travels, bool toBottom) const;

private:
    void renderContent();
    void renderBands();

    SyntheticPageSpec m_spec;
    int m_frameHeight = 0;
    int m_headerPx = 0;
    int m_footerPx = 0;
    QImage m_content;  // the scrolling content, full height
    QImage m_header;
    QImage m_footer;
    QImage m_button;  // floating button with its own alpha
    int m_buttonX = 0, m_buttonY = 0;
};
