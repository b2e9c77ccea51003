/*
 * Supplies the desktop behaviour behind the preferences window's hooks: opening pages and folders,
 * picking a folder, and asking what happens to existing captures. withDefaults() fills just the
 * hooks that are empty, so a caller can replace some and keep the rest. The two dialogs return at
 * once and report later through their done callback, with an empty optional standing for a
 * cancelled answer.
 */
#include "windows/preferences/PreferencesServices.h"

#include "ui/DialogIcon.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

void openWebPage(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    // Other schemes, such as file or mailto, are dropped without a message.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) QDesktopServices::openUrl(url);
}

void chooseFolderWithDialog(QWidget *parent, const QString &start, std::function<void(std::optional<QString>)> done) {
    auto *dialog = new QFileDialog(parent, QStringLiteral("Choose Save Location"), start);
    // The dialog frees itself after closing. Qt defers that deletion, so the finished handler
    // below can still read the selection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog->setWindowModality(Qt::NonModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        // An accepted dialog with no selection is reported like a cancelled one, so done never
        // receives an empty list's first entry.
        if (result == QDialog::Accepted && !files.isEmpty()) {
            done(files.first());
        } else {
            done(std::nullopt);
        }
    });
    dialog->show();
}

void askWithAlert(QWidget *parent, int count,
                  std::function<void(std::optional<PreferencesServices::RelocateMode>)> done) {
    using Mode = PreferencesServices::RelocateMode;
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogIcon::set(*box, QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Quibra"));
    box->setText(QStringLiteral("Move your existing captures?"));
    // A count of 1 gives "1 capture", 3 gives "3 captures".
    box->setInformativeText(QString::number(count) + QStringLiteral(" capture") +
                            (count == 1 ? QString() : QStringLiteral("s")) +
                            QStringLiteral(" live in the old folder. Quibra can move or copy them to the new "
                                           "one, or leave them where they are — the Capture Vault will keep "
                                           "showing them either way."));
    // Move, Copy and Leave in Place share one role, so the handler tells them apart by comparing
    // button pointers, not by the result code.
    QPushButton *move = box->addButton(QStringLiteral("Move"), QMessageBox::AcceptRole);
    QPushButton *copy = box->addButton(QStringLiteral("Copy"), QMessageBox::AcceptRole);
    QPushButton *leave = box->addButton(QStringLiteral("Leave in Place"), QMessageBox::AcceptRole);
    // As the one button with the reject role, it is also what Escape or closing the box stands
    // for.
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(move);
    QObject::connect(box, &QMessageBox::finished, box, [box, move, copy, leave, done] {
        QAbstractButton *clicked = box->clickedButton();
        if (clicked == move) {
            done(Mode::move);
        } else if (clicked == copy) {
            done(Mode::copy);
        } else if (clicked == leave) {
            done(Mode::leave);
        } else {
            done(std::nullopt);
        }
    });
    box->open();
}

}  // namespace

PreferencesServices PreferencesServices::withDefaults() const {
    // The copy still refers to the same settings and events objects, since those members are
    // references.
    PreferencesServices services = *this;
    if (!services.openUrl) services.openUrl = openWebPage;
    if (!services.showInFolder) {
        services.showInFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    }
    if (!services.chooseFolder) services.chooseFolder = chooseFolderWithDialog;
    if (!services.askRelocation) services.askRelocation = askWithAlert;
    // Callers may call the hook without checking it, but must check the pointer it returns.
    if (!services.vault) services.vault = [] { return static_cast<CaptureHistoryManager *>(nullptr); };
    if (!services.namingUnavailableReason) services.namingUnavailableReason = [] { return std::optional<QString>(); };
    if (!services.notify) services.notify = [](const QString &, const QString &) {};
    return services;
}
