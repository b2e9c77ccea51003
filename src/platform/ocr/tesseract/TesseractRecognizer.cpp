// The Tesseract recognizer, loaded at first use by OcrEngine (OcrPlugin).

#include "platform/ocr/OcrRecognizer.h"
#include "platform/ocr/tesseract/SerialOpenMp.h"
#include "platform/ocr/tesseract/StrideIndexing.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <memory>

namespace {

// Keeps Tesseract's OpenMP loops on the calling thread, as OMP_THREAD_LIMIT=1
// would: with no active parallel levels, every parallel region runs as a
// team of one. The variable itself is read once when the OpenMP runtime
// loads, so the setting is made through the runtime Tesseract brought in.
// That runtime may have come with this plugin, outside the global symbol
// scope, so it is looked up by name (nothing to do when Tesseract was built
// without it). Where the regions run by a plain call (SerialOpenMp), this
// only covers a region the stand-ins hand on.
void keepOpenMpOnThisThread() {
    using SetLevels = void (*)(int);
    static const SetLevels setLevels = [] {
        void *runtime = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return runtime ? reinterpret_cast<SetLevels>(dlsym(runtime, "omp_set_max_active_levels")) : nullptr;
    }();
    if (setLevels) setLevels(0);
}

class TesseractRecognizer final : public OcrRecognizer {
public:
    TesseractRecognizer(bool singleThreaded, bool (*cancel)(void *, int))
        : m_singleThreaded(singleThreaded), m_cancel(cancel) {}
    ~TesseractRecognizer() override { m_api.End(); }

    bool start(const char *dataPath, const char *language) {
        // The LSTM engine alone: the legacy one is slower and worse on screen text.
        if (m_api.Init(dataPath, language, tesseract::OEM_LSTM_ONLY) != 0) return false;
        // Full page layout: screens hold columns, panels and scattered labels.
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
        // No debug output on stderr for every image.
        m_api.SetVariable("debug_file", "/dev/null");
        return true;
    }

    void setStrip(const QImage &image, int top, int height, int ppi) override {
        m_api.SetImage(image.constScanLine(top), image.width(), height, image.depth() / 8,
                       static_cast<int>(image.bytesPerLine()));
        m_api.SetSourceResolution(ppi);
    }

    Outcome recognizeStrip(std::vector<OcrLine> &lines) override {
        if (m_singleThreaded) keepOpenMpOnThisThread();
        const SerialOpenMp::OnThisThread serial(m_singleThreaded);
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = m_cancel;
        const bool failed = m_api.Recognize(&monitor) != 0;
        const bool cancelled = m_cancel && m_cancel(nullptr, 0);
        if (failed || cancelled) {
            m_api.Clear();
            return cancelled ? Outcome::cancelled : Outcome::failed;
        }
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (it) {
            do {
                if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
                std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                const QString text = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
                int left = 0, boxTop = 0, right = 0, bottom = 0;
                if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &boxTop, &right, &bottom)) {
                    continue;
                }
                const float confidence = qBound(0.0f, it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 1.0f);
                lines.push_back({text, QRect(left, boxTop, right - left, bottom - boxTop), confidence});
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        m_api.Clear();
        return Outcome::done;
    }

private:
    tesseract::TessBaseAPI m_api;
    bool m_singleThreaded;
    bool (*m_cancel)(void *, int);
};

}  // namespace

extern "C" __attribute__((visibility("default"))) OcrRecognizer *quibra_create_ocr_recognizer(
    const char *dataPath, const char *language, bool singleThreaded, bool (*cancel)(void *, int)) {
    // Tesseract is loaded (with this plugin) by now.
    SerialOpenMp::install();
    StrideIndexing::install();
    auto recognizer = std::make_unique<TesseractRecognizer>(singleThreaded, cancel);
    if (!recognizer->start(dataPath, language)) return nullptr;
    return recognizer.release();
}
