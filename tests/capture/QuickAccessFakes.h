/*
 * Lets a test drive the quick-access manager with time, uploads, clipboard and save dialog under
 * its own control. QuickAccessFixture wires the fakes into the manager's services. A test then
 * calls capture(), moves the scheduler forward or answers a stored upload or save request, calls
 * settle(), and reads what was recorded. Background work may still be running when a call returns,
 * so results should be read after settle().
 */
#pragma once

#include "capture/DelayedTaskScheduler.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"
#include "capture/vault/VaultTestSupport.h"

#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

// A clock moved by hand: scheduled work runs when the test advances past it.
class FakeScheduler : public DelayedTaskScheduler {
public:
    // Separate from the fixture's clock: advancing the scheduler does not change the date the
    // manager is given.
    qint64 nowMs = 0;

    // Nothing runs from here, even with a delay of zero; the work waits for advance(). The caller
    // must keep the returned handle, because destroying it cancels the work through the shared
    // flag.
    std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> work) override {
        auto alive = std::make_shared<bool>(true);
        m_entries.push_back({nowMs + delay.count(), std::move(work), alive});
        return std::make_unique<Handle>(alive);
    }
    // Runs due work in time order, including work scheduled on the way. From 0, a task due at 300
    // that schedules another 200 later has both run by advance(600), at 300 and 500. Work that
    // keeps rescheduling itself with no delay would never let the loop end.
    void advance(qint64 ms) {
        const qint64 until = nowMs + ms;
        for (;;) {
            auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                         [](const Entry &a, const Entry &b) { return a.due < b.due; });
            if (next == m_entries.end() || next->due > until) break;
            // The entry is moved out and erased before it runs, because its work may call
            // schedule(), and growing the vector would invalidate the iterator.
            Entry entry = std::move(*next);
            m_entries.erase(next);
            // The time is set to the entry's due moment first, so delays requested by its work
            // count from there and not from the end of the advance.
            nowMs = entry.due;
            if (*entry.alive) entry.work();
        }
        nowMs = until;
    }
    // Cancelled entries stay in the list until their time passes, so the live flags are counted
    // and not the list's size.
    int pending() const {
        return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return *e.alive; }));
    }

private:
    struct Handle : ScheduledTask {
        explicit Handle(std::shared_ptr<bool> alive) : alive(std::move(alive)) {}
        ~Handle() override { *alive = false; }
        std::shared_ptr<bool> alive;
    };
    struct Entry {
        qint64 due;
        std::function<void()> work;
        std::shared_ptr<bool> alive;
    };
    std::vector<Entry> m_entries;
};

// Keeps every upload request; the test answers them when it wants, from a
// thread of its own as the real uploader does.
class FakeUploader : public SnipUploader {
public:
    struct Request {
        QSize size;
        QString apiKey;
        std::optional<QString> hudSubtitle;
        std::optional<QString> title;
        std::optional<QString> caption;
        Completion completion;
    };
    std::vector<Request> requests;

    void uploadSnip(const QImage &image, const QString &apiKey, const std::optional<QString> &hudSubtitle,
                    const std::optional<QString> &title, const std::optional<QString> &caption,
                    Completion completion) override {
        requests.push_back({image.size(), apiKey, hudSubtitle, title, caption, std::move(completion)});
    }
    // Joining the thread means the completion has returned before this does, so it must not wait
    // for the calling thread. Anything it posts to that thread still needs events to be processed.
    // The request is copied, not removed, and an index out of range throws.
    void answer(size_t index, SnipUploadResult result) {
        std::thread([completion = requests.at(index).completion, result] { completion(result); }).join();
    }
    static SnipUploadResult failure() {
        return SnipUploadResult::failure({QStringLiteral("Test"), 7, QStringLiteral("The service is down.")});
    }
};

// What reached the clipboard, in order.
struct ClipboardLog {
    struct Write {
        QStringList formats;
        QByteArray png;
        QString text;
        QList<QUrl> urls;
    };
    QList<Write> writes;

    // The sink owns the data it receives, so it copies out the parts and deletes it. It also
    // captures this log, which must stay alive while the writer can still deliver.
    void attach(ClipboardWriter &clipboard) {
        clipboard.setSink([this](QMimeData *data) {
            writes.append({data->formats(), data->data(QStringLiteral("image/png")), data->text(), data->urls()});
            delete data;
        });
    }
};

// A quick-access service on a private vault, with every neighbour faked.
struct QuickAccessFixture {
    VaultFixture vault;
    ClipboardWriter clipboardWriter;
    ClipboardLog clipboard;
    FakeUploader uploader;
    FakeScheduler scheduler;
    QList<QString> proposedNames;
    std::function<void(std::optional<QString>)> pendingSave;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1700000000);
    struct EditorCall {
        QSize size;
        bool isScrollSnip;
        std::optional<QUuid> recordID;
    };
    QList<EditorCall> editorCalls;
    std::unique_ptr<QuickAccessOverlayManager> manager;

    QuickAccessFixture() {
        vault.open();
        clipboard.attach(clipboardWriter);
        QuickAccessOverlayManager::Services services(*vault.settings, clipboardWriter, uploader);
        // The vault is looked up at each call, so the manager follows the fixture's current one.
        services.vault = [this] { return vault.vault.get(); };
        services.notifier = &vault.notifier;
        services.scheduler = &scheduler;
        services.clock = [this] { return clock; };
        // No dialog opens: the answer is stored for the test to call with a path or without one. A
        // second request replaces an unanswered one, though both names are kept.
        services.chooseSavePath = [this](const QString &, const QString &name,
                                         std::function<void(std::optional<QString>)> answer) {
            proposedNames.append(name);
            pendingSave = std::move(answer);
        };
        manager = std::make_unique<QuickAccessOverlayManager>(std::move(services));
        manager->onOpenEditor = [this](const QImage &image, bool scroll, std::optional<QUuid> id) {
            editorCalls.append({image.size(), scroll, id});
        };
    }
    ~QuickAccessFixture() {
        // The manager goes first so that it can start no more writes, then the writer is drained
        // while the log its sink points to still exists.
        manager.reset();
        clipboardWriter.drain();
    }

    SettingsModel &settings() { return *vault.settings; }
    QStringList noticeTitles() const {
        QStringList out;
        for (const auto &n : vault.notifier.notices) out << n.title;
        return out;
    }

    // A capture through show(), waited for until its action ran.
    bool capture(const QImage &image, bool isScrollSnip = false) {
        // The spy is connected before show(), but wait() counts only signals that arrive after it
        // starts, so this relies on the signal coming through the event loop. After five seconds
        // it gives up and returns false without settling.
        QSignalSpy handled(manager.get(), &QuickAccessOverlayManager::captureHandled);
        manager->show(image, isScrollSnip);
        if (!handled.wait(5000)) return false;
        settle();
        return true;
    }
    // Lets clipboard encodes, file writes and queued inserts finish.
    void settle() {
        // Finished work can post an event whose handler starts more work, so one pass might stop
        // too early; the rounds are repeated before the vault settles.
        for (int i = 0; i < 3; ++i) {
            clipboardWriter.drain();
            manager->drainWrites();
            QCoreApplication::processEvents();
        }
        vault.settle();
    }
    QStringList saveFolder() const { return QDir(vault.saveDir()).entryList(QDir::Files, QDir::Name); }
};
