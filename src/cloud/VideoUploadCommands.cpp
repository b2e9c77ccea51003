/*
 * Takes a video from a menu command or a history record to the uploader. A file picked from disk
 * goes through the chooser, then a probe on a single worker thread, and its result is posted back
 * to the main thread, where the upload starts. A retry skips chooser and probe, since the record
 * already holds the parameters. Both commands check for the uploader first and the API key second,
 * and stop at the first one missing.
 */
#include "cloud/VideoUploadCommands.h"

#include "cloud/VideoFileProbe.h"
#include "cloud/VideoUploadService.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"
#include "support/LibraryLoadGate.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include <limits>

namespace {

// One worker for probes: a slow disk must not hold up the main thread, and
// the probes of two quick choices need not run side by side.
QThreadPool &probePool() {
    // Created on first use and not deleted, so no static destructor waits for the thread when the
    // process exits.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("com.quibra.videoupload.probe"));
        return p;
    }();
    return *pool;
}

void openVideoFileDialog(std::function<void(const QString &)> chosen) {
    auto *dialog = new QFileDialog(nullptr, QStringLiteral("Upload Video"));
    // The dialog has no parent, so closing it is what frees it. The connection below, and the
    // callback it holds, go with it; a cancelled dialog emits no fileSelected, so the callback
    // does not run.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(
        {QStringLiteral("Videos (*.mp4 *.m4v *.mov *.qt *.mkv *.webm *.avi)"), QStringLiteral("All files (*)")});
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Upload"));
    const QStringList movies = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation);
    if (!movies.isEmpty()) dialog->setDirectory(movies.first());
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString &path) {
        if (!path.isEmpty()) chosen(path);
    });
    // Not modal: the tray menu and the other windows stay usable meanwhile.
    dialog->setModal(false);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

VideoUploadCommands::VideoUploadCommands(SettingsModel &settings, PreferencesOpener openPreferences,
                                         UserNotifier &notifier, QObject *parent)
    : QObject(parent), m_settings(settings), m_openPreferences(std::move(openPreferences)), m_notifier(notifier) {}

// The count falls only when a result is delivered on the main thread, so it can be above zero
// although the worker is done; the wait then ends at once. A result delivered after this finds its
// QPointer null and does nothing.
VideoUploadCommands::~VideoUploadCommands() {
    // A probe still running refers to `probe`, which its owner frees after
    // us; one still handed to a loading thread is queued first.
    if (m_probesRunning > 0) {
        LibraryLoadGate::shared().makeNow(&probePool());
        probePool().waitForDone();
    }
}

QString VideoUploadCommands::apiKeyOrAsk(const QString &body, const QString &tab) {
    const QString key = m_settings.licenseKey().trimmed();
    if (!key.isEmpty()) return key;
    m_notifier.send(QStringLiteral("API Key Required"), body, m_settings.notificationSoundsEnabled(), true);
    if (m_openPreferences) m_openPreferences(tab);
    return {};
}

bool VideoUploadCommands::uploaderAvailable() {
    if (uploader) return true;
    // Said before any question about keys or files that could not lead anywhere.
    logg(LogArea::cloud, QStringLiteral("video upload — not available in this session"));
    m_notifier.send(QStringLiteral("Not Available"), QStringLiteral("Video upload isn't available in this session."),
                    false, true);
    return false;
}

void VideoUploadCommands::upload(const QString &path, const QString &apiKey, const VideoUploadParameters &parameters) {
    // Checked again because a probe lies between the command and this call, and the uploader is a
    // public pointer that can change meanwhile.
    if (uploaderAvailable()) {
        uploader->upload(path, apiKey, parameters.resolution, parameters.fps, parameters.durationSeconds);
    }
}

void VideoUploadCommands::uploadVideoFromDisk() {
    if (!uploaderAvailable()) return;
    const QString key = apiKeyOrAsk(QStringLiteral("Add your Quibra API key in Preferences before uploading videos."));
    if (key.isEmpty()) return;
    // The dialog is not modal and may outlast this object, hence the guarded pointer. The key is
    // the one read before the dialog opened; a change made while it is open does not reach this
    // upload.
    QPointer<VideoUploadCommands> self(this);
    auto chosen = [self, key](const QString &path) {
        if (self) self->probeAndUpload(path, key);
    };
    if (chooseVideoFile) {
        chooseVideoFile(chosen);
    } else {
        openVideoFileDialog(chosen);
    }
}

void VideoUploadCommands::probeAndUpload(const QString &path, const QString &apiKey) {
    // Only regular files: a named pipe or a device would block the probe.
    if (!QFileInfo(path).isFile()) {
        m_notifier.send(QStringLiteral("Can't Upload Video"), QStringLiteral("Choose a video file to upload."), false,
                        true);
        return;
    }
    // The settings are read here, on the main thread, and only copies go to the worker.
    const QString defaultResolution = m_settings.defaultResolution();
    const int defaultFps = m_settings.defaultFps();
    const VideoFileProbe *reader = probe;
    if (!reader) logg(LogArea::cloud, QStringLiteral("video probe — not available in this session"));
    // Counted before the work is handed over, so the destructor waits for a probe that has not yet
    // begun. The main thread alone touches the count.
    ++m_probesRunning;
    QPointer<VideoUploadCommands> self(this);
    WorkerPool::start(
        [self, reader, path, apiKey, defaultResolution, defaultFps] {
            QElapsedTimer timer;
            timer.start();
            // Without a reader there are no facts, and forFile has just the two defaults to go by;
            // the upload still goes ahead.
            const std::optional<VideoFileFacts> facts = reader ? reader->probe(path) : std::nullopt;
            const VideoUploadParameters parameters =
                VideoUploadParameters::forFile(facts, defaultResolution, defaultFps);
            const double ms = timer.nsecsElapsed() / 1e6;
            // Posted to the application object, not to this one: the worker must not dereference
            // the guarded pointer, as the object could be destroyed at that moment. The pointer is
            // tested on the main thread instead.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, path, apiKey, parameters, ms] {
                    if (!self) return;
                    --self->m_probesRunning;
                    logg(LogArea::cloud,
                         QStringLiteral("video probed — %1 (%2ms)").arg(parameters.resolution).arg(ms, 0, 'f', 0));
                    self->upload(path, apiKey, parameters);
                    Q_EMIT self->videoFileHandled(path, parameters);
                },
                Qt::QueuedConnection);
        },
        &probePool());
}

void VideoUploadCommands::retryVideoUploadFromHistory(const CaptureHistoryRecord &record) {
    if (!uploaderAvailable()) return;
    // The key lives on the Account tab, as for the vault's image uploads.
    const QString key = apiKeyOrAsk(QStringLiteral("Add your Quibra API key in Preferences to upload videos."),
                                    QStringLiteral("account"));
    if (key.isEmpty()) return;
    VideoUploadParameters parameters;
    parameters.resolution = record.resolution.value_or(QStringLiteral("Native"));
    // A rate is used only when it is above zero and fits an int: 60 is kept, while 0, a negative
    // or an oversized value falls back to the default rate.
    parameters.fps = record.fps && *record.fps > 0 && *record.fps <= std::numeric_limits<int>::max()
                         ? int(*record.fps)
                         : m_settings.defaultFps();
    parameters.durationSeconds = record.duration.value_or(0);
    upload(record.filePath, key, parameters);
}
