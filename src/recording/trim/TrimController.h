#pragma once

#include "recording/trim/TrimExporter.h"
#include "recording/trim/TrimPlayer.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ResultGuard;

// What the model needs from outside: the preview, the export, the notice
// on failure, and the file's duration and frames (read on a worker).
struct TrimServices {
    std::unique_ptr<TrimPlayer> player;
    std::unique_ptr<TrimExporter> exporter;
    std::function<void(const QString &title, const QString &body)> notify;
    // Seconds, or nullopt when the file can't be read. Runs on a worker.
    std::function<std::optional<double>(const QString &path)> probeDuration;
    // The frames at the given seconds, each scaled into 200 x 130; calls
    // `deliver(i, image)` for each one read (a failed one is left out). Runs
    // on a worker; stops early when `cancel` turns true.
    std::function<void(const QString &path, const std::vector<double> &seconds, const std::atomic_bool &cancel,
                       const std::function<void(int, const QImage &)> &deliver)>
        grabFrames;
};

// The trim window's model: one recording, its preview, the selection (in
// and out point) and the export that keeps only the selection. Positions
// are fractions of the duration (0 to 1). Main thread only.
class TrimController : public QObject {
    Q_OBJECT
public:
    enum class Handle { start, end, playhead };
    using Completion = std::function<void(const QString &url, int seconds)>;

    // Opens `url`; `originalDuration` (whole seconds) stands in when the
    // file's own duration can't be read.
    TrimController(QString url, int originalDuration, TrimServices services, QObject *parent = nullptr);
    ~TrimController() override;

    const QString &url() const { return m_url; }
    double duration() const { return m_duration; }
    double startFrac() const { return m_startFrac; }
    double endFrac() const { return m_endFrac; }
    double playFrac() const { return m_playFrac; }
    bool isPlaying() const { return m_isPlaying; }
    bool isExporting() const { return m_isExporting; }
    float exportProgress() const { return m_exportProgress; }
    float playbackRate() const { return m_playbackRate; }
    const std::vector<std::optional<QImage>> &thumbnails() const { return m_thumbnails; }
    const QImage &currentFrame() const { return m_frame; }
    TrimPlayer &player() { return *m_services.player; }

    double minGap() const;
    double selectedSeconds() const;
    bool isFullSelection() const;
    // Save needs the duration, and nothing may change while exporting.
    bool canSave() const { return m_duration > 0 && !m_isExporting; }
    bool isEditable() const { return !m_isExporting; }

    void togglePlay();
    void cycleRate();
    void seek(double frac);
    void setStart(double frac, bool seek);
    void setEnd(double frac, bool seek);
    void setInAtPlayhead();
    void setOutAtPlayhead();
    void nudgeStart(double seconds);
    void nudgeEnd(double seconds);
    // Reset: the whole recording, playhead at the start.
    void selectAll();
    // Keeps the selection: the whole file at once, else through the export;
    // `onComplete` runs exactly once (see the .cpp). false, doing nothing,
    // when saving isn't possible now (canSave()).
    bool save(Completion onComplete);
    // Pauses and stops following the player.
    void teardown();

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void thumbnailsChanged();
    void frameChanged();
    // A successful export replaced the file at `path` with the cut.
    void fileReplaced(const QString &path);

private:
    void tick();
    void durationLoaded(double seconds);
    void thumbnailLoaded(int slot, const QImage &image);
    void finishExport(const TrimExportResult &result, int selected, const Completion &onComplete);

    QString m_url;
    int m_originalDuration;
    TrimServices m_services;
    double m_duration = 0;
    double m_startFrac = 0;
    double m_endFrac = 1;
    double m_playFrac = 0;
    bool m_isPlaying = false;
    bool m_isExporting = false;
    float m_exportProgress = 0;
    float m_playbackRate = 1;
    std::vector<std::optional<QImage>> m_thumbnails;
    QImage m_frame;
    QTimer m_observer;
    // Shared with the loading job, which may outlive the controller.
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<ResultGuard> m_results;
};
