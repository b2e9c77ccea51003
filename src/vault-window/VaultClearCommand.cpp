/*
 * Asks before emptying the vault, then hands the work to the history manager and turns its
 * callbacks into signals. run() turns away an empty or already clearing store, puts the question
 * through confirmed() and starts the background clear only on a yes. The end arrives as an empty
 * progress text followed by finished().
 */
#include "vault-window/VaultClearCommand.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "vault-window/VaultToolbarTexts.h"
#include "ui/DialogIcon.h"
#include "vault-window/VaultWindowServices.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

VaultClearCommand::VaultClearCommand(CaptureHistoryManager &history, const VaultWindowServices &services,
                                     QWidget &window)
    : QObject(&window), m_history(history), m_s(services), m_window(window) {}

bool VaultClearCommand::confirmed(const QString &diskUsage, qint64 count) const {
    const QString host = m_s.serviceHost ? m_s.serviceHost() : VaultToolbarTexts::serviceHost(QString());
    const auto texts = VaultToolbarTexts::clearConfirmation(count, diskUsage, host, m_history.countLeftInPlace());
    // An injected confirm replaces the message box altogether, and its answer is final.
    if (m_s.confirm) return m_s.confirm(texts.title, texts.message, texts.destructiveButton);
    QMessageBox box(QMessageBox::Warning, texts.title, texts.title, QMessageBox::NoButton, m_window.window());
    DialogIcon::set(box, QMessageBox::Warning);
    box.setInformativeText(texts.message);
    box.addButton(QMessageBox::Cancel);
    QPushButton *destroy = box.addButton(texts.destructiveButton, QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // Compared by pointer, so Cancel, Escape and closing the box all count as no.
    return box.clickedButton() == destroy;
}

void VaultClearCommand::run(const QString &diskUsage) {
    const qint64 count = qint64(m_history.records().size());
    if (count == 0 || m_history.isClearing()) return;
    if (!confirmed(diskUsage, count)) return;
    // The callbacks can arrive after the window, and this child of it, is gone; the guarded
    // pointer then turns them into no-ops.
    QPointer<VaultClearCommand> self(this);
    const bool running = m_history.clearInBackground(
        [self](int done, int total) {
            if (self)
                Q_EMIT self->progressText(
                    QStringLiteral("Moving captures to the Trash… %1 of %2").arg(done).arg(total));
        },
        [self](int stayed) {
            if (!self) return;
            Q_EMIT self->progressText(QString());
            Q_EMIT self->finished(stayed);
        });
    if (running) {
        Q_EMIT progressText(QStringLiteral("Moving captures to the Trash…"));
        Q_EMIT started();
    }
}
