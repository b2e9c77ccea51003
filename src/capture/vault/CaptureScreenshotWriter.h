#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "support/SerialQueue.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSizeF>

#include <functional>
#include <optional>

class UserNotifier;
class VaultLayout;
class VaultSettings;

// Turns a new still capture into a file and a record: the PNG goes to the
// save folder when automatic saving is on, else (or when that folder cannot
// take it) to Media, and the record is handed to `insert`. Encoding may run
// on a worker ("com.quibra.capturehistory.encode") so a tall Scroll Snip
// never stalls the main thread. Main thread only, apart from that worker.
class CaptureScreenshotWriter : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<CaptureHistoryRecord>)>;
    struct Context {
        const VaultLayout &layout;
        const VaultSettings &settings;
        UserNotifier *notifier = nullptr;  // may be null
        std::function<QDateTime()> now;
        // Adds the record to the vault (later, on the main thread).
        std::function<void(CaptureHistoryRecord)> insert;
    };

    explicit CaptureScreenshotWriter(Context context, QObject *parent = nullptr);
    // Waits for the encodes under way; their results are dropped.
    ~CaptureScreenshotWriter() override;

    // "Quibra Screenshot 2024-05-01 at 09.30.00.png" in local time.
    static QString fileName(bool isScrollSnip, const QDateTime &now);

    // Writes the capture and queues its record; nullopt, with a notice to
    // the user, when no file could be written. Without a `sourceTitle` the
    // record bears its kind's generic title.
    std::optional<CaptureHistoryRecord> write(const QImage &image, bool isScrollSnip,
                                              const std::optional<QString> &sourceTitle);
    // The same with the PNG encoded on the worker; `completion` runs later on
    // the main thread, and not at all when the writer is destroyed first.
    void writeInBackground(const QImage &image, bool isScrollSnip, Completion completion,
                           const std::optional<QString> &sourceTitle);

private:
    std::optional<CaptureHistoryRecord> writeEncoded(const std::optional<QByteArray> &png, const QSizeF &points,
                                                     bool isScrollSnip, const QDateTime &createdAt,
                                                     const std::optional<QString> &sourceTitle);
    std::optional<QString> writeFile(const QByteArray &png, const QUuid &id, bool isScrollSnip,
                                     const QDateTime &createdAt, bool *inUserFolder);

    Context m_c;
    // Last, so its jobs finish before the fields above go away.
    SerialQueue m_encoder{QStringLiteral("com.quibra.capturehistory.encode")};
};
