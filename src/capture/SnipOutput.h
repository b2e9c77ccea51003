#pragma once

#include "capture/SnipFileWriter.h"
#include "capture/vault/CaptureHistoryRecord.h"

#include <QDateTime>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

class ClipboardWriter;
class SettingsModel;
class UserNotifier;

// Where a still capture goes besides the vault: the clipboard (as PNG), the
// user's save folder, or a file the user picks in the save dialog. Each
// outcome the user should know of becomes a notice. Main thread only.
class SnipOutput : public QObject {
    Q_OBJECT
public:
    // Asks the user where to save; answers with the chosen path, or nullopt
    // when the user cancelled. May answer later.
    using SavePathChooser = std::function<void(const QString &folder, const QString &proposedName,
                                               std::function<void(std::optional<QString>)>)>;

    struct Services {
        SettingsModel &settings;
        ClipboardWriter &clipboard;
        UserNotifier *notifier = nullptr;
        SavePathChooser chooseSavePath;    // empty: the file dialog
        std::function<QDateTime()> clock;  // empty: the system clock
    };

    explicit SnipOutput(Services services, QObject *parent = nullptr);

    // The PNG bytes go to the clipboard once, encoded off the main thread; a
    // capture the vault has just written (`pngFile`) is offered as that very file.
    void copy(const QImage &image, const std::optional<QString> &pngFile);
    // A new file "<prefix>-<seconds>.png" in the save folder; `done` gets its
    // path, or nullopt after the failure was told.
    void writeToSaveFolder(const QImage &image, const QString &prefix,
                           std::function<void(std::optional<QString>)> done);
    // Tells the user the capture is saved: the vault's own file when the
    // vault lives in the save folder, else a new copy there.
    void announceSaved(const QImage &image, const std::optional<CaptureHistoryRecord> &record);
    // Asks where to save, then writes there.
    void saveAs(const QImage &image);

    // A notice, when there is a notifier.
    void tell(const QString &title, const QString &body, bool sound, bool critical) const;
    bool sounds() const;
    QDateTime now() const;
    // Waits for file writes under way (tests).
    void drain() { m_files.drain(); }

private:
    Services m_s;
    SnipFileWriter m_files;
};
