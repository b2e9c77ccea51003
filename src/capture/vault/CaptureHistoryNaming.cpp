#include "capture/vault/CaptureHistoryNaming.h"

#include "capture/vault/ImageFileReader.h"

#include "core/OwnNoticeTexts.h"
#include "core/RecordingBarNotes.h"

#include "capture/vault/TextRecognizer.h"
#include "capture/vault/TitleHeuristics.h"
#include "capture/vault/VaultSettings.h"
#include "capture/vault/VideoFrameSource.h"
#include "capture/vault/VideoTextFrames.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/UnavailableLanguageModelBackend.h"
#include "support/AppLog.h"
#include "support/JsonAdapters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

TextRecognitionBackends TextRecognitionBackends::standard() {
    return {&TextRecognizer::recognize, std::make_shared<VideoTextFrames>(),
            std::make_shared<UnavailableLanguageModelBackend>(), &TextRecognizer::releaseEngine};
}

CaptureHistoryNaming::CaptureHistoryNaming(const VaultSettings &settings, Handlers handlers, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_handlers(std::move(handlers)),
      m_backends(TextRecognitionBackends::standard()) {
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] {
        if (m_running || !m_backends.releaseRecognizer) return;
        // Queued behind any pass: a pass that starts later finds no engine
        // and starts one.
        m_ocrQueue.async([release = m_backends.releaseRecognizer] { release(); });
    });
}

CaptureHistoryNaming::~CaptureHistoryNaming() {
    m_pending.clear();
    // The pass under way ends between words: its result would be applied
    // to nothing, and the record, still without text, is read again by the
    // next backfill. A long Scroll Snip read at background priority on a
    // busy machine took tens of seconds, all of it spent waiting here.
    m_stop->store(true);
}

bool CaptureHistoryNaming::applyNames(CaptureHistoryRecord &record, const std::optional<QString> &title,
                                      const std::optional<QString> &caption) {
    bool named = false;
    // An automatic title from the window is whole; a read of it is not better.
    const bool partial = title && record.titleIsAuto && TitleHeuristics::isPartialReadOf(*title, record.title);
    if (title && !partial && (record.titleIsAuto || record.hasGenericTitle())) {
        record.title = *title;
        record.titleIsAuto = true;
        named = true;
    }
    if (caption && (!record.caption || record.captionIsAuto)) {
        record.caption = caption;
        record.captionIsAuto = true;
        named = true;
    }
    return named;
}

void CaptureHistoryNaming::setBackends(TextRecognitionBackends backends) {
    m_backends = std::move(backends);
}

void CaptureHistoryNaming::recognize(const CaptureHistoryRecord &record, const QList<QRect> &ownWindows) {
    if (!m_settings.textRecognition() || record.ocrText || m_queued.contains(record.id)) return;
    m_queued.insert(record.id);
    m_pending.push_back({record.id, record.kind, record.filePath, {}, ownWindows});
    pump();
}

QImage CaptureHistoryNaming::blanked(QImage image, const QList<QRect> &regions) {
    if (regions.isEmpty() || image.isNull()) return image;
    const qreal ratio = image.devicePixelRatio();
    // QPainter draws on neither indexed nor one-bit pictures.
    if (image.format() < QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);  // the regions are in the image's pixels
    QPainter painter(&image);
    const QRect all = image.rect();
    for (const QRect &region : regions) {
        // In the colour just outside its corner, so the blank adds no edge
        // of its own to the text around it.
        const QPoint outside(std::clamp(region.left() - 1, 0, all.right()),
                             std::clamp(region.top() - 1, 0, all.bottom()));
        painter.fillRect(region.intersected(all), image.pixelColor(outside));
    }
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

int CaptureHistoryNaming::backfill(const std::vector<CaptureHistoryRecord> &records) {
    int queued = 0;
    for (const CaptureHistoryRecord &record : records) {
        if (record.ocrText || m_queued.contains(record.id)) continue;
        m_queued.insert(record.id);
        m_pending.push_back({record.id, record.kind, record.filePath, {}, {}});
        ++queued;
    }
    pump();
    return queued;
}

void CaptureHistoryNaming::recognizeNow(const CaptureHistoryRecord &record, std::function<void(const QString &)> done) {
    // The automatic pass of the same record, if queued, is this one now.
    std::erase_if(m_pending, [&](const Pass &p) { return p.id == record.id && !p.done; });
    m_queued.insert(record.id);
    const auto firstAutomatic = std::find_if(m_pending.begin(), m_pending.end(), [](const Pass &p) { return !p.done; });
    m_pending.insert(firstAutomatic, {record.id, record.kind, record.filePath, std::move(done), {}});
    pump();
}

void CaptureHistoryNaming::dropAutomaticPasses() {
    std::erase_if(m_pending, [this](const Pass &p) {
        if (p.done) return false;
        m_queued.remove(p.id);
        return true;
    });
    checkIdle();
}

void CaptureHistoryNaming::pump() {
    while (!m_running && !m_pending.empty()) {
        Pass pass = std::move(m_pending.front());
        m_pending.pop_front();
        const bool wanted =
            pass.done || (m_settings.textRecognition() && (!m_handlers.needsText || m_handlers.needsText(pass.id)));
        if (!wanted) {
            m_queued.remove(pass.id);
            continue;
        }
        start(std::move(pass));
    }
    checkIdle();
}

void CaptureHistoryNaming::start(Pass pass) {
    m_running = true;
    m_releaseTimer.stop();
    m_ocrQueue.async([this, pass = std::move(pass), backends = m_backends, stop = m_stop]() mutable {
        const OcrEngine::StopScope scope(*stop);
        if (stop->load()) return;
        const std::optional<Recognition> result = run(pass, backends);
        if (stop->load()) return;
        // Dropped by Qt when this part is gone before the call is delivered.
        QMetaObject::invokeMethod(
            this, [this, pass = std::move(pass), result] { finished(pass, result); }, Qt::QueuedConnection);
    });
}

std::optional<CaptureHistoryNaming::Recognition> CaptureHistoryNaming::run(const Pass &pass,
                                                                           const TextRecognitionBackends &backends) {
    QElapsedTimer timer;
    timer.start();
    const QString shortId = JsonAdapters::uuidString(pass.id).left(8);
    std::vector<RecognizedLine> lines;
    if (pass.kind == CaptureHistoryKind::video) {
        if (backends.videoFrames && backends.recognizeImage) {
            lines =
                TextRecognizer::recognizeFirstClearFrame(pass.filePath, *backends.videoFrames, backends.recognizeImage);
        }
        // Our recording bar may be in the frame: its texts name nothing.
        std::erase_if(lines, [](const RecognizedLine &line) { return RecordingBarNotes::isBarText(line.text); });
    } else {
        QFile file(pass.filePath);
        if (file.open(QIODevice::ReadOnly) && !ImageFileReader::pngChunksPlausible(file)) {
            logg(LogArea::ocr, "image of record " + shortId + " damaged; not recognised");
            return Recognition{};
        }
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        const QSize stored = reader.size();
        if (stored.isValid() && !ImageFileReader::fitsWholeDecode(stored)) {
            // Refused, not retried at every start: it stays as large. (A
            // file that does not read yet is tried again later, below.)
            logg(LogArea::ocr, "image of record " + shortId + " too large for text recognition");
            return Recognition{};
        }
        QImage image = reader.read();
        // Ending (the vault goes): no engine is started for a result no one reads.
        if (OcrEngine::stopRequested()) return std::nullopt;
        if (image.isNull()) {
            logg(LogArea::ocr, "no image for record " + shortId);
            return std::nullopt;  // left unrecognized: the next backfill tries again
        }
        // Read for this alone: the engine lets it go once it has its copy.
        if (backends.recognizeImage) lines = backends.recognizeImage(blanked(std::move(image), pass.ownWindows));
    }
    Recognition result;
    result.text = TextRecognizer::fullText(lines);
    // The words of a notice of ours on screen at the time name nothing.
    std::erase_if(lines, [](const RecognizedLine &line) { return OwnNoticeTexts::isNoticeText(line.text); });
    result.title = TextRecognizer::suggestedTitle(lines);
    result.caption = TextRecognizer::suggestedDescription(lines, result.title);
    logg(LogArea::ocr,
         QStringLiteral("%1 record %2: %3 lines in %4ms, %5, %6")
             .arg(captureHistoryKindText(pass.kind), shortId)
             .arg(lines.size())
             .arg(timer.elapsed())
             .arg(result.title ? QStringLiteral("title available") : QStringLiteral("no title candidate"),
                  result.caption ? QStringLiteral("description available") : QStringLiteral("no description")));
    return result;
}

void CaptureHistoryNaming::finished(const Pass &pass, const std::optional<Recognition> &result) {
    m_running = false;
    m_queued.remove(pass.id);
    if (result && m_handlers.recognized) m_handlers.recognized(pass.id, *result);
    if (pass.done) {
        // An explicit request copies what it found; it does not ask the model.
        pass.done(result ? result->text : QString());
    } else if (result) {
        refine(pass.id, result->text);
    }
    pump();
}

void CaptureHistoryNaming::refine(const QUuid &id, const QString &text) {
    if (!m_settings.textRecognition()) return;
    const std::shared_ptr<LanguageModelBackend> model = m_backends.languageModel;
    const std::optional<QString> reason =
        model ? TitleGenerator::unavailableReason(*model) : std::optional<QString>(QStringLiteral("unavailable"));
    if (reason) {
        if (m_loggedUnavailable != reason) logg(LogArea::ocr, "on-device model not used — " + *reason);
        m_loggedUnavailable = reason;
        return;
    }
    m_loggedUnavailable.reset();
    if (text.isEmpty()) return;
    ++m_modelRequests;
    m_modelQueue.async([this, id, text, model] {
        const std::optional<TitleGenerator::Naming> naming = TitleGenerator::name(text, *model);
        QMetaObject::invokeMethod(
            this,
            [this, id, naming] {
                --m_modelRequests;
                if (naming && m_handlers.refined) m_handlers.refined(id, *naming);
                checkIdle();
            },
            Qt::QueuedConnection);
    });
}

void CaptureHistoryNaming::checkIdle() {
    if (!m_running && m_pending.empty()) m_releaseTimer.start(m_backends.recognizerKeptMs);
    if (isIdle()) Q_EMIT becameIdle();
}
