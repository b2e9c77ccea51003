#pragma once

// Stand-ins for the editor window's services in the editor benches: a
// notifier that says nothing, dialogs that answer at once, and a session
// that hands the window one image after another.

#include "core/UserNotifier.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorSession.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace EditorBenchFakes {

class NullNotifier : public UserNotifier {
public:
    void send(const QString &, const QString &, bool, bool) override {}
};

class ImmediateDialogs : public EditorDialogs {
public:
    QString path;
    void chooseSaveFile(QWidget *, const QString &, std::function<void(std::optional<QString>)> done) override {
        done(path);
    }
    ApiKeyAnswer askForApiKey(QWidget *) override { return ApiKeyAnswer::cancel; }
    KeepEditsAnswer keepAnswer = KeepEditsAnswer::discard;
    KeepEditsAnswer askKeepEdits(QWidget *, bool) override { return keepAnswer; }
};

class Session : public EditorSession {
public:
    Handoff current;
    bool open = false;
    std::function<bool()> hook;
    void hand(const QImage &image, std::optional<QUuid> record) {
        current = {image, false, record, std::nullopt, current.id + 1};
        open = true;
        Q_EMIT changed();
    }
    bool isEditorOpen() const override { return open; }
    Handoff handoff() const override { return current; }
    void setEditorOpen(bool value) override {
        open = value;
        Q_EMIT changed();
    }
    void setShouldClose(std::function<bool()> h) override { hook = std::move(h); }
    bool hasShouldClose() const override { return bool(hook); }
    void closeEditorWindow() override {}
};

}  // namespace EditorBenchFakes
