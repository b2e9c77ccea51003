#include "platform/ocr/OcrEngine.h"

#include "platform/ocr/OcrInputImage.h"
#include "platform/ocr/OcrPlugin.h"
#include "platform/ocr/OcrStripPlan.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <mutex>
#include <thread>
#include <clocale>
#include <locale.h>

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
    OcrRecognizerFactory factory = nullptr;
    QByteArray dataPath, language;
    bool singleThreaded = true;
    InputForm input = InputForm::colour;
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
    state->recognizers.resize(std::max(1, config.bands));
    state->recognizers[0].reset(state->makeRecognizer());
    if (!state->recognizers[0]) return unavailable();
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
    const QImage input = OcrInputImage::prepare(image, d->input);
    const int ppi = qBound(70, qRound(96 * image.devicePixelRatio()), 2400);
    const std::vector<OcrStrip> strips =
        OcrStripPlan::plan(d->input == InputForm::colour ? input.convertToFormat(QImage::Format_Grayscale8) : input,
                           int(d->recognizers.size()));

    // Each strip's lines, kept in its own slot so that the result reads
    // strip after strip whichever thread read which.
    std::vector<std::vector<OcrLine>> stripLines(strips.size());
    std::vector<OcrRecognizer::Outcome> outcomes(strips.size(), OcrRecognizer::Outcome::cancelled);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&](size_t worker) {
        CNumericLocale numeric;
        std::unique_ptr<OcrRecognizer> &recognizer = d->recognizers[worker];
        while (!failed && !s_cancelled) {
            const size_t i = next++;
            if (i >= strips.size()) return;
            if (!recognizer) recognizer.reset(d->makeRecognizer());
            outcomes[i] = recognizer
                              ? recognizer->recognizeStrip(input, strips[i].top, strips[i].height, ppi, stripLines[i])
                              : OcrRecognizer::Outcome::failed;
            if (outcomes[i] != OcrRecognizer::Outcome::done) failed = true;
        }
    };
    const size_t workers = std::min(d->recognizers.size(), strips.size());
    std::vector<std::thread> helpers;
    for (size_t worker = 1; worker < workers; ++worker) helpers.emplace_back(work, worker);
    work(0);
    for (std::thread &helper : helpers) helper.join();

    OcrResult result;
    for (size_t i = 0; i < strips.size(); ++i) {
        if (s_cancelled || outcomes[i] == OcrRecognizer::Outcome::cancelled) return failure(cancelled);
        if (outcomes[i] == OcrRecognizer::Outcome::failed) return failure(recognitionFailed);
        for (OcrLine &line : stripLines[i]) {
            line.box.translate(0, strips[i].top);
            const int centre = line.box.top() + line.box.height() / 2;
            if (centre < strips[i].ownFrom || centre >= strips[i].ownTo) continue;
            if (line.box.height() < minimumLineHeight) continue;
            result.lines.push_back(std::move(line));
        }
    }
    return result;
}
