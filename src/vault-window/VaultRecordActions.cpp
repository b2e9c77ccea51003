/*
 * Carries out the window's commands on the capture it is handed, passing each on to the history,
 * the service callbacks or the clear and share helpers. It keeps no current record. The history
 * and services are held by reference and must outlive it, while the window, as its QObject parent,
 * deletes it.
 */
#include "vault-window/VaultRecordActions.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "platform/desktop/FileRevealer.h"
#include "vault-window/VaultClearCommand.h"
#include "vault-window/VaultRevealCommand.h"
#include "vault-window/VaultShareMenu.h"
#include "vault-window/VaultWindowServices.h"

#include <QWidget>

VaultRecordActions::VaultRecordActions(CaptureHistoryManager &history, const VaultWindowServices &services,
                                       QWidget &window)
    : QObject(&window),
      m_history(history),
      m_s(services),
      m_window(window),
      m_clear(new VaultClearCommand(history, services, window)),
      m_shareMenu(new VaultShareMenu(services, window)) {}

void VaultRecordActions::open(const CaptureHistoryRecord &record) const {
    if (record.kind == CaptureHistoryKind::video) {
        reveal(record);
    } else if (m_s.onAnnotate) {
        // The callback is looked up at each call; with none set, opening a still does nothing.
        m_s.onAnnotate(record);
    }
}

void VaultRecordActions::reveal(const CaptureHistoryRecord &record) const {
    VaultRevealCommand::reveal(m_s.revealer, record.filePath, m_s.copyPlainText, &m_window);
}

bool VaultRecordActions::remove(const CaptureHistoryRecord &record) const {
    // `record` may refer into that list, so callers should not read it after a removal either.
    const CaptureHistoryRecord copy = record;  // the store's list changes under it
    return m_history.deleteRecord(copy);
}

QMenu *VaultRecordActions::shareMenu(const CaptureHistoryRecord &record) {
    return m_shareMenu->menuFor(record);
}

void VaultRecordActions::share(const CaptureHistoryRecord &record, QWidget &anchor) {
    m_shareMenu->popUp(record, anchor);
}

void VaultRecordActions::clear(const QString &diskUsage) {
    m_clear->run(diskUsage);
}
