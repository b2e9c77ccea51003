/*
 * Puts the editor's questions to the user with Qt dialogs. The save dialog returns to its caller
 * at once and answers later through a callback, while the two message boxes run their own event
 * loop and return the answer directly.
 */
#include "editor/window/EditorDialogs.h"

#include "ui/DialogIcon.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

void QtEditorDialogs::chooseSaveFile(QWidget *parent, const QString &defaultName,
                                     std::function<void(std::optional<QString>)> done) {
    // Created on the heap because it outlives this call; it deletes itself once closed.
    auto *dialog = new QFileDialog(parent, QStringLiteral("Save Snip"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PNG image (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    // `startFolder` may be unset, and calling an empty std::function would throw.
    const QString folder = startFolder ? startFolder() : QString();
    dialog->setDirectory(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                          : folder);
    dialog->selectFile(defaultName);
    // Exactly one answer, whichever way the dialog ends.
    auto answered = std::make_shared<bool>(false);
    // Both handlers share the flag through the pointer, and whichever runs first sets it before
    // calling `done`, so the other one finds the question answered.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString &path) {
        if (*answered) return;
        *answered = true;
        done(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    // Covers the endings without a chosen file, such as Cancel or Escape.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int) {
        if (*answered) return;
        *answered = true;
        done(std::nullopt);
    });
    // Unlike exec(), open() does not wait for the user.
    dialog->open();
}

EditorDialogs::ApiKeyAnswer QtEditorDialogs::askForApiKey(QWidget *parent) {
    QMessageBox box(parent);
    DialogIcon::set(box, QMessageBox::Information);
    box.setText(QStringLiteral("API Key Required"));
    box.setInformativeText(QStringLiteral("Add your key in Preferences to enable cloud uploads."));
    QPushButton *open = box.addButton(QStringLiteral("Open Preferences"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.exec();
    // Every outcome other than the first button counts as cancel.
    return box.clickedButton() == open ? ApiKeyAnswer::openPreferences : ApiKeyAnswer::cancel;
}

EditorDialogs::KeepEditsAnswer QtEditorDialogs::askKeepEdits(QWidget *parent, bool hasRecord) {
    QMessageBox box(parent);
    DialogIcon::set(box, QMessageBox::Warning);
    box.setText(QStringLiteral("Keep your edits?"));
    // Stays null without a record, which the default button and the answer below both depend on.
    QPushButton *save = nullptr;
    if (hasRecord) {
        box.setInformativeText(
            QStringLiteral("Your annotations will be stored with this capture so you can reopen "
                           "and adjust them later."));
        save = box.addButton(QStringLiteral("Save Edits"), QMessageBox::AcceptRole);
    } else {
        box.setInformativeText(
            QStringLiteral("This image isn't in your Capture Vault, so its annotations can't be "
                           "saved. Copy or Save the snip to keep them."));
    }
    QPushButton *discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save ? save : discard);
    // Dismissing the box with Escape must not be taken for Discard.
    box.setEscapeButton(cancel);
    box.exec();
    // The null check keeps a missing Save button from matching a null clickedButton().
    if (save && box.clickedButton() == save) return KeepEditsAnswer::saveEdits;
    if (box.clickedButton() == discard) return KeepEditsAnswer::discard;
    return KeepEditsAnswer::cancel;
}
