#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/RecognizedLine.h"
#include "capture/vault/TitleGenerator.h"
#include "support/SerialQueue.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QRect>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LanguageModelBackend;
class VaultSettings;
class VideoFrameSource;

// What the vault reads text and names with. The defaults are the real ones
// (Tesseract, the video frame reader, this system's language model); tests
// hand in fakes.
struct TextRecognitionBackends {
    std::function<std::vector<RecognizedLine>(QImage)> recognizeImage;
    std::shared_ptr<VideoFrameSource> videoFrames;
    std::shared_ptr<LanguageModelBackend> languageModel;
    // Run on the recognition worker once it has been idle for
    // `recognizerKeptMs`: the engine's model and buffers go until the next
    // capture. A burst of snips reuses the engine; an idle app does not keep it.
    std::function<void()> releaseRecognizer;
    int recognizerKeptMs = 20000;

    static TextRecognitionBackends standard();
};

// The Capture Vault's automatic naming: reads each capture's text on one
// worker ("com.quibra.capturehistory.ocr", one capture at a time), derives a
// title and description from its layout, then asks the language model for
// better names. The store applies the results (see CaptureHistoryText);
// this part decides what runs and when.
//
// Passes wait in a list on the main thread and go to the worker one at a
// time, so each pass starts with a fresh look: a record that was recognized
// meanwhile, removed, or the setting turned off, is skipped. A record is
// queued at most once. Explicit requests (Copy Text) go before automatic
// passes and run whatever the setting says.
class CaptureHistoryNaming : public QObject {
    Q_OBJECT

public:
    struct Recognition {
        QString text;
        std::optional<QString> title;
        std::optional<QString> caption;
    };
    struct Handlers {
        // Whether the record is still in the vault without recognized text.
        std::function<bool(const QUuid &)> needsText;
        std::function<void(const QUuid &, const Recognition &)> recognized;
        std::function<void(const QUuid &, const TitleGenerator::Naming &)> refined;
    };

    CaptureHistoryNaming(const VaultSettings &settings, Handlers handlers, QObject *parent = nullptr);
    // Drops the passes still waiting and ends the one running (its text is
    // read again at the next backfill); waits only for it to stop.
    ~CaptureHistoryNaming() override;

    void setBackends(TextRecognitionBackends backends);
    const TextRecognitionBackends &backends() const { return m_backends; }

    // Queues the automatic pass of a new or unrecognized capture.
    // `ownWindows`: where our own windows were in the picture (its pixels);
    // their text is ours, not the capture's, and is not read.
    void recognize(const CaptureHistoryRecord &record, const QList<QRect> &ownWindows = {});
    // `image` with `regions` painted over in one flat colour, so recognition
    // finds no text there.
    static QImage blanked(QImage image, const QList<QRect> &regions);
    // Queues a pass for each record without text that is not queued yet; the
    // number of passes queued.
    int backfill(const std::vector<CaptureHistoryRecord> &records);
    // Recognizes now (ahead of automatic passes), setting or not; `done` gets
    // the full text on the main thread after the result was applied.
    void recognizeNow(const CaptureHistoryRecord &record, std::function<void(const QString &)> done);
    // Forgets the automatic passes not yet started (the setting went off).
    void dropAutomaticPasses();
    // Asks the language model for names for `text` (main thread).
    void refine(const QUuid &id, const QString &text);

    // Automatic names replace automatic or generic ones, never the user's:
    // the title while it is automatic or its kind's placeholder (but not
    // with a partial read of it: the window's whole title stays), the
    // caption while there is none or it is automatic. True when either changed.
    static bool applyNames(CaptureHistoryRecord &record, const std::optional<QString> &title,
                           const std::optional<QString> &caption);

    // A pass for the record waits or runs.
    bool isQueued(const QUuid &id) const { return m_queued.contains(id); }
    // Nothing queued and nothing running, model requests included.
    bool isIdle() const { return m_pending.empty() && !m_running && m_modelRequests == 0; }

Q_SIGNALS:
    // The last queued pass or model request finished (tests and benchmarks wait for it).
    void becameIdle();

private:
    struct Pass {
        QUuid id;
        CaptureHistoryKind kind = CaptureHistoryKind::screenshot;
        QString filePath;
        std::function<void(const QString &)> done;  // set for explicit requests
        QList<QRect> ownWindows;
    };

    void pump();
    void start(Pass pass);
    void finished(const Pass &pass, const std::optional<Recognition> &result);
    void checkIdle();
    // nullopt when the capture's image cannot be read: nothing is applied.
    static std::optional<Recognition> run(const Pass &pass, const TextRecognitionBackends &backends);

    const VaultSettings &m_settings;
    Handlers m_handlers;
    TextRecognitionBackends m_backends;
    std::deque<Pass> m_pending;
    QSet<QUuid> m_queued;
    bool m_running = false;
    int m_modelRequests = 0;
    // Started when the last pass ended; the recognizer is released when it fires.
    QTimer m_releaseTimer;
    // The reason last logged for not asking the model: logged once, not
    // after every capture, until it changes.
    std::optional<QString> m_loggedUnavailable;
    // Set when this part goes: the running pass stops reading (OcrEngine::StopScope).
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // Last: they finish their running job before anything above goes away.
    SerialQueue m_modelQueue{QStringLiteral("com.quibra.capturehistory.naming"), SerialQueue::Priority::background};
    // Its worker (and the engine it holds) outlives the quiet spell after
    // which the engine is released (recognizerKeptMs), so a burst of
    // captures reuses one engine.
    SerialQueue m_ocrQueue{QStringLiteral("com.quibra.capturehistory.ocr"), SerialQueue::Priority::background,
                           std::chrono::milliseconds(25000)};
};
