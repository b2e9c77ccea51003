#pragma once

#include "support/SharedInstance.h"

#include "cloud/ActiveUpload.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class DelayedTaskScheduler;
class ScheduledTask;

// The model behind the floating upload HUD: every running upload, snip or
// video, opens an entry, reports its progress and ends it as succeeded or
// failed; the outcome stays for a short time, then the entry goes by itself.
// It also carries one-off messages (critical notices the desktop could not
// show).
//
// The model belongs to the main thread. Every writer may call from any
// thread: off the main thread the change is posted to it, in call order, so
// an id that begin() returned on a worker can be used at once by update() or
// finish() from the same worker. Readers read on the main thread.
class UploadCenter : public QObject, public LentShared<UploadCenter> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSuccessLinger{1800};
    static constexpr std::chrono::milliseconds kFailureLinger{4000};
    // Messages longer than this are cut to 61 characters and "…".
    static constexpr int kMaxMessageLength = 64;
    // A notice's body is the whole of what it says (its line shows its
    // start, its tooltip all of it): kept up to this length.
    static constexpr int kMaxNoticeLength = 400;

    // `scheduler` runs the delayed steps (the removals) on the
    // main thread; it must outlive the model.
    explicit UploadCenter(DelayedTaskScheduler &scheduler, QObject *parent = nullptr);
    ~UploadCenter() override;

    // Entries in the order they were opened.
    const std::vector<ActiveUpload> &uploads() const { return m_uploads; }
    const QSet<QUuid> &hidden() const { return m_hidden; }
    QString detailOverride() const { return m_detailOverride; }
    // While a video transfer runs: its rate and time left; else empty.
    void setDetailOverride(const QString &text);

    // The first entry not hidden: the one the HUD shows.
    std::optional<ActiveUpload> active() const;
    // Visible entries behind the active one (never below 0).
    int queuedBehindActive() const;

    QUuid begin(UploadKind kind, const std::optional<QString> &subtitle);
    void update(const QUuid &id, double progress);
    void finish(const QUuid &id, ActiveUpload::Phase phase, std::chrono::milliseconds linger,
                const QString &message = {});
    void fail(const QUuid &id, const QString &message);
    void dismiss(const QUuid &id);
    QUuid showMessage(const QString &message, UploadKind kind);
    // A notice the desktop could not show, under its own title: it lingers
    // like a failure but is no upload's.
    QUuid showNotice(const QString &title, const QString &body);
    // The title of an entry showNotice() made; nullopt for uploads.
    std::optional<QString> noticeTitle(const QUuid &id) const;

    // Trims white space and cuts a message longer than `limit` characters.
    static QString cleanMessage(const QString &message, int limit = kMaxMessageLength);

Q_SIGNALS:
    void uploadsChanged();
    void hiddenChanged();
    void detailOverrideChanged();

private:
    template <typename F>
    void onMainThread(F &&change);
    void schedule(std::chrono::milliseconds delay, std::function<void()> work);
    ActiveUpload *find(const QUuid &id);
    void remove(const QUuid &id);

    DelayedTaskScheduler &m_scheduler;
    std::vector<ActiveUpload> m_uploads;
    QSet<QUuid> m_hidden;
    QHash<QUuid, QString> m_noticeTitles;  // entries that are notices, not uploads
    QString m_detailOverride;
    // Delayed steps under way; each removes itself when it has run.
    std::list<std::unique_ptr<ScheduledTask>> m_tasks;
};
