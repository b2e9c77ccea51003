// The Capture Vault window's operations on captures: deleting one or all,
// sharing and showing in the folder.
#include "vault-window/CaptureHistoryView.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "core/UserNotifier.h"
#include "platform/desktop/FileRevealer.h"
#include "platform/desktop/FileSharer.h"
#include "support/AppLog.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultDetailDescription.h"
#include "vault-window/VaultFileClipboard.h"
#include "vault-window/VaultFilterPill.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/VaultToolbarTexts.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

void CaptureHistoryView::deleteSelected() {
    if (const CaptureHistoryRecord *record = selectedRecord()) deleteRecord(*record);
}

// The selection moves only after the store has removed the capture; when it reports failure, the
// selection stays as it was.
void CaptureHistoryView::deleteRecord(const CaptureHistoryRecord &record) {
    const CaptureHistoryRecord copy = record;  // the store's list changes under it
    if (!m_s.history.deleteRecord(copy)) return;
    // m_filtered holds positions in the store's record list, not ids: a front value of 4 selects
    // the id of records()[4]. An empty m_filtered clears the selection, since front() must not be
    // called on it.
    setSelection(m_filtered.empty() ? std::nullopt
                                    : std::optional(m_s.history.records()[size_t(m_filtered.front())].id));
}

// Asks first, then hands the work to the store with one callback for progress and one for the end.
// An empty store or a clear already running returns before any question appears.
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
        // Enter falls on Cancel, and closing the box with Escape counts as Cancel too, so the
        // clear goes ahead only when the destructive button itself was clicked.
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        go = box.clickedButton() == destroy;
    }
    if (!go) return;
    // The callbacks may run after this widget is gone. The QPointer turns null when the view is
    // destroyed, and each callback checks it before touching a member.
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
            // With stayed at 0 there is nothing to select. With 2, the first entry of m_filtered
            // is selected, or nothing when m_filtered is empty.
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
    // The toolbar is refreshed here because updateToolbar() disables Clear while isClearing()
    // holds; the end callback refreshes it again.
    if (started) {
        m_sidebar->setProgressText(QStringLiteral("Moving captures to the Trash…"));
        updateToolbar();
    }
}

// A sharer passed in with the services wins. Otherwise one is made on first use and kept, so later
// calls return the same object.
FileSharer &CaptureHistoryView::sharer() {
    if (m_s.sharer) return *m_s.sharer;
    if (!m_ownSharer) m_ownSharer = std::make_unique<FileSharer>();
    return *m_ownSharer;
}

// What this desktop can do with the file: put it on the clipboard as a
// file, its link when it was uploaded, mail it, hand it to an application
// the user picks, or show it in its folder.
QMenu *CaptureHistoryView::shareMenu(const CaptureHistoryRecord &record) {
    // The menu deletes itself when it closes, so a caller shows it once and must not keep the
    // pointer.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions run later, when the record reference may no longer be valid, so they capture
    // this copy of the path.
    const QString path = record.filePath;
    FileSharer &share = sharer();

    menu->addAction(QStringLiteral("Copy File"), this, [path] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setMimeData(VaultFileClipboard::mimeDataForFile(path));
    });
    // Copy Link appears only when the record has a remote address that both parses and counts as a
    // web link.
    const auto link = record.remoteURL ? VaultDetail::parsedLink(*record.remoteURL) : std::nullopt;
    if (link && VaultDetail::isWebLink(*link)) {
        const QString text = link->toString(QUrl::FullyEncoded);
        menu->addAction(QStringLiteral("Copy Link"), this, [this, text] {
            if (m_s.copyPlainText) {
                m_s.copyPlainText(text);
            } else if (QClipboard *clipboard = QGuiApplication::clipboard()) {
                clipboard->setText(text);
            }
        });
    }
    menu->addSeparator();
    if (share.canSendByEmail()) {
        menu->addAction(QStringLiteral("Send by Email…"), this, [this, path] {
            if (!sharer().sendByEmail(path))
                notify(QStringLiteral("Couldn't Send"),
                       QStringLiteral("No email application could take this capture."));
        });
    }
    const auto openFailed = [this] {
        notify(QStringLiteral("Couldn't Open"), QStringLiteral("No application opened this capture."));
    };
    if (share.hasApplicationChooser()) {
        menu->addAction(QStringLiteral("Open With…"), this, [this, path, openFailed] {
            // The chooser is placed over this window where the desktop can.
            const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
            // The window id is passed only on X11, and 0 everywhere else. windowHandle() is
            // checked first because winId() would otherwise force a native window into existence.
            const quintptr parent = x11 && window()->windowHandle() ? window()->winId() : 0;
            sharer().openWith(path, parent, [openFailed](FileSharer::Outcome outcome) {
                if (outcome == FileSharer::Outcome::failed) openFailed();
            });
        });
    } else {
        menu->addAction(QStringLiteral("Open"), this, [this, path, openFailed] {
            const auto open = m_s.openFile ? m_s.openFile : [](const QString &p) {
                // The result says whether xdg-open could be started, and openFailed() reports only
                // that.
                return QProcess::startDetached(QStringLiteral("xdg-open"), {p});
            };
            if (!open(path)) openFailed();
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Show in Folder"), this, [this, path] {
        if (m_s.revealer) m_s.revealer->reveal(path);
    });
    return menu;
}

void CaptureHistoryView::shareSelected() {
    const CaptureHistoryRecord *record = selectedRecord();
    if (!record) return;
    // The file may have vanished from disk while its record stayed, so this is checked before a
    // menu of file actions is offered.
    if (!QFileInfo::exists(record->filePath)) {
        notify(QStringLiteral("Nothing to Share"), QStringLiteral("This capture's file is no longer on disk."));
        return;
    }
    QMenu *menu = shareMenu(*record);
    VaultToolbarButton *anchor = m_toolbar->shareButton();
    // The point (0, height) is the button's lower left corner, so the menu drops down below it.
    // popup() returns at once, and the menu frees itself on closing.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void CaptureHistoryView::revealSelected() {
    const CaptureHistoryRecord *record = selectedRecord();
    if (record && m_s.revealer) m_s.revealer->reveal(record->filePath);
}
