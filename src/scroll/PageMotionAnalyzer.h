#pragma once

#include "scroll/BlockMotion.h"
#include "scroll/PageMotionModel.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

// Works out how a page moves between frames by comparing coarse luma grids
// of 8 × 8 pixel cells: the content's travel, fixed header and footer bands,
// fixed side columns and fixed areas inside the moving part. Pure functions of
// their arguments (apart from one timing log line of analyze()); any thread.
// Images are read in the analysis layout (see FrameComparison::normalized).
namespace PageMotionAnalyzer {

inline constexpr int kCell = 8;
// A cell is textured when the local contrast around it is above this.
inline constexpr double kTexture = 4.0;
// Two cell lumas match when they differ by less than this.
inline constexpr double kMatch = 6.0;

struct Travel {
    int delta = 0;           // pixels, 0 or more (to the row, not to the cell)
    double agreement = 0.0;  // match ratio of that travel, 0…1
};

// Mean luma of each cell of `rect` split into cols × rows equal blocks
// (the remainder pixels at the right and bottom are ignored). None when the
// image is null or the rectangle has fewer pixels than cells.
std::optional<std::vector<double>> grid(const QImage &image, const QRect &rect, int cols, int rows);
inline std::optional<std::vector<double>> grid(const QImage &image, int cols, int rows) {
    return grid(image, image.rect(), cols, rows);
}

// Population standard deviation of each cell's 3 × 3 neighbourhood (clipped
// at the edges): the cell's texture.
std::vector<double> detailGrid(const std::vector<double> &luma, int cols, int rows);

// Fixed header and footer rows (in cells) of a classified grid.
struct Bands {
    int header = 0;
    int footer = 0;
};
Bands fixedBands(const std::vector<BlockMotion> &motion, int cols, int rows);

// Fixed left and right columns (in cells) within the rows between the bands.
struct Insets {
    int left = 0;
    int right = 0;
};
Insets sideInsets(const std::vector<BlockMotion> &motion, int cols, int rows, int header, int footer);

// Connected areas (four-neighbourhood) of 12 or more pinned cells spanning at
// least two rows and two columns inside the window between the bands and
// insets, in cell units, in the order their first cell is met.
std::vector<QRect> floatingRegions(const std::vector<BlockMotion> &motion, int cols, int rows, int header, int footer,
                                   int left, int right);

// Merges a fixed toolbar just below the header (or above the footer) into
// that band; repeats while regions remain and something changed.
Bands absorbFloatingRegions(const std::vector<BlockMotion> &motion, int cols, int rows, Bands bands, Insets insets);

// Three consecutive frames, in capture order; `expectedDelta` is the travel
// the caller expects between consecutive frames, in pixels.
std::optional<PageMotionModel> analyze(const QImage &a, const QImage &b, const QImage &c, int expectedDelta);
// Two consecutive frames (no toolbar absorption, no timing log line).
std::optional<PageMotionModel> analyzePair(const QImage &a, const QImage &b, int expectedDelta);

// Travel of the content between two frames inside `band` (pixels, top-left
// origin; widened to whole pixels). None for a band under 64 pixels, a band
// with texture on 5 % of its cells or fewer, or no delta with enough texture.
std::optional<Travel> measureTravel(const QImage &previous, const QImage &current, const QRectF &band);

// A frame prepared once for travel measurements inside a band, so that a
// frame measured against many others (manual capture's last kept frame) is
// read only once.
class TravelFrame {
public:
    TravelFrame() = default;
    TravelFrame(const QImage &frame, const QRectF &band);
    bool isNull() const { return !m_data; }

private:
    friend std::optional<Travel> measureTravel(const TravelFrame &, const TravelFrame &);
    struct Data;
    std::shared_ptr<const Data> m_data;
};

// As above, for two prepared frames of the same band size; none when their
// bands differ.
std::optional<Travel> measureTravel(const TravelFrame &previous, const TravelFrame &current);

}  // namespace PageMotionAnalyzer
