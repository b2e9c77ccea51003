#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "support/GatheredBytes.h"
#include "support/SerialQueue.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRect>
#include <QObject>
#include <QSizeF>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class UserNotifier;
class VaultLayout;
class VaultSettings;

// Turns a new still capture into a file and a record: the PNG goes to the
// save folder when automatic saving is on, else (or when that folder cannot
// take it) to Media, and the record is handed to `insert`. In the background
// form both the encode and the file write (creation and fsync) run on a
// worker ("com.quibra.capturehistory.encode"), so neither a tall Scroll Snip
// nor a slow disk stalls the main thread; the settings and the file's name
// are read on the main thread before the job starts. Each capture's
// thumbnail file is made there too, from the picture in memory, once its
// record is on its way. Main thread only, apart
// from that worker.
class CaptureScreenshotWriter : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<CaptureHistoryRecord>)>;
    struct Context {
        const VaultLayout &layout;
        const VaultSettings &settings;
        UserNotifier *notifier = nullptr;  // may be null
        std::function<QDateTime()> now;
        // Adds the record to the vault (later, on the main thread), with
        // where our own windows were in its picture.
        std::function<void(CaptureHistoryRecord, const QList<QRect> &)> insert;
    };

    explicit CaptureScreenshotWriter(Context context, QObject *parent = nullptr);
    // Waits for the jobs under way; their results are dropped.
    ~CaptureScreenshotWriter() override;

    // "Quibra Screenshot 2024-05-01 at 09.30.00.png" in local time.
    static QString fileName(bool isScrollSnip, const QDateTime &now);

    // Writes the capture and queues its record; nullopt, with a notice to
    // the user, when no file could be written. Without a `sourceTitle` the
    // record bears its kind's generic title.
    std::optional<CaptureHistoryRecord> write(const QImage &image, bool isScrollSnip,
                                              const std::optional<QString> &sourceTitle);
    // The same with the PNG encoded and written on the worker; `completion`
    // runs later on the main thread, and not at all when the writer is
    // destroyed first or the job is finished by finishPending().
    // `ownWindows`: where our own windows were in the picture (its pixels),
    // handed on with the record so its text is not read there.
    // `desktopPng`: the PNG file the desktop gave `image` in; where
    // CapturePng::adopt takes it, it is the file (its pixels are not encoded
    // again), else `image` is encoded as usual.
    void writeInBackground(const QImage &image, bool isScrollSnip, Completion completion,
                           const std::optional<QString> &sourceTitle, const QList<QRect> &ownWindows = {},
                           const QByteArray &desktopPng = {});
    // For quitting: waits for every background job and hands its record to
    // `insert` now, without running its completion (the event loop that
    // would follow up on it is gone).
    void finishPending();

    class FileAhead;
    // A capture's file to be written from the desktop's PNG before its
    // picture is decoded (see FileAhead), where the settings say now. Main
    // thread.
    std::shared_ptr<FileAhead> prepareFileAhead(bool isScrollSnip);

    // Runs on the worker just after each background file write, with the
    // file written if any (tests).
    using FileWriteHook = std::function<void(const std::optional<QString> &path)>;
    void setAfterFileWrite(FileWriteHook hook) { m_afterFileWrite = std::move(hook); }

private:
    // Where the file goes, settled on the main thread when the capture is taken.
    struct Job {
        QUuid id;
        bool isScrollSnip = false;
        QDateTime createdAt;
        QSizeF points;
        std::optional<QString> sourceTitle;
        QList<QRect> ownWindows;
        bool toSaveFolder = false;
        QString saveDirectory;
        QString mediaPath;
        Completion completion;
    };
    // What the encode and the file write gave.
    struct Outcome {
        bool encoded = false;
        std::optional<QString> path;
        bool inUserFolder = false;
        bool desktopPngKept = false;         // the file is the desktop's PNG, not encoded here
        bool writtenAhead = false;           // before the picture was decoded (FileAhead)
        std::optional<int> saveFolderError;  // the save folder refused the file
        int error = 0;                       // no file at all
    };

public:
    // A capture's file written from the PNG the desktop handed over
    // (ScreenGrabber::setFileHandler) on a thread of its own, beside the
    // decode of the picture, so the file lands without waiting for the
    // decode and the grab does not wait for the write. Made on the main
    // thread with where the file goes; the next writeInBackground() of the
    // same PNG takes the file over as its capture's. A file that no capture
    // took over is removed when the last holder lets go of this (the
    // capture failed or went no further).
    class FileAhead : public std::enable_shared_from_this<FileAhead> {
    public:
        explicit FileAhead(Job job) : m_job(std::move(job)) {}
        ~FileAhead();
        FileAhead(const FileAhead &) = delete;
        FileAhead &operator=(const FileAhead &) = delete;
        // Any thread, once; returns at once. The file is written when `png`
        // is in the form the vault keeps (CapturePng::adopt) for a picture
        // of `pixels` at `ratio`.
        void write(const QByteArray &png, QSize pixels, qreal ratio);

    private:
        friend class CaptureScreenshotWriter;
        void writeNow(QSize pixels, qreal ratio);
        // Main thread: whether `png` is the PNG handed over; it and its file
        // are then the caller's, its job in `job`.
        bool claim(const QByteArray &png, Job *job);
        // The file once its write ended; none when the PNG was not kept.
        std::optional<Outcome> written();

        std::mutex m_mutex;
        std::condition_variable m_ended;
        Job m_job;
        QByteArray m_png;
        bool m_handed = false;
        bool m_done = false;
        bool m_claimed = false;
        std::optional<Outcome> m_outcome;
    };

private:
    struct Finished {
        Job job;
        Outcome outcome;
    };

    Job newJob(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle) const;
    // Any thread: the file creation and its sync, in folders that exist.
    static Outcome writeFile(const std::optional<GatheredBytes> &png, const Job &job);
    static Outcome writeFile(const VaultLayout &layout, const std::optional<GatheredBytes> &png, const Job &job);
    // The file written ahead from `png` for this capture, its job in `job`.
    std::shared_ptr<FileAhead> claimFileAhead(const QByteArray &png, Job *job);
    // Main thread: logs, the notice on failure, and the record.
    std::optional<CaptureHistoryRecord> finish(const Job &job, const Outcome &outcome);
    void applyFinished(bool runCompletions);
    // On the worker: the capture's thumbnail file (CaptureThumbnailFiles).
    void storeThumbnail(const QUuid &id, const QString &stamp, const QImage &image) const;

    Context m_c;
    FileWriteHook m_afterFileWrite;
    std::mutex m_finishedMutex;
    std::vector<Finished> m_finished;               // guarded by m_finishedMutex
    std::vector<std::weak_ptr<FileAhead>> m_ahead;  // main thread
    // Last, so its jobs finish before the fields above go away.
    SerialQueue m_encoder{QStringLiteral("com.quibra.capturehistory.encode")};
};
