#include "capture/vault/TextRecognizer.h"

#include "capture/vault/TitleHeuristics.h"
#include "capture/vault/VideoFrameSource.h"
#include "platform/ocr/OcrEngine.h"
#include "support/AppLog.h"
#include "support/Graphemes.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace TextRecognizer {
namespace {

constexpr int kTitleLimit = 48;
constexpr int kDescriptionLimit = 300;
constexpr int kTallImage = 4000;
constexpr int kTallImageMinimumTextHeight = 12;

// A stable merge sort that tolerates an order that is not transitive (the
// reading order treats lines within 0.01 of each other as one row): it
// always ends, in n log n comparisons, with the same result for the same input.
template <typename T, typename Before>
void stableMergeSort(std::vector<T> &items, Before before) {
    std::vector<T> buffer(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) buffer[out++] = before(items[b], items[a]) ? items[b++] : items[a++];
            while (a < mid) buffer[out++] = items[a++];
            while (b < hi) buffer[out++] = items[b++];
        }
        items.swap(buffer);
    }
}

// Lines that may stand in a title or description: confident, not chrome.
std::vector<RecognizedLine> contentLines(const std::vector<RecognizedLine> &lines, int minimumLength) {
    std::vector<RecognizedLine> kept;
    for (const RecognizedLine &line : lines) {
        if (line.confidence <= 0.4f) continue;
        if (Graphemes::count(line.text) < minimumLength) continue;
        if (TitleHeuristics::isChrome(line.text)) continue;
        kept.push_back(line);
    }
    return kept;
}

// A fragment starts with punctuation, a symbol or a lower-case letter.
bool startsLikeFragment(const QString &text) {
    const QList<uint> first = Graphemes::first(text).toUcs4();
    if (first.isEmpty()) return true;
    const char32_t c = first.front();
    return QChar::isPunct(c) || QChar::isSymbol(c) || QChar::isLower(c);
}

}  // namespace

std::vector<RecognizedLine> normalized(const std::vector<OcrLine> &lines, QSize imageSize) {
    std::vector<RecognizedLine> out;
    if (imageSize.isEmpty()) return out;
    const double w = imageSize.width();
    const double h = imageSize.height();
    out.reserve(lines.size());
    for (const OcrLine &line : lines) {
        const QRect &box = line.box;
        const double bottom = box.y() + box.height();  // one past the last row, counted from the top
        out.push_back({line.text, {box.x() / w, (h - bottom) / h, box.width() / w, box.height() / h}, line.confidence});
    }
    return out;
}

std::vector<RecognizedLine> recognize(QImage image) {
    // Starting an engine reads its whole model: not for a reading already ended.
    if (OcrEngine::stopRequested()) return {};
    OcrEngine *engine = OcrEngine::forThisThread();
    if (!engine) {
        logg(LogArea::ocr, "recognition failed — " + safeLogDescription(QLatin1String(OcrEngine::kErrorDomain),
                                                                        OcrEngine::engineUnavailable));
        return {};
    }
    const QSize size = image.size();
    const int minimumHeight = size.height() > kTallImage ? kTallImageMinimumTextHeight : 0;
    const OcrResult result = engine->recognize(std::move(image), minimumHeight);
    if (!result.ok()) {
        if (result.errorCode == OcrEngine::cancelled) {
            logg(LogArea::ocr, QStringLiteral("recognition cancelled"));
            return {};
        }
        logg(LogArea::ocr, "recognition failed — " + safeLogDescription(result.errorDomain, result.errorCode));
        return {};
    }
    return normalized(result.lines, size);
}

void releaseEngine() {
    OcrEngine::releaseForThisThread();
}

std::vector<RecognizedLine> recognizeFirstClearFrame(
    const QString &path, VideoFrameSource &frames,
    const std::function<std::vector<RecognizedLine>(QImage)> &recognizeImage) {
    std::optional<QImage> frame = frames.frameForText(path);
    if (!frame || frame->isNull()) {
        logg(LogArea::ocr, QStringLiteral("could not extract a video frame"));
        return {};
    }
    return recognizeImage(std::move(*frame));
}

QString fullText(const std::vector<RecognizedLine> &lines) {
    std::vector<RecognizedLine> ordered = lines;
    stableMergeSort(ordered, [](const RecognizedLine &a, const RecognizedLine &b) {
        const double difference = a.box.midY() - b.box.midY();
        if (std::abs(difference) > 0.01) return difference > 0;
        return a.box.x < b.box.x;
    });
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(ordered.size()));
    for (const RecognizedLine &line : ordered) texts << line.text;
    return texts.join(u'\n');
}

std::optional<QString> suggestedTitle(const std::vector<RecognizedLine> &lines) {
    const std::vector<TitleHeuristics::Block> blocks = TitleHeuristics::group(contentLines(lines, 2));
    const TitleHeuristics::Block *winner = TitleHeuristics::best(blocks);
    if (!winner || TitleHeuristics::score(*winner) <= 0) return std::nullopt;
    // Stray marks at the ends go before the cut, so the cut keeps words.
    const QString candidate =
        TitleHeuristics::clean(TitleHeuristics::shorten(TitleHeuristics::withoutEdgeNoise(winner->text), kTitleLimit));
    if (candidate.isEmpty() || startsLikeFragment(candidate) || Graphemes::count(candidate) < 3) {
        logg(LogArea::ocr, QStringLiteral("no title — best candidate rejected as a fragment"));
        return std::nullopt;
    }
    // A title that still shows recognition noise is worse than none: the
    // capture keeps the title of its source window.
    if (TitleHeuristics::isNoise(candidate)) {
        logg(LogArea::ocr, QStringLiteral("no title — best candidate rejected as recognition noise"));
        return std::nullopt;
    }
    return candidate;
}

std::optional<QString> suggestedDescription(const std::vector<RecognizedLine> &lines,
                                            const std::optional<QString> &title) {
    if (!title) return std::nullopt;
    const std::vector<TitleHeuristics::Block> blocks = TitleHeuristics::group(contentLines(lines, 0));
    const TitleHeuristics::Block *winner = TitleHeuristics::best(blocks);
    if (!winner) return std::nullopt;

    // Body text: below the title block, sentences rather than labels, and
    // smaller than the title.
    std::vector<TitleHeuristics::Block> body;
    for (const TitleHeuristics::Block &block : blocks) {
        if (block.top < winner->top && TitleHeuristics::wordCount(block.text) > 4 &&
            block.height < 0.9 * winner->height) {
            body.push_back(block);
        }
    }
    std::stable_sort(body.begin(), body.end(), [](const auto &a, const auto &b) { return a.top > b.top; });

    QStringList pieces;
    qsizetype total = 0;
    for (const TitleHeuristics::Block &block : body) {
        const QString piece = TitleHeuristics::clean(block.text);
        if (piece.isEmpty() || piece == *title) continue;
        pieces << piece;
        total += Graphemes::count(piece);
        if (total > 159) break;
    }
    if (pieces.isEmpty()) return std::nullopt;
    const QString joined = pieces.join(u' ');
    if (Graphemes::count(joined) <= 20) return std::nullopt;
    return Graphemes::left(joined, kDescriptionLimit);
}

}  // namespace TextRecognizer
