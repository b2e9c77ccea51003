/*
 * Carries out what the detail pane asks for by passing each action to the service that does it; a
 * service that is not set makes its action do nothing. The image upload is the one action with
 * state here: m_uploadingID is set while it runs, and uploadingChanged() tells of both its start
 * and its end. Its outcome goes to the notifier.
 */
#include "vault-window/VaultDetailActions.h"

#include "core/UserNotifier.h"
#include "platform/desktop/FileRevealer.h"
#include "support/AppLog.h"
#include "vault-window/VaultDetailSources.h"
#include "vault-window/VaultRevealCommand.h"

#include <QPointer>

using VaultDetail::Action;

VaultDetailActions::VaultDetailActions(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)) {}

void VaultDetailActions::run(Action action, const CaptureHistoryRecord &record) {
    // The record is used only during the call, so capturing it by reference is enough.
    auto call = [&record](const RecordCall &f) {
        if (f) f(record);
    };
    switch (action) {
        case Action::annotate:
            call(m_s.onAnnotate);
            break;
        case Action::trim:
            // A take waiting in the trim window would be replaced and never
            // reach the vault: the button is disabled then, and so is this.
            if (m_s.recorder && !m_s.recorder->hasPendingRecording()) m_s.recorder->beginReTrim(record);
            break;
        case Action::copy:
            call(m_s.copy);
            break;
        case Action::copyText:
            call(m_s.copyText);
            break;
        case Action::reveal:
            VaultRevealCommand::reveal(m_s.revealer, record.filePath, m_s.copyPlainText, nullptr);
            break;
        case Action::uploadImage:
            upload(record);
            break;
        case Action::pauseUpload:
            if (m_s.uploads) m_s.uploads->pauseActiveUpload();
            break;
        case Action::retryVideoUpload:
            call(m_s.onRetryVideoUpload);
            break;
        case Action::deleteRecord:
            call(m_s.deleteRecord);
            break;
    }
}

void VaultDetailActions::upload(const CaptureHistoryRecord &record) {
    // One image uploads at a time, whichever record it belongs to: a second request is dropped,
    // not queued.
    if (!record.isImage() || m_uploadingID || !m_s.uploadImage) return;
    // A key of nothing but spaces counts as missing and leads to the settings.
    const QString key = m_s.apiKey ? m_s.apiKey().trimmed() : QString();
    if (key.isEmpty()) {
        if (m_s.openSettings) m_s.openSettings(QStringLiteral("account"));
        return;
    }
    // Set before the service is called: if it answered from within the call, setting the id
    // afterwards would leave it set and block later uploads.
    m_uploadingID = record.id;
    Q_EMIT uploadingChanged();
    QPointer<VaultDetailActions> self(this);
    m_s.uploadImage(record, key, [self](SnipUploadResult result) {
        if (!self) return;
        self->m_uploadingID.reset();
        Q_EMIT self->uploadingChanged();
        const bool sound = self->m_s.soundsEnabled && self->m_s.soundsEnabled();
        // The id is already cleared here, so without a notifier only the message is lost.
        if (!self->m_s.notifier) return;
        if (result.ok()) {
            self->m_s.notifier->send(QStringLiteral("Snip Uploaded ✓"), QStringLiteral("Link copied to clipboard."),
                                     sound, false);
        } else {
            self->m_s.notifier->send(QStringLiteral("Upload Failed"), result.error.description, sound, true);
        }
    });
}

void VaultDetailActions::copyLink(const QString &text) {
    if (m_s.copyPlainText) m_s.copyPlainText(text);
}

bool VaultDetailActions::openLink(const QUrl &url) {
    // Checked before the service is reached, so a stored link with another scheme, such as file,
    // is not handed on.
    if (!VaultDetail::isWebLink(url)) {
        logg(LogArea::history, QStringLiteral("link not opened — not a web address"));
        return false;
    }
    return m_s.openUrl && m_s.openUrl(url);
}

void VaultDetailActions::watch(const VaultDetail::Description &description) {
    if (description.watchVideoID && m_s.processing) m_s.processing->watchIfNeeded(*description.watchVideoID);
}
