#include "platform/ocr/tesseract/StrideIndexing.h"

#include "platform/ocr/ImportSlots.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr int kDimensions = 3;  // batch, row, column
enum Dimension { kBatch, kRow, kColumn };

// The shape of a tensor as the library holds it: the size of each
// dimension, the step of `t` along each, and each image's own height and
// width when a batch holds images of several sizes (else empty).
struct Shape {
    int size[kDimensions];
    int step[kDimensions];
    std::vector<int> heights;
    std::vector<int> widths;
};

// An index into such a tensor as the library holds it.
struct Index {
    const Shape *shape;
    int t;
    int at[kDimensions];
};

// The last index along `dimension` for this index's image.
inline int lastOf(const Index *index, int dimension) {
    const Shape *shape = index->shape;
    const int last = shape->size[dimension] - 1;
    if (dimension == kBatch) return last;
    // A negative batch wraps to a huge one, as in the library: no image's own size.
    const size_t image = static_cast<size_t>(index->at[kBatch]);
    const std::vector<int> &own = dimension == kRow ? shape->heights : shape->widths;
    if (image >= own.size() || own[image] > last) return last;
    return own[image] - 1;
}

inline bool valid(const Index *index) {
    if ((index->at[kBatch] | index->at[kRow] | index->at[kColumn]) < 0) return false;
    return index->at[kBatch] <= lastOf(index, kBatch) && index->at[kRow] <= lastOf(index, kRow) &&
           index->at[kColumn] <= lastOf(index, kColumn);
}

inline int offsetOf(const Index *index) {
    const int *step = index->shape->step;
    return step[kBatch] * index->at[kBatch] + step[kRow] * index->at[kRow] + step[kColumn] * index->at[kColumn];
}

// The stand-ins, one for each method; the index is the method's `this`,
// passed first as for a plain function (the C++ calling convention on the
// processors ImportSlots supports, x86-64 and AArch64).
bool isValid(const Index *index) {
    return valid(index);
}

int maxIndexOfDim(const Index *index, int dimension) {
    return lastOf(index, dimension);
}

bool isLast(const Index *index, int dimension) {
    return lastOf(index, dimension) == index->at[dimension];
}

void setTFromIndices(Index *index) {
    index->t = offsetOf(index);
}

bool addOffset(Index *index, int offset, int dimension) {
    index->at[dimension] += offset;
    index->t = offsetOf(index);
    return valid(index);
}

// The next index in row-major order, carrying into the outer dimensions;
// false (every index back at 0) after the last.
bool increment(Index *index) {
    for (int dimension = kDimensions - 1; dimension >= 0; --dimension) {
        if (lastOf(index, dimension) != index->at[dimension]) {
            index->t += index->shape->step[dimension];
            ++index->at[dimension];
            return true;
        }
        index->t -= index->shape->step[dimension] * index->at[dimension];
        index->at[dimension] = 0;
    }
    return false;
}

constexpr const char *kLibrary = "libtesseract.so";

enum Method { kIsValid, kMaxIndexOfDim, kIsLast, kSetTFromIndices, kAddOffset, kIncrement, kMethodCount };
static_assert(kMethodCount == StrideIndexing::kMethods);

// The stand-ins in the order of StrideIndexing::kSymbols.
void *const kStandIns[kMethodCount] = {
    reinterpret_cast<void *>(&isValid),   reinterpret_cast<void *>(&maxIndexOfDim),
    reinterpret_cast<void *>(&isLast),    reinterpret_cast<void *>(&setTFromIndices),
    reinterpret_cast<void *>(&addOffset), reinterpret_cast<void *>(&increment),
};

using IsValid = bool (*)(const Index *);
using MaxIndexOfDim = int (*)(const Index *, int);
using IsLast = bool (*)(const Index *, int);
using SetTFromIndices = void (*)(Index *);
using AddOffset = bool (*)(Index *, int, int);
using Increment = bool (*)(Index *);

bool same(const Index &a, const Index &b) {
    return a.t == b.t && a.at[kBatch] == b.at[kBatch] && a.at[kRow] == b.at[kRow] && a.at[kColumn] == b.at[kColumn];
}

// Shapes whose every field tells in the results: steps unlike the sizes'
// products and unlike each other, images of their own sizes below, at and
// above the tensor's, and none.
std::vector<Shape> checkShapes() {
    return {
        {{1, 36, 200}, {7200, 200, 1}, {}, {}},          {{3, 5, 7}, {101, 13, 3}, {}, {}},
        {{3, 6, 9}, {97, 11, 2}, {4, 6, 8}, {9, 3, 12}}, {{2, 4, 5}, {41, 7, 5}, {1, 2}, {5, 1}},
        {{4, 3, 8}, {59, 17, 1}, {2}, {7, 9}},
    };
}

// Every method of the library against its stand-in, on every index of
// every check shape from one before each dimension's start to two past its
// end (negative batches included): the same results, the same index after.
bool standInsMatch(void *const library[kMethodCount]) {
    const auto libraryIsValid = reinterpret_cast<IsValid>(library[kIsValid]);
    const auto libraryMax = reinterpret_cast<MaxIndexOfDim>(library[kMaxIndexOfDim]);
    const auto libraryIsLast = reinterpret_cast<IsLast>(library[kIsLast]);
    const auto librarySetT = reinterpret_cast<SetTFromIndices>(library[kSetTFromIndices]);
    const auto libraryAddOffset = reinterpret_cast<AddOffset>(library[kAddOffset]);
    const auto libraryIncrement = reinterpret_cast<Increment>(library[kIncrement]);
    for (const Shape &shape : checkShapes()) {
        for (int b = -1; b <= shape.size[kBatch] + 1; ++b) {
            for (int y = -1; y <= shape.size[kRow] + 1; ++y) {
                for (int x = -1; x <= shape.size[kColumn] + 1; ++x) {
                    const Index start{&shape, 12345, {b, y, x}};
                    if (libraryIsValid(&start) != isValid(&start)) return false;
                    for (int d = 0; d < kDimensions; ++d) {
                        // The library asks for its bounds with a batch of 0 or
                        // more only (a build with assertions would stop here).
                        if (b >= 0 && (libraryMax(&start, d) != maxIndexOfDim(&start, d) ||
                                       libraryIsLast(&start, d) != isLast(&start, d))) {
                            return false;
                        }
                        for (const int offset : {-2, -1, 1, 2}) {
                            Index theirs = start, ours = start;
                            if (libraryAddOffset(&theirs, offset, d) != addOffset(&ours, offset, d)) return false;
                            if (!same(theirs, ours)) return false;
                        }
                    }
                    Index theirs = start, ours = start;
                    librarySetT(&theirs);
                    setTFromIndices(&ours);
                    if (!same(theirs, ours)) return false;
                    // Increment only walks valid indexes in the library.
                    if (!valid(&start)) continue;
                    theirs = start;
                    ours = start;
                    librarySetT(&theirs);
                    setTFromIndices(&ours);
                    if (libraryIncrement(&theirs) != increment(&ours) || !same(theirs, ours)) return false;
                }
            }
        }
    }
    return true;
}

bool installOnce() {
    std::vector<ImportSlots::Slot> found[kMethodCount];
    void *library[kMethodCount] = {};
    for (int method = 0; method < kMethodCount; ++method) {
        found[method] = ImportSlots::find(kLibrary, StrideIndexing::kSymbols[method]);
        // Every method or none: the stand-ins are checked as a set.
        if (found[method].empty()) return false;
        library[method] = *found[method].front().address;
        for (const ImportSlots::Slot &slot : found[method]) {
            if (!library[method] || !slot.bound || *slot.address != library[method]) return false;
        }
    }
    if (!standInsMatch(library)) return false;
    std::vector<std::pair<ImportSlots::Slot, void *>> written;
    for (int method = 0; method < kMethodCount; ++method) {
        for (const ImportSlots::Slot &slot : found[method]) {
            if (!ImportSlots::write(slot, kStandIns[method])) {
                for (const auto &[done, original] : written) ImportSlots::write(done, original);
                return false;
            }
            written.emplace_back(slot, library[method]);
        }
    }
    return true;
}

}  // namespace

bool StrideIndexing::install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] { installed = installOnce(); });
    return installed;
}
