#include "platform/ocr/OcrEngine.h"

#include <QByteArray>
#include <QFile>
#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <atomic>
#include <clocale>
#include <dlfcn.h>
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

// Keeps Tesseract's OpenMP loops on the calling thread, as OMP_THREAD_LIMIT=1
// would: with no active parallel levels, every parallel region runs as a
// team of one. The variable itself is read once when the OpenMP runtime
// loads, before main(), so the setting is made through the runtime Tesseract
// brought in (found at run time: nothing to do when it was built without
// OpenMP, and no second OpenMP runtime is linked in by us).
void keepOpenMpOnThisThread() {
    using SetLevels = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setLevels) setLevels(0);
}

// 8-bit grey, the form Tesseract binarizes from; transparency over white.
QImage greyscale(const QImage &image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Grayscale8);
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque.convertToFormat(QImage::Format_Grayscale8);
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
    tesseract::TessBaseAPI api;
    bool singleThreaded = true;
};

OcrEngine::OcrEngine(std::unique_ptr<State> state) : d(std::move(state)) {}

OcrEngine::~OcrEngine() {
    CNumericLocale numeric;
    d->api.End();
}

std::unique_ptr<OcrEngine> OcrEngine::create(const Config &config, QString *error) {
    CNumericLocale numeric;
    auto state = std::make_unique<State>();
    state->singleThreaded = config.singleThreaded;
    const QByteArray dataPath = QFile::encodeName(config.dataPath);
    const QByteArray language = config.language.toLatin1();
    // The LSTM engine alone: the legacy one is slower and worse on screen text.
    const int status = state->api.Init(dataPath.isEmpty() ? nullptr : dataPath.constData(), language.constData(),
                                       tesseract::OEM_LSTM_ONLY);
    if (status != 0) {
        if (error) *error = QStringLiteral("%1:%2").arg(QLatin1String(kErrorDomain)).arg(engineUnavailable);
        return nullptr;
    }
    // Full page layout: screens hold columns, panels and scattered labels.
    state->api.SetPageSegMode(tesseract::PSM_AUTO);
    // No debug output on stderr for every image.
    state->api.SetVariable("debug_file", "/dev/null");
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
    if (d->singleThreaded) keepOpenMpOnThisThread();

    const QImage grey = greyscale(image);
    const int ppi = qBound(70, qRound(96 * image.devicePixelRatio()), 2400);
    OcrResult result;
    for (int stripTop = 0; stripTop < grey.height(); stripTop += kStripHeight - kStripOverlap) {
        const int stripHeight = std::min(kStripHeight, grey.height() - stripTop);
        const bool first = stripTop == 0;
        const bool last = stripTop + stripHeight >= grey.height();
        // Lines whose centre lies in this strip's share of the overlaps.
        const int ownFrom = first ? 0 : stripTop + kStripOverlap / 2;
        const int ownTo = last ? grey.height() : stripTop + kStripHeight - kStripOverlap / 2;

        if (s_cancelled) {
            d->api.Clear();
            return failure(cancelled);
        }
        d->api.SetImage(grey.constScanLine(stripTop), grey.width(), stripHeight, 1,
                        static_cast<int>(grey.bytesPerLine()));
        d->api.SetSourceResolution(ppi);
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = &cancelRequested;
        const bool failed = d->api.Recognize(&monitor) != 0;
        if (failed || s_cancelled) {
            d->api.Clear();
            return failure(s_cancelled ? cancelled : recognitionFailed);
        }
        std::unique_ptr<tesseract::ResultIterator> it(d->api.GetIterator());
        if (it) {
            do {
                if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
                std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                const QString text = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
                int left = 0, top = 0, right = 0, bottom = 0;
                if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                    continue;
                }
                const QRect box(left, stripTop + top, right - left, bottom - top);
                const int centre = box.top() + box.height() / 2;
                if (centre < ownFrom || centre >= ownTo) continue;
                if (box.height() < minimumLineHeight) continue;
                const float confidence = qBound(0.0f, it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 1.0f);
                result.lines.push_back({text, box, confidence});
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        if (last) break;
    }
    d->api.Clear();
    return result;
}
