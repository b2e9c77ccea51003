#include "cloud/UploadCenter.h"

#include "capture/DelayedTaskScheduler.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

UploadCenter::UploadCenter(DelayedTaskScheduler &scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler) {}

UploadCenter::~UploadCenter() {
    forgetShared(this);
}

template <typename F>
void UploadCenter::onMainThread(F &&change) {
    if (QThread::currentThread() == thread()) {
        change();
        return;
    }
    // Queued calls to one object keep their order.
    QMetaObject::invokeMethod(this, std::forward<F>(change), Qt::QueuedConnection);
}

void UploadCenter::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    // The handle lives in m_tasks until the work ran; the model outlives it.
    auto slot = m_tasks.insert(m_tasks.end(), nullptr);
    *slot = m_scheduler.schedule(delay, [this, slot, work = std::move(work)] {
        auto keep = std::move(*slot);
        m_tasks.erase(slot);
        work();
    });
}

ActiveUpload *UploadCenter::find(const QUuid &id) {
    auto it = std::find_if(m_uploads.begin(), m_uploads.end(), [&](const ActiveUpload &u) { return u.id == id; });
    return it == m_uploads.end() ? nullptr : &*it;
}

void UploadCenter::setDetailOverride(const QString &text) {
    onMainThread([this, text] {
        if (m_detailOverride == text) return;
        m_detailOverride = text;
        Q_EMIT detailOverrideChanged();
    });
}

std::optional<ActiveUpload> UploadCenter::active() const {
    for (const ActiveUpload &upload : m_uploads) {
        if (!m_hidden.contains(upload.id)) return upload;
    }
    return std::nullopt;
}

int UploadCenter::queuedBehindActive() const {
    const auto visible = std::count_if(m_uploads.begin(), m_uploads.end(),
                                       [this](const ActiveUpload &u) { return !m_hidden.contains(u.id); });
    return std::max(0, int(visible) - 1);
}

QString UploadCenter::cleanMessage(const QString &message, int limit) {
    const QString trimmed = message.trimmed();
    if (trimmed.size() <= limit) return trimmed;
    // Cut between characters, never inside a surrogate pair.
    qsizetype keep = limit - 3;
    if (trimmed.at(keep - 1).isHighSurrogate()) --keep;
    return trimmed.left(keep) + QChar(0x2026);
}

QUuid UploadCenter::begin(UploadKind kind, const std::optional<QString> &subtitle) {
    const QUuid id = QUuid::createUuid();
    onMainThread([this, id, kind, subtitle] {
        m_uploads.push_back(ActiveUpload{id, kind, subtitle, 0.0, ActiveUpload::Phase::sending, {}});
        logg(LogArea::cloud, QStringLiteral("HUD: begin %1 upload %2")
                                 .arg(kind == UploadKind::video ? QStringLiteral("video") : QStringLiteral("snip"),
                                      id.toString(QUuid::WithoutBraces).toUpper().left(8)));
        // The entry stays for the whole transfer, however long: a HUD that
        // went away mid-upload looked like an upload that had stopped. Only
        // the user's hide button takes it off screen early.
        Q_EMIT uploadsChanged();
    });
    return id;
}

void UploadCenter::update(const QUuid &id, double progress) {
    onMainThread([this, id, progress] {
        ActiveUpload *upload = find(id);
        if (!upload) return;
        if (upload->phase != ActiveUpload::Phase::sending && upload->phase != ActiveUpload::Phase::processing) return;
        const double value = std::isfinite(progress) ? progress : 0.0;
        upload->progress = std::clamp(value, 0.0, 1.0);
        upload->phase = value >= 0.999 ? ActiveUpload::Phase::processing : ActiveUpload::Phase::sending;
        Q_EMIT uploadsChanged();
    });
}

void UploadCenter::finish(const QUuid &id, ActiveUpload::Phase phase, std::chrono::milliseconds linger,
                          const QString &message) {
    onMainThread([this, id, phase, linger, message] {
        ActiveUpload *upload = find(id);
        if (!upload) return;
        upload->phase = phase;
        upload->message = phase == ActiveUpload::Phase::failed ? message : QString();
        // A paused transfer keeps the fraction it reached: it is not done.
        if (phase != ActiveUpload::Phase::paused) upload->progress = 1.0;
        const bool wasHidden = m_hidden.remove(id);
        Q_EMIT uploadsChanged();
        if (wasHidden) Q_EMIT hiddenChanged();
        schedule(linger, [this, id] { remove(id); });
    });
}

void UploadCenter::fail(const QUuid &id, const QString &message) {
    finish(id, ActiveUpload::Phase::failed, kFailureLinger, cleanMessage(message));
}

void UploadCenter::dismiss(const QUuid &id) {
    onMainThread([this, id] {
        if (m_hidden.contains(id)) return;
        m_hidden.insert(id);
        Q_EMIT hiddenChanged();
    });
}

QUuid UploadCenter::showMessage(const QString &message, UploadKind kind) {
    const QUuid id = QUuid::createUuid();
    onMainThread([this, id, kind, message] {
        m_uploads.push_back(
            ActiveUpload{id, kind, std::nullopt, 1.0, ActiveUpload::Phase::failed, cleanMessage(message)});
        Q_EMIT uploadsChanged();
        schedule(kFailureLinger, [this, id] { remove(id); });
    });
    return id;
}

QUuid UploadCenter::showNotice(const QString &title, const QString &body) {
    const QUuid id = QUuid::createUuid();
    onMainThread([this, id, title, body] {
        m_noticeTitles.insert(id, cleanMessage(title));
        m_uploads.push_back(ActiveUpload{id, UploadKind::snip, std::nullopt, 1.0, ActiveUpload::Phase::failed,
                                         cleanMessage(body, kMaxNoticeLength)});
        Q_EMIT uploadsChanged();
        schedule(kFailureLinger, [this, id] { remove(id); });
    });
    return id;
}

std::optional<QString> UploadCenter::noticeTitle(const QUuid &id) const {
    const auto found = m_noticeTitles.constFind(id);
    if (found == m_noticeTitles.constEnd()) return std::nullopt;
    return *found;
}

void UploadCenter::remove(const QUuid &id) {
    m_noticeTitles.remove(id);
    const auto before = m_uploads.size();
    std::erase_if(m_uploads, [&](const ActiveUpload &u) { return u.id == id; });
    const bool wasHidden = m_hidden.remove(id);
    if (m_uploads.size() != before) Q_EMIT uploadsChanged();
    if (wasHidden) Q_EMIT hiddenChanged();
}
