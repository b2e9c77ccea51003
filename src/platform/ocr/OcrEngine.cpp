#include "platform/ocr/OcrEngine.h"

#include "platform/ocr/OcrPlugin.h"

#include <QByteArray>
#include <QFile>
#include <QPainter>

#include <array>
#include <atomic>
#include <mutex>
#include <clocale>
#include <locale.h>

namespace {

// Tall images (long Scroll Snips) are recognized in strips, one after the
// other: Tesseract's page layout analysis grows faster than the page, so a
// 1500 x 20000 snip takes four times as long in one piece as in strips of
// 2048 rows. The strips overlap so that a line cut by one strip's edge is
// whole in its neighbour; each line belongs to the strip that holds its
// centre in its share of the overlaps, which is right for lines up to the
// overlap's height.
constexpr int kStripHeight = 2048;
constexpr int kStripOverlap = 256;

// The C numeric locale on this thread only, for as long as it lives; other
// threads (and the GUI's number formatting) keep theirs.
class CNumericLocale {
public:
    CNumericLocale() {
        const locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
        m_locale = base ? newlocale(LC_NUMERIC_MASK, "C", base) : static_cast<locale_t>(0);
        if (!m_locale && base) freelocale(base);
        if (m_locale) m_previous = uselocale(m_locale);
    }
    ~CNumericLocale() {
        if (!m_locale) return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t m_locale = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};

// The image over white (transparent pixels count as white), in the form the
// engine is given: 24-bit colour, which Tesseract thresholds channel by
// channel, 8-bit grey, or grey already thresholded to black and white.
QImage opaqueOverWhite(const QImage &image) {
    if (!image.hasAlphaChannel()) return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

// Otsu's threshold of an 8-bit grey image: the level that best splits its
// histogram into two classes.
int otsuThreshold(const QImage &grey) {
    std::array<quint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) ++histogram[row[x]];
    }
    const double total = double(grey.width()) * grey.height();
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += double(i) * double(histogram[i]);
    double sumBelow = 0, countBelow = 0, best = -1;
    int threshold = 128;
    for (int i = 0; i < 256; ++i) {
        countBelow += double(histogram[i]);
        if (countBelow == 0) continue;
        const double countAbove = total - countBelow;
        if (countAbove == 0) break;
        sumBelow += double(i) * double(histogram[i]);
        const double meanBelow = sumBelow / countBelow, meanAbove = (sumAll - sumBelow) / countAbove;
        const double between = countBelow * countAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            threshold = i;
        }
    }
    return threshold;
}

QImage engineInput(const QImage &image, OcrEngine::InputForm form) {
    const QImage opaque = opaqueOverWhite(image);
    if (form == OcrEngine::InputForm::colour) return opaque.convertToFormat(QImage::Format_RGB888);
    QImage grey = opaque.convertToFormat(QImage::Format_Grayscale8);
    if (form == OcrEngine::InputForm::grey) return grey;
    const int threshold = otsuThreshold(grey);
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) row[x] = row[x] > threshold ? 255 : 0;
    }
    return grey;
}

std::atomic<bool> s_cancelled{false};

bool cancelRequested(void *, int) {
    return s_cancelled.load(std::memory_order_relaxed);
}

OcrResult failure(int code) {
    OcrResult result;
    result.errorDomain = QString::fromLatin1(OcrEngine::kErrorDomain);
    result.errorCode = code;
    return result;
}

}  // namespace

struct OcrEngine::State {
    std::unique_ptr<OcrRecognizer> recognizer;
    InputForm input = InputForm::colour;
};

OcrEngine::OcrEngine(std::unique_ptr<State> state) : d(std::move(state)) {}

OcrEngine::~OcrEngine() {
    CNumericLocale numeric;
    d->recognizer.reset();
}

std::unique_ptr<OcrEngine> OcrEngine::create(const Config &config, QString *error) {
    auto unavailable = [error] {
        if (error) *error = QStringLiteral("%1:%2").arg(QLatin1String(kErrorDomain)).arg(engineUnavailable);
        return nullptr;
    };
    QString loadError;
    const OcrRecognizerFactory factory = OcrPlugin::factory(&loadError);
    if (!factory) {
        static std::once_flag reported;
        std::call_once(reported,
                       [&loadError] { qWarning("quibra: text recognition unavailable: %s", qPrintable(loadError)); });
        return unavailable();
    }
    CNumericLocale numeric;
    const QByteArray dataPath = QFile::encodeName(config.dataPath);
    const QByteArray language = config.language.toLatin1();
    auto state = std::make_unique<State>();
    state->input = config.input;
    state->recognizer.reset(factory(dataPath.isEmpty() ? nullptr : dataPath.constData(), language.constData(),
                                    config.singleThreaded, &cancelRequested));
    if (!state->recognizer) return unavailable();
    return std::unique_ptr<OcrEngine>(new OcrEngine(std::move(state)));
}

void OcrEngine::cancelAll() {
    s_cancelled = true;
}

bool OcrEngine::isCancelled() {
    return s_cancelled;
}

OcrEngine *OcrEngine::forThisThread() {
    thread_local std::unique_ptr<OcrEngine> engine;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        engine = create(Config{});
    }
    return engine.get();
}

OcrResult OcrEngine::recognize(const QImage &image, int minimumLineHeight) {
    if (image.isNull() || image.width() > kMaxSide || image.width() < 1 || image.height() < 1) {
        return failure(badImage);
    }
    CNumericLocale numeric;

    const QImage input = engineInput(image, d->input);
    const int ppi = qBound(70, qRound(96 * image.devicePixelRatio()), 2400);
    OcrResult result;
    for (int stripTop = 0; stripTop < input.height(); stripTop += kStripHeight - kStripOverlap) {
        const int stripHeight = std::min(kStripHeight, input.height() - stripTop);
        const bool first = stripTop == 0;
        const bool last = stripTop + stripHeight >= input.height();
        // Lines whose centre lies in this strip's share of the overlaps.
        const int ownFrom = first ? 0 : stripTop + kStripOverlap / 2;
        const int ownTo = last ? input.height() : stripTop + kStripHeight - kStripOverlap / 2;

        if (s_cancelled) return failure(cancelled);
        std::vector<OcrLine> lines;
        switch (d->recognizer->recognizeStrip(input, stripTop, stripHeight, ppi, lines)) {
            case OcrRecognizer::Outcome::done:
                break;
            case OcrRecognizer::Outcome::cancelled:
                return failure(cancelled);
            case OcrRecognizer::Outcome::failed:
                return failure(s_cancelled ? cancelled : recognitionFailed);
        }
        for (OcrLine &line : lines) {
            line.box.translate(0, stripTop);
            const int centre = line.box.top() + line.box.height() / 2;
            if (centre < ownFrom || centre >= ownTo) continue;
            if (line.box.height() < minimumLineHeight) continue;
            result.lines.push_back(std::move(line));
        }
        if (last) break;
    }
    return result;
}
