// The Capture Vault window's operations on captures: deleting one or all,
// sharing and showing in the folder.
#include "vault-window/CaptureHistoryView.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "core/UserNotifier.h"
#include "platform/desktop/FileRevealer.h"
#include "support/AppLog.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultFilterPill.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/VaultToolbarTexts.h"

#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

void CaptureHistoryView::deleteSelected() {
    if (const CaptureHistoryRecord *record = selectedRecord()) deleteRecord(*record);
}

void CaptureHistoryView::deleteRecord(const CaptureHistoryRecord &record) {
    const CaptureHistoryRecord copy = record;  // the store's list changes under it
    if (!m_s.history.deleteRecord(copy)) return;
    setSelection(m_filtered.empty() ? std::nullopt
                                    : std::optional(m_s.history.records()[size_t(m_filtered.front())].id));
}

void CaptureHistoryView::clearVault() {
    const qint64 count = qint64(m_s.history.records().size());
    if (count == 0 || m_s.history.isClearing()) return;
    const QString host = m_s.serviceHost ? m_s.serviceHost() : VaultToolbarTexts::serviceHost(QString());
    const auto texts = VaultToolbarTexts::clearConfirmation(count, m_diskUsage, host);
    bool go = false;
    if (m_s.confirm) {
        go = m_s.confirm(texts.title, texts.message, texts.destructiveButton);
    } else {
        QMessageBox box(QMessageBox::Warning, texts.title, texts.title, QMessageBox::NoButton, window());
        box.setInformativeText(texts.message);
        box.addButton(QMessageBox::Cancel);
        QPushButton *destroy = box.addButton(texts.destructiveButton, QMessageBox::DestructiveRole);
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        go = box.clickedButton() == destroy;
    }
    if (!go) return;
    QPointer<CaptureHistoryView> self(this);
    const bool started = m_s.history.clearInBackground(
        [self](int done, int total) {
            if (self)
                self->m_sidebar->setProgressText(
                    QStringLiteral("Moving captures to the Trash… %1 of %2").arg(done).arg(total));
        },
        [self](int stayed) {
            if (!self) return;
            self->m_sidebar->setProgressText(QString());
            if (stayed == 0) {
                self->setSelection(std::nullopt);
            } else {
                self->setSelection(
                    self->m_filtered.empty()
                        ? std::nullopt
                        : std::optional(self->m_s.history.records()[size_t(self->m_filtered.front())].id));
            }
            self->updateToolbar();
            Q_EMIT self->clearFinished(stayed);
        });
    if (started) {
        m_sidebar->setProgressText(QStringLiteral("Moving captures to the Trash…"));
        updateToolbar();
    }
}

QMenu *CaptureHistoryView::shareMenu(const CaptureHistoryRecord &record) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString path = record.filePath;
    const CaptureHistoryRecord copy = record;
    menu->addAction(QStringLiteral("Open"), this, [this, path] {
        const auto open = m_s.openFile ? m_s.openFile : [](const QString &p) {
            return QProcess::startDetached(QStringLiteral("xdg-open"), {p});
        };
        if (!open(path)) notify(QStringLiteral("Couldn't Open"), QStringLiteral("No application opened this capture."));
    });
    menu->addAction(QStringLiteral("Copy"), this, [this, copy] { m_s.history.copy(copy); });
    menu->addAction(QStringLiteral("Show in Folder"), this, [this, path] {
        if (m_s.revealer) m_s.revealer->reveal(path);
    });
    return menu;
}

void CaptureHistoryView::shareSelected() {
    const CaptureHistoryRecord *record = selectedRecord();
    if (!record) return;
    if (!QFileInfo::exists(record->filePath)) {
        notify(QStringLiteral("Nothing to Share"), QStringLiteral("This capture's file is no longer on disk."));
        return;
    }
    QMenu *menu = shareMenu(*record);
    VaultToolbarButton *anchor = m_toolbar->shareButton();
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void CaptureHistoryView::revealSelected() {
    const CaptureHistoryRecord *record = selectedRecord();
    if (record && m_s.revealer) m_s.revealer->reveal(record->filePath);
}
