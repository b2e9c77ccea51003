#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// One line of text found in an image: its text (UTF-8 decoded, trimmed, never
// empty), its box in image pixels (origin top left) and the engine's
// confidence from 0 to 1.
struct OcrLine {
    QString text;
    QRect box;
    float confidence = 0;
};

// The lines of one image in the engine's reading order, or why there are none.
struct OcrResult {
    std::vector<OcrLine> lines;
    QString errorDomain;  // empty on success
    int errorCode = 0;

    bool ok() const { return errorDomain.isEmpty(); }
};

// Text recognition with Tesseract (LSTM engine, English). An engine is
// expensive to start (the language model loads in ~100 ms) and cheap to
// reuse, and a Tesseract instance must not be used by two threads at once,
// so each worker thread keeps one of its own: forThisThread().
//
// Tesseract parses numbers with the C library, so recognition runs with the
// C numeric locale on the calling thread only. Its OpenMP loops would start
// a team of threads per line on top of our own workers; each engine keeps
// those loops on the calling thread (the same as OMP_THREAD_LIMIT=1) unless
// told otherwise, and runs them there by a plain call, without the OpenMP
// runtime setting up a team of one for each (a fifth of a page's time).
class OcrEngine {
public:
    static constexpr const char *kErrorDomain = "OcrEngine";
    enum ErrorCode {
        engineUnavailable = 1,  // no language data, or Tesseract refused to start
        badImage = 2,           // null, empty or beyond the size Tesseract takes
        recognitionFailed = 3,
        cancelled = 4,  // cancelAll() ended it
    };

    // The form the image is handed to Tesseract in (see engineInput()).
    enum class InputForm { colour, grey, binarised };

    struct Config {
        QString dataPath;  // folder of the .traineddata files; empty: TESSDATA_PREFIX or the system's
        QString language = QStringLiteral("eng");
        bool singleThreaded = true;
        InputForm input = InputForm::grey;
        // Engines reading bands of one image side by side, each on a thread
        // of its own (the calling thread reads the first); 1 reads on the
        // calling thread alone. Two read a 1080p page in about half the
        // time, but each engine holds ~11 MB of model (9 MB of it the
        // legacy classifier and ambiguity tables Tesseract loads even for
        // its LSTM engine) and keeps its line recognizer's buffers between
        // pages: two peak 4-5 MB over the tesseract command line on a 1080p
        // page, one 11 MB under it, so the app reads with one. A second
        // engine starts with the first page tall enough for two bands.
        int bands = 1;
        // Images of a higher resolution than this (HiDPI captures, 192 ppi
        // at a device pixel ratio of 2) are read scaled down to it: their
        // text is twice the size Tesseract reads well, and a 4K page at
        // 128 ppi is read in about four fifths of the time of the whole one,
        // its words as well (a point less in a hundred on the web pages of
        // bench_ocr_pages). Boxes come back in the image's own pixels. 0
        // reads every image at its own size; binarised input is never scaled.
        int maximumPpi = 128;
    };

    // Starts an engine; nullptr (and `error`, the log form "domain:code")
    // when it cannot start.
    static std::unique_ptr<OcrEngine> create(const Config &config, QString *error = nullptr);
    // The calling thread's engine with the default configuration, started
    // on first use and kept until the thread ends or releases it; nullptr
    // when it cannot start.
    static OcrEngine *forThisThread();
    // Ends the calling thread's engine and gives its memory (the model, some
    // 15 MiB, and its buffers) back to the system; the next forThisThread()
    // starts another.
    static void releaseForThisThread();

    ~OcrEngine();
    OcrEngine(const OcrEngine &) = delete;
    OcrEngine &operator=(const OcrEngine &) = delete;

    // Recognizes the text lines of `image` (any format; transparent pixels
    // count as white), a tall image in strips (see OcrStripPlan).
    // Lines shorter than `minimumLineHeight` pixels are dropped. Blocks the
    // calling thread for the whole recognition.
    //
    // The image is taken by value: a caller that hands it over with
    // std::move lets its pixels go once the engine's 8-bit copy is made,
    // before Tesseract's own buffers are at their largest (a decoded 4K
    // screenshot is 33 MB); the copy goes once every strip is in an engine.
    OcrResult recognize(QImage image, int minimumLineHeight = 0);

    // Ends every recognition under way (between words) and every later one
    // at once, with `cancelled`: the app is quitting and a long Scroll Snip
    // must not hold it up. Thread-safe; cannot be undone.
    static void cancelAll();
    static bool isCancelled();

    // While one lives, the recognitions the calling thread runs (and the
    // band threads they start) end between words, with `cancelled`, once
    // `stop` is set: an owner that goes away ends its own reading without
    // ending anyone else's. Scopes nest; the flag must outlive the scope.
    class StopScope {
    public:
        explicit StopScope(const std::atomic<bool> &stop);
        ~StopScope();
        StopScope(const StopScope &) = delete;
        StopScope &operator=(const StopScope &) = delete;

    private:
        const std::atomic<bool> *m_previous;
    };
    // Whether a recognition on the calling thread is to end now: cancelAll()
    // or the flag of its StopScope.
    static bool stopRequested();

    // The largest side Tesseract accepts, in pixels.
    static constexpr int kMaxSide = 32767;

private:
    struct State;
    explicit OcrEngine(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};
