/*
 * Asks the revealer to show a file and falls back to a notice naming its folder. The answer comes
 * through a callback, where only the outcome `failed` leads to showFailure(); with no revealer the
 * notice opens straight away.
 */
#include "vault-window/VaultRevealCommand.h"

#include "platform/desktop/FileRevealer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace VaultRevealCommand {

void reveal(FileRevealer *revealer, const QString &filePath, CopyText copy, QWidget *parent) {
    // The notice names the directory, not the file: /data/shots/a.png gives /data/shots.
    const QString folder = QDir::toNativeSeparators(QFileInfo(filePath).absolutePath());
    if (!revealer) {
        showFailure(folder, std::move(copy), parent);
        return;
    }
    // The callback may run after the parent is destroyed; the QPointer then reads null instead of
    // dangling.
    QPointer<QWidget> over(parent);
    revealer->reveal(
        filePath, [folder, copy = std::move(copy), over, hadParent = parent != nullptr](FileRevealer::Outcome outcome) {
            if (outcome != FileRevealer::Outcome::failed) return;
            // A window closed in the meantime: the notice stands on its own.
            showFailure(folder, copy, hadParent ? over.data() : nullptr);
        });
}

QMessageBox *showFailure(const QString &folder, CopyText copy, QWidget *parent) {
    if (!parent) parent = QApplication::activeWindow();
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Couldn't Show in Folder"),
                                QStringLiteral("No file manager opened the folder."), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("revealFailedNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("The capture is in:\n") + folder);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *copyButton = box->addButton(QStringLiteral("Copy Path"), QMessageBox::ActionRole);
    copyButton->setObjectName(QStringLiteral("copyPathButton"));
    box->addButton(QMessageBox::Ok);
    // Folder and copy function are captured by value because the box outlives this call.
    QObject::connect(copyButton, &QAbstractButton::clicked, box, [folder, copy] {
        if (copy) {
            copy(folder);
        } else {
            QApplication::clipboard()->setText(folder);
        }
    });
    // open() returns at once, so the caller gets a live box; it deletes itself on closing, and the
    // pointer must not be used after that.
    box->open();
    return box;
}

}  // namespace VaultRevealCommand
