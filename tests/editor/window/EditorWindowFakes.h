/*
 * Stands in for what the editor window talks to: vault, dialogs, uploader, session and the small
 * service callbacks. A test sets the answers in public fields, runs the editor, then reads what
 * the fakes recorded. EditorServicesFixture joins all but the session into one EditorServices; a
 * test that needs a session makes a FakeEditorSession itself. Most answers come at once on the
 * caller's thread, but uploads finish on another thread and held saves wait until the test runs
 * them.
 */
#pragma once

#include "capture/vault/VaultTestSupport.h"

#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorSession.h"
#include "editor/window/EditorVault.h"

#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>
#include <map>
#include <thread>

// A vault that remembers what it was asked to store.
class FakeEditorVault : public EditorVault {
public:
    bool saveSucceeds = true;
    // Handed out for every recorded screenshot until the test changes it; nullopt plays a vault
    // that made no record.
    std::optional<QUuid> nextRecord = QUuid::createUuid();
    // Filled by the test alone. Recording a screenshot adds nothing here, so names() knows no
    // record the test has not entered.
    std::map<QUuid, RecordNames> records;
    QList<std::pair<EditorEdits, QImage>> saved;
    QList<std::pair<QUuid, QString>> uploaded;
    QList<QImage> recorded;

    bool saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &) override {
        // A refused save leaves no trace in `saved`, which therefore lists successful saves only.
        if (!saveSucceeds) return false;
        saved.append({edits, flattened});
        return true;
    }
    // With holdSaves, a save in the background waits in `held` until the
    // test runs it (the store then happens, and the caller gets the answer).
    bool holdSaves = false;
    // Running an entry does not remove it: run twice, it stores twice and answers twice.
    QList<std::function<void()>> held;
    void saveEditsThen(const EditorEdits &edits, const QImage &flattened, const QUuid &id,
                       std::function<void(bool)> done) override {
        if (!holdSaves) return EditorVault::saveEditsThen(edits, flattened, id, std::move(done));
        // Edits, image and id are captured as copies, since the caller's references may be gone by
        // the time this runs. saveSucceeds is read at that time too, so a test can turn a save
        // that is already waiting into a failed one.
        held.append([this, edits, flattened, id, done = std::move(done)] { done(saveEdits(edits, flattened, id)); });
    }
    std::optional<QUuid> recordScreenshot(const QImage &image, bool) override {
        // Kept even when nextRecord is empty, unlike a failed saveEdits.
        recorded.append(image);
        return nextRecord;
    }
    std::optional<RecordNames> names(const QUuid &id) const override {
        const auto it = records.find(id);
        if (it == records.end()) return std::nullopt;
        return it->second;
    }
    void markUploaded(const QUuid &id, const QString &link) override { uploaded.append({id, link}); }
};

// Answers the editor's questions from queues set by the test; asking a
// question the test did not expect fails it.
class FakeEditorDialogs : public EditorDialogs {
public:
    // A nullopt in the queue is an answer too, a dialog closed without a file. An empty queue
    // means that no dialog was expected.
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<ApiKeyAnswer> apiKeyAnswers;
    std::deque<KeepEditsAnswer> keepAnswers;
    QStringList asked;
    QString lastDefaultName;
    bool lastHadRecord = false;

    void chooseSaveFile(QWidget *, const QString &defaultName,
                        std::function<void(std::optional<QString>)> done) override {
        asked << QStringLiteral("save");
        lastDefaultName = defaultName;
        // qFatal ends the whole test program, so front() below is never called on an empty queue.
        if (saveAnswers.empty()) qFatal("unexpected save dialog");
        auto answer = saveAnswers.front();
        // Taken off before `done` runs: the callback is called from inside this function, and if
        // it opens another save dialog, that one must get the next answer.
        saveAnswers.pop_front();
        done(answer);
    }
    ApiKeyAnswer askForApiKey(QWidget *) override {
        asked << QStringLiteral("apiKey");
        if (apiKeyAnswers.empty()) qFatal("unexpected API key question");
        auto a = apiKeyAnswers.front();
        apiKeyAnswers.pop_front();
        return a;
    }
    KeepEditsAnswer askKeepEdits(QWidget *, bool hasRecord) override {
        asked << QStringLiteral("keep");
        lastHadRecord = hasRecord;
        if (keepAnswers.empty()) qFatal("unexpected keep-edits question");
        auto a = keepAnswers.front();
        keepAnswers.pop_front();
        return a;
    }
};

// Answers uploads with the result the test set, on another thread like the
// real one.
class FakeSnipUploader : public SnipUploader {
public:
    SnipUploadResult result = SnipUploadResult::success(QStringLiteral("https://example.test/s/1"));
    struct Call {
        QImage image;
        QString key;
        // uploadSnip fills a Call by position, so this order must match its braces. Swapping two
        // of these optional strings would still compile.
        std::optional<QString> subtitle, title, caption;
    };
    QList<Call> calls;

    void uploadSnip(const QImage &image, const QString &apiKey, const std::optional<QString> &hudSubtitle,
                    const std::optional<QString> &title, const std::optional<QString> &caption,
                    Completion completion) override {
        // Recorded before the thread starts, so a test can read `calls` as soon as uploadSnip
        // returns.
        calls.append({image, apiKey, hudSubtitle, title, caption});
        auto r = result;
        // The thread works on its own copies and touches nothing of this object, which may be gone
        // first. Nobody joins it, so a test has to wait for the effect of the completion, which
        // runs on this thread and not on the caller's.
        std::thread([completion, r] { completion(r); }).detach();
    }
};

// The shell's hand-off, kept in memory.
class FakeEditorSession : public EditorSession {
public:
    Handoff current;
    bool open = false;
    std::function<bool()> hook;
    int windowCloses = 0;

    void hand(const QImage &image, std::optional<QUuid> record = std::nullopt,
              std::optional<EditorEdits> edits = std::nullopt, bool scrollSnip = false) {
        // The right side is built before the assignment, so the new id is the old one plus 1.
        // Handing over the same image twice thus still gives two different hand-offs.
        current = {image, scrollSnip, record, edits, current.id + 1};
        open = true;
        // Sent after both fields are set, so a slot that asks for the hand-off sees the new one.
        // It is sent even if the editor was already open.
        Q_EMIT changed();
    }
    bool isEditorOpen() const override { return open; }
    Handoff handoff() const override { return current; }
    void setEditorOpen(bool value) override {
        // No signal without a change, so a slot that sets the same value again does not start a
        // loop.
        if (value == open) return;
        open = value;
        Q_EMIT changed();
    }
    // Only stored: the test calls `hook` itself to play a closing window. An empty function takes
    // the hook away.
    void setShouldClose(std::function<bool()> h) override { hook = std::move(h); }
    bool hasShouldClose() const override { return bool(hook); }
    // Counts the request and leaves `open` as it is.
    void closeEditorWindow() override { ++windowCloses; }
};

// Every service the editor reaches, faked, over private folders.
struct EditorServicesFixture {
    // Declared first because the paths below are built from it. It is also destroyed last, after
    // QSettings has written its file into the folder.
    QTemporaryDir dir;
    QSettings styles{dir.filePath("styles.conf"), QSettings::IniFormat};
    FakeEditorVault vault;
    ClipboardWriter clipboard;
    FakeSnipUploader uploader;
    FakeNotifier notifier;
    FakeEditorDialogs dialogs;
    QList<QImage> pinned;
    QList<QByteArray> clipboardPngs;
    QStringList clipboardTexts;
    std::vector<RecognizedLine> recognizedLines;
    QString apiKey = QStringLiteral("key");
    int preferencesOpened = 0;
    QString downloads = dir.filePath("Downloads");
    qint64 now = 1700000000;
    // Built from the members above, so it has to stay below them.
    EditorServices services{vault, clipboard, uploader, notifier, dialogs, styles};

    EditorServicesFixture() {
        clipboard.setSink([this](QMimeData *data) {
            if (data->hasFormat(QStringLiteral("image/png"))) clipboardPngs << data->data(QStringLiteral("image/png"));
            if (data->hasText()) clipboardTexts << data->text();
            // The sink owns the data it is given. PNG bytes and text have been copied out by now;
            // data with both formats goes into both lists.
            delete data;
        });
        services.pin = [this](const QImage &image) { pinned << image; };
        services.recognize = [this](const QImage &) { return recognizedLines; };
        // These callbacks read the fields when called, so a test can change the key, the clock or
        // the folder halfway through.
        services.apiKey = [this] { return apiKey; };
        services.notificationSoundsEnabled = [] { return true; };
        services.openPreferences = [this] { ++preferencesOpened; };
        services.downloadsFolder = [this] { return downloads; };
        services.secondsNow = [this] { return now; };
    }

    QStringList noticeTitles() const {
        QStringList out;
        for (const auto &n : notifier.notices) out << n.title;
        return out;
    }
};
