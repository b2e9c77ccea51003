/*
 * Builds the share menu of one capture and carries out the chosen entry. popUp() first checks that
 * the file exists, then menuFor() adds entries according to what the sharer can do and whether the
 * record has a web link. The entries run after menuFor() has returned, so their lambdas hold
 * copies of the path and the link text and reach the services through m_s. That is a reference, so
 * the services must outlive this object.
 */
#include "vault-window/VaultShareMenu.h"

#include "core/UserNotifier.h"
#include "platform/desktop/FileRevealer.h"
#include "platform/desktop/FileSharer.h"
#include "vault-window/VaultDetailDescription.h"
#include "vault-window/VaultFileClipboard.h"
#include "vault-window/VaultRevealCommand.h"
#include "vault-window/VaultWindowServices.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QWidget>
#include <QWindow>

VaultShareMenu::VaultShareMenu(const VaultWindowServices &services, QWidget &window)
    : QObject(&window), m_s(services), m_window(window) {}

// Defined here, where FileSharer is a complete type, as the unique_ptr needs to delete it.
VaultShareMenu::~VaultShareMenu() = default;

// The services' sharer comes first; otherwise one is made on first use and kept. The menu's
// actions call this again when they run instead of holding on to a reference.
FileSharer &VaultShareMenu::sharer() {
    if (m_s.sharer) return *m_s.sharer;
    if (!m_ownSharer) m_ownSharer = std::make_unique<FileSharer>();
    return *m_ownSharer;
}

void VaultShareMenu::notify(const QString &title, const QString &body) const {
    // Without a notifier the message is dropped.
    if (m_s.notifier) m_s.notifier->send(title, body, false, true);
}

QMenu *VaultShareMenu::menuFor(const CaptureHistoryRecord &record) {
    auto *menu = new QMenu(&m_window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString path = record.filePath;
    FileSharer &share = sharer();

    menu->addAction(QStringLiteral("Copy File"), this, [path] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setMimeData(VaultFileClipboard::mimeDataForFile(path));
    });
    const auto link = record.remoteURL ? VaultDetail::parsedLink(*record.remoteURL) : std::nullopt;
    if (link && VaultDetail::isWebLink(*link)) {
        // Fully encoded, so a space in the link is copied as %20 and the pasted address stays in
        // one piece.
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
            QWidget *window = m_window.window();
            // Only on X11 is the window's id passed on; elsewhere the chooser gets 0.
            // windowHandle() is tested first because winId() would otherwise create a native
            // window as a side effect.
            const quintptr parent = x11 && window->windowHandle() ? window->winId() : 0;
            sharer().openWith(path, parent, [openFailed](FileSharer::Outcome outcome) {
                // Any other outcome passes without a notice.
                if (outcome == FileSharer::Outcome::failed) openFailed();
            });
        });
    } else {
        menu->addAction(QStringLiteral("Open"), this, [this, path, openFailed] {
            // The fallback's result tells only whether xdg-open could be started, not what it did
            // with the file.
            const auto open = m_s.openFile ? m_s.openFile : [](const QString &p) {
                return QProcess::startDetached(QStringLiteral("xdg-open"), {p});
            };
            if (!open(path)) openFailed();
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Show in Folder"), this,
                    [this, path] { VaultRevealCommand::reveal(m_s.revealer, path, m_s.copyPlainText, &m_window); });
    return menu;
}

void VaultShareMenu::popUp(const CaptureHistoryRecord &record, QWidget &anchor) {
    if (!QFileInfo::exists(record.filePath)) {
        notify(QStringLiteral("Nothing to Share"), QStringLiteral("This capture's file is no longer on disk."));
        return;
    }
    // The point lies just under the anchor's lower left corner: for an anchor 28 high it is (0,
    // 28) in its own coordinates. popup() returns at once, and the menu deletes itself when it
    // closes.
    menuFor(record)->popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
}
