#include "platform/ocr/OcrEngine.h"

#include "platform/ocr/OcrInputImage.h"
#include "platform/ocr/OcrPlugin.h"
#include "platform/ocr/OcrStripPlan.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <clocale>
#include <locale.h>
#include <malloc.h>

namespace {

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

std::atomic<bool> s_cancelled{false};
// The flag of the calling thread's innermost StopScope.
thread_local const std::atomic<bool> *t_stop = nullptr;

// Polled by Tesseract between words, on the thread that reads.
bool cancelRequested(void *, int) {
    return s_cancelled.load(std::memory_order_relaxed) || (t_stop && t_stop->load(std::memory_order_relaxed));
}

// Hands the memory an engine's start freed back to the system: the language
// file, read whole to build the model, and what the build used on the way. Not
// done after each page: the next page would fault the same pages in again, and
// trimming after every page (or fixing glibc's mapping threshold so that
// large blocks never stay in the heap) cost a third more CPU time for 4 MB
// less peak.
void releaseStartBuffers() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

OcrResult failure(int code) {
    OcrResult result;
    result.errorDomain = QString::fromLatin1(OcrEngine::kErrorDomain);
    result.errorCode = code;
    return result;
}

}  // namespace

struct OcrEngine::State {
    OcrRecognizerFactory factory = nullptr;
    QByteArray dataPath, language;
    bool singleThreaded = true;
    InputForm input = InputForm::colour;
    int maximumPpi = 0;
    // One recognizer per band read side by side; the first is made with
    // the engine, the others by the thread that first needs them.
    std::vector<std::unique_ptr<OcrRecognizer>> recognizers;

    OcrRecognizer *makeRecognizer() const {
        return factory(dataPath.isEmpty() ? nullptr : dataPath.constData(), language.constData(), singleThreaded,
                       &cancelRequested);
    }
};

OcrEngine::OcrEngine(std::unique_ptr<State> state) : d(std::move(state)) {}

OcrEngine::~OcrEngine() {
    CNumericLocale numeric;
    d->recognizers.clear();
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
    auto state = std::make_unique<State>();
    state->factory = factory;
    state->dataPath = QFile::encodeName(config.dataPath);
    state->language = config.language.toLatin1();
    state->singleThreaded = config.singleThreaded;
    state->input = config.input;
    state->maximumPpi = config.maximumPpi;
    state->recognizers.resize(std::max(1, config.bands));
    state->recognizers[0].reset(state->makeRecognizer());
    if (!state->recognizers[0]) return unavailable();
    releaseStartBuffers();
    return std::unique_ptr<OcrEngine>(new OcrEngine(std::move(state)));
}

void OcrEngine::cancelAll() {
    s_cancelled = true;
}

bool OcrEngine::isCancelled() {
    return s_cancelled;
}

OcrEngine::StopScope::StopScope(const std::atomic<bool> &stop) : m_previous(t_stop) {
    t_stop = &stop;
}

OcrEngine::StopScope::~StopScope() {
    t_stop = m_previous;
}

bool OcrEngine::stopRequested() {
    return cancelRequested(nullptr, 0);
}

namespace {

struct ThreadEngine {
    std::unique_ptr<OcrEngine> engine;
    bool tried = false;
};
thread_local ThreadEngine t_engine;

}  // namespace

OcrEngine *OcrEngine::forThisThread() {
    if (!t_engine.tried) {
        t_engine.tried = true;
        t_engine.engine = create(Config{});
    }
    return t_engine.engine.get();
}

void OcrEngine::releaseForThisThread() {
    if (!t_engine.engine) return;
    t_engine.engine.reset();
    t_engine.tried = false;
    releaseStartBuffers();
}

OcrResult OcrEngine::recognize(QImage image, int minimumLineHeight) {
    if (image.isNull() || image.width() > kMaxSide || image.width() < 1 || image.height() < 1) {
        return failure(badImage);
    }
    int ppi = qBound(70, qRound(96 * image.devicePixelRatio()), 2400);
    const QSize original = image.size();
    // The caller's pixels go here unless it kept a copy of its own.
    QImage input = OcrInputImage::prepare(std::move(image), d->input);
    // A HiDPI image is read at the engine's resolution: `scale` maps its
    // boxes back. Rescaling by less than a fifth is not worth its cost.
    double scale = 1;
    if (d->maximumPpi > 0 && d->input != InputForm::binarised && ppi * 4 > d->maximumPpi * 5) {
        scale = double(d->maximumPpi) / ppi;
        const QSize size(std::max(1, qRound(original.width() * scale)), std::max(1, qRound(original.height() * scale)));
        input = OcrInputImage::scaledDown(std::move(input), size);
        ppi = d->maximumPpi;
    }
    const std::vector<OcrStrip> strips =
        OcrStripPlan::plan(d->input == InputForm::colour ? input.convertToFormat(QImage::Format_Grayscale8) : input,
                           int(d->recognizers.size()));

    // Each strip's lines, kept in its own slot so that the result reads
    // strip after strip whichever thread read which.
    std::vector<std::vector<OcrLine>> stripLines(strips.size());
    std::vector<OcrRecognizer::Outcome> outcomes(strips.size(), OcrRecognizer::Outcome::cancelled);
    std::atomic<size_t> next{0}, copied{0};
    std::atomic<bool> failed{false};
    const size_t workers = std::min(d->recognizers.size(), strips.size());
    // An engine not yet started starts before anyone reads: a start reads
    // the whole language file and builds a model, and beside another
    // engine's page analysis those buffers would add to the peak. Only the
    // first page read on several engines waits for it.
    std::latch started{static_cast<std::ptrdiff_t>(workers)};
    // The band threads stop with the calling thread's scope.
    const std::atomic<bool> *const stop = t_stop;
    auto work = [&](size_t worker) {
        CNumericLocale numeric;
        if (worker != 0) t_stop = stop;
        std::unique_ptr<OcrRecognizer> &recognizer = d->recognizers[worker];
        if (!recognizer) {
            recognizer.reset(d->makeRecognizer());
            releaseStartBuffers();
        }
        started.arrive_and_wait();
        // A helper whose engine could not start leaves its share to the
        // others (the first engine always runs).
        if (!recognizer) return;
        while (!failed && !stopRequested()) {
            const size_t i = next++;
            if (i >= strips.size()) return;
            recognizer->setStrip(input, strips[i].top, strips[i].height, ppi);
            // Once every strip has been copied, the page is let go before
            // the engines' analysis is at its largest.
            if (++copied == strips.size()) input = QImage();
            outcomes[i] = recognizer->recognizeStrip(stripLines[i]);
            if (outcomes[i] != OcrRecognizer::Outcome::done) failed = true;
        }
    };
    std::vector<std::thread> helpers;
    for (size_t worker = 1; worker < workers; ++worker) helpers.emplace_back(work, worker);
    work(0);
    for (std::thread &helper : helpers) helper.join();

    OcrResult result;
    for (size_t i = 0; i < strips.size(); ++i) {
        if (stopRequested() || outcomes[i] == OcrRecognizer::Outcome::cancelled) return failure(cancelled);
        if (outcomes[i] == OcrRecognizer::Outcome::failed) return failure(recognitionFailed);
        for (OcrLine &line : stripLines[i]) {
            line.box.translate(0, strips[i].top);
            const int centre = line.box.top() + line.box.height() / 2;
            if (centre < strips[i].ownFrom || centre >= strips[i].ownTo) continue;
            if (scale != 1) {
                const QRectF box = line.box;
                line.box =
                    QRectF(box.topLeft() / scale, box.size() / scale).toAlignedRect() & QRect(QPoint(), original);
            }
            if (line.box.height() < minimumLineHeight) continue;
            result.lines.push_back(std::move(line));
        }
    }
    return result;
}
