#pragma once

#include "editor/window/EditorHost.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PendingAnswer;
struct EditorServices;

// The editor's output actions on its host's document: Save, Copy, Copy
// Text, Pin, Upload and Close, with the close-time prompt and the local copy
// a failed upload leaves. Every write is checked: an action that could not
// store or write what it should keeps the editor open and tells the user.
// Save, Copy, Pin and Upload draw their image on a worker, then the vault
// stores it with the edits on its own worker, and they go on once each
// answered; one drawing at a time. Main thread only.
class EditorOutputActions {
public:
    // How long a close waits for its edits to be drawn and stored before
    // it gives up and leaves the editor open.
    static constexpr std::chrono::milliseconds kCloseSaveBound{30'000};

    EditorOutputActions(EditorHost &host, EditorServices &services);
    ~EditorOutputActions();

    void saveSnip();
    void copySnip();
    void copyTextInSnip();
    void pinSnip();
    void uploadSnip();
    // The close action: the prompt, then the end of the session.
    void close();
    // "Keep your edits?" when there are edits; true when the window may close.
    // "Save Edits" draws and stores on workers and returns once the store
    // answered, the window painting meanwhile but taking no input; a close
    // asked again meanwhile waits for the same answer.
    bool confirmDiscardOrSave();
    // The application is ending without a user to ask: edits are stored with
    // the capture's record as "Save Edits" would store them (an image outside
    // the vault has nowhere to keep them). An export of the same edits under
    // way is waited for rather than drawn again, and a store of them already
    // asked for is not repeated. True when nothing was lost.
    bool storeOnTermination();
    // The session moved on: a close waiting for its store stops waiting.
    void sessionEnded();

    // The failed upload's copy in the Downloads folder, created exclusively
    // ("snip-fallback-<seconds>.png", then " 2", " 3", …); its path, or none
    // when nothing could be written.
    static std::optional<QString> saveImageLocally(const QImage &image, const QString &folder, qint64 seconds);

    // "3 lines ready to paste."
    static QString linesBody(qsizetype lines);

private:
    // Stores the edits with the record, the vault's file work on a worker: on
    // failure the user is
    // told; then `then` runs on the main thread with the answer, unless the
    // editor went or was retired meanwhile.
    void persistThen(const EditorEdits &edits, const QImage &flattened,
                     std::function<void(EditorOutputActions &actions, bool stored)> then);
    static void notifyEditsNotSaved(EditorServices &services);
    // Logs the action and draws the export image on a worker; `then` runs
    // with it on the main thread. Ignored while another is being drawn.
    void renderThen(const QString &action, EditorHost::Rendered then);
    bool saveEditsBeforeClosing();
    // Stores the edits at once, the main thread waiting: no event loop runs
    // any more to deliver a later answer. Logs `why`.
    bool storeBeforeTheEnd(const QString &why);
    void savePicture(const QImage &flattened, bool stored);
    void copyPicture(const QImage &flattened, bool stored);
    void uploadPicture(const QImage &flattened, const EditorEdits &edits, const QString &key);
    void startUpload(const QImage &flattened, const QString &key, const std::optional<QUuid> &uploadRecord,
                     bool stored);

    EditorHost &m_host;
    EditorServices &m_services;
    bool m_rendering = false;
    // The close prompt's store under way, if any.
    std::shared_ptr<PendingAnswer> m_closingSave;
};
