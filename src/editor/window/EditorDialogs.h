#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The editor's questions to the user, behind an interface so tests answer
// them without a dialog ever blocking.
class EditorDialogs {
public:
    enum class ApiKeyAnswer { openPreferences, cancel };
    enum class KeepEditsAnswer { saveEdits, discard, cancel };

    virtual ~EditorDialogs() = default;
    // Asks where to save a PNG, starting with `defaultName`; `done` runs
    // later with the chosen path, or none when cancelled.
    virtual void chooseSaveFile(QWidget *parent, const QString &defaultName,
                                std::function<void(std::optional<QString>)> done) = 0;
    // "API Key Required": modal.
    virtual ApiKeyAnswer askForApiKey(QWidget *parent) = 0;
    // "Keep your edits?": modal. Without a vault record only Discard and
    // Cancel are offered.
    virtual KeepEditsAnswer askKeepEdits(QWidget *parent, bool hasRecord) = 0;
};

// The real dialogs: a save-file dialog (window-modal, never blocking the
// event loop) and message boxes.
class QtEditorDialogs : public EditorDialogs {
public:
    // The folder the save dialog opens in: the user's save folder, as for
    // every other Save dialog of the application (Pictures when unset).
    std::function<QString()> startFolder;

    void chooseSaveFile(QWidget *parent, const QString &defaultName,
                        std::function<void(std::optional<QString>)> done) override;
    ApiKeyAnswer askForApiKey(QWidget *parent) override;
    KeepEditsAnswer askKeepEdits(QWidget *parent, bool hasRecord) override;
};
