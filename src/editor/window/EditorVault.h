#pragma once

#include "editor/model/EditorEdits.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class CaptureHistoryManager;

// What the editor needs of the Capture Vault, small enough for tests to fake.
class EditorVault {
public:
    // The names an upload sends along with a capture.
    struct RecordNames {
        QString title;
        std::optional<QString> caption;
        bool hasGenericTitle = false;
    };

    virtual ~EditorVault() = default;
    // Stores the edits and the flattened image with the record; false when
    // anything was not written (or there is no such record).
    virtual bool saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) = 0;
    // The same save, answered later on the main thread: `done` runs once the
    // files are on disk (or failed). Saves land in the order they are asked
    // for, synchronous ones included. By default the synchronous save.
    virtual void saveEditsThen(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID,
                               std::function<void(bool stored)> done) {
        done(saveEdits(edits, flattened, recordID));
    }
    // Stores the image as a new capture; its record's id, none when it could
    // not be written.
    virtual std::optional<QUuid> recordScreenshot(const QImage &image, bool isScrollSnip) = 0;
    // The names of the record in the vault's current list, none when it is
    // not (yet) there.
    virtual std::optional<RecordNames> names(const QUuid &recordID) const = 0;
    virtual void markUploaded(const QUuid &recordID, const QString &link) = 0;
};

// The real vault, reached through a getter because the vault opens after
// the shell starts; while it is not open every write reports failure.
class CaptureHistoryEditorVault : public EditorVault {
public:
    explicit CaptureHistoryEditorVault(std::function<CaptureHistoryManager *()> vault) : m_vault(std::move(vault)) {}

    bool saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) override;
    void saveEditsThen(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID,
                       std::function<void(bool stored)> done) override;
    std::optional<QUuid> recordScreenshot(const QImage &image, bool isScrollSnip) override;
    std::optional<RecordNames> names(const QUuid &recordID) const override;
    void markUploaded(const QUuid &recordID, const QString &link) override;

private:
    std::function<CaptureHistoryManager *()> m_vault;
};
