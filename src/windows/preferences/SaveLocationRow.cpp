/*
 * Shows the save folder and carries a change of it through to the settings and the capture store.
 * Both Choose and Reset end in changeLocation(), which checks the folder, asks about captures
 * living in the old one, and hands the answer to relocate(). That method stores the path and
 * starts the store's work, whose outcome returns through relocationFinished. Dialogs and
 * relocation can outlast the row, so their callbacks hold a guarded pointer to it.
 */
#include "windows/preferences/SaveLocationRow.h"

#include "ui/PaintKit.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/CaptureRelocationTexts.h"
#include "core/SettingsModel.h"
#include "support/AppLog.h"
#include "windows/preferences/SaveFolderCheck.h"
#include "windows/preferences/SettingsStyle.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using RelocateMode = PreferencesServices::RelocateMode;

SaveLocationRow::SaveLocationRow(const PreferencesServices &services, QWidget *parent)
    : QWidget(parent), m_services(services) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 9, 12, 9);
    outer->setSpacing(6);
    auto *layout = new QHBoxLayout;
    layout->setSpacing(10);
    auto *icon = new QLabel;
    icon->setFixedWidth(16);
    icon->setPixmap(
        SettingsStyle::symbol(QStringLiteral("folder.fill"), 14, SettingsStyle::secondary(palette()), this));
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsStyle::label(QStringLiteral("Recordings & Screenshots"),
                                          PaintKit::pixelFont(12.5, QFont::Medium), PaintKit::textColor(palette())));
    m_path = SettingsStyle::label(QString(), PaintKit::pixelFont(10.5), SettingsStyle::secondary(palette()));
    m_path->setMinimumWidth(80);
    // Ignoring the width hint keeps a long path from widening the row; update() shortens the text
    // to fit.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_path);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    m_reveal = new QToolButton;
    m_reveal->setAutoRaise(true);
    m_reveal->setIcon(QIcon(SettingsStyle::symbol(QStringLiteral("arrow.up.forward.square"), 14,
                                                  SettingsStyle::secondary(palette()), this)));
    m_reveal->setToolTip(QStringLiteral("Show in Folder"));
    m_reveal->setAccessibleName(QStringLiteral("Show in Folder"));
    connect(m_reveal, &QToolButton::clicked, this, [this] { m_services.showInFolder(effectivePath()); });
    layout->addWidget(m_reveal);
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setFont(PaintKit::pixelFont(11.5));
    // Reset takes the same route as a chosen folder, so the default folder is checked too and its
    // captures are offered for relocation.
    connect(m_reset, &QPushButton::clicked, this,
            [this] { changeLocation(m_services.settings.defaultSaveDirectory()); });
    layout->addWidget(m_reset);
    m_choose = new QPushButton(QStringLiteral("Choose…"));
    m_choose->setFont(PaintKit::pixelFont(11.5));
    connect(m_choose, &QPushButton::clicked, this, &SaveLocationRow::choose);
    layout->addWidget(m_choose);
    outer->addLayout(layout);

    m_message =
        SettingsStyle::label(QString(), PaintKit::pixelFont(10.5, QFont::Medium), SettingsStyle::secondary(palette()));
    m_message->setWordWrap(true);
    m_message->hide();
    outer->addWidget(m_message);

    connect(&m_services.settings, &SettingsModel::recordingPathChanged, this, &SaveLocationRow::update);
    update();
}

QString SaveLocationRow::effectivePath() const {
    const QString stored = m_services.settings.recordingPath();
    return stored.isEmpty() ? m_services.settings.getSaveDirectory() : stored;
}

QString SaveLocationRow::message() const {
    // isHidden() reflects the label's own flag, so the message can be read even while the window
    // is not on screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

void SaveLocationRow::update() {
    const QString path = effectivePath();
    // The path loses its middle, keeping both its start and the folder's name; the tooltip holds
    // it in full. The width used is at least 80 pixels, the label's minimum.
    m_path->setText(m_path->fontMetrics().elidedText(path, Qt::ElideMiddle, qMax(80, m_path->width())));
    m_path->setToolTip(path);
    // An empty stored path means the default is in use, which leaves nothing to reset.
    m_reset->setVisible(!m_services.settings.recordingPath().isEmpty());
}

void SaveLocationRow::showMessage(const QString &text, bool problem) {
    m_message->setText(text);
    PaintKit::setTextColor(m_message, problem ? QColor(230, 60, 50) : SettingsStyle::secondary(palette()));
    // An empty text hides the label, which is how changeLocation() clears an earlier message.
    m_message->setVisible(!text.isEmpty());
}

void SaveLocationRow::choose() {
    // The chooser does not block, so the row may be gone when the answer comes; the pointer is
    // then null and the answer is dropped.
    QPointer<SaveLocationRow> self(this);
    window()->raise();
    window()->activateWindow();
    m_services.chooseFolder(window(), effectivePath(), [self](std::optional<QString> folder) {
        if (self && folder && !folder->isEmpty()) self->changeLocation(*folder);
    });
}

void SaveLocationRow::changeLocation(const QString &folder) {
    const QString old = QDir::cleanPath(effectivePath());
    const QString chosen = QDir::cleanPath(folder);
    // Choosing the current folder again ends here, before any check or question.
    if (CaptureHistoryRelocation::sameFolder(old, chosen)) return;
    CaptureHistoryManager *vault = m_services.vault();
    const QString vaultRoot = vault ? vault->rootDirectory() : QString();
    // A refusal leaves the stored path as it was and only shows the reason.
    if (auto why = SaveFolderCheck::refusal(chosen, vaultRoot)) {
        showMessage(*why, true);
        return;
    }
    showMessage(QString(), false);
    // Without an open vault the count is 0, so the folder changes without a question.
    const int living = vault ? int(vault->capturesLiving(old).size()) : 0;
    if (living == 0) {
        relocate(old, chosen, RelocateMode::leave);
        return;
    }
    QPointer<SaveLocationRow> self(this);
    m_services.askRelocation(window(), living, [self, old, chosen](std::optional<RelocateMode> mode) {
        // Cancel gives no mode, and the setting then stays unchanged, because relocate() is what
        // writes it.
        if (self && mode) self->relocate(old, chosen, *mode);
    });
}

QString SaveLocationRow::stayedBehindText(int failed, RelocateMode mode) {
    return CaptureRelocationTexts::stayedBehindText(failed, mode == RelocateMode::copy);
}

// The setting changes first, so captures taken meanwhile go to the new
// folder; the store then relocates in the background and reports back.
void SaveLocationRow::relocate(const QString &old, const QString &folder, RelocateMode mode) {
    const QString defaultFolder = QDir::cleanPath(m_services.settings.defaultSaveDirectory());
    // The default folder is stored as an empty path. Picking it by hand thus has the same effect
    // as Reset, and the Reset button disappears.
    m_services.settings.setRecordingPath(folder == defaultFolder ? QString() : folder);
    CaptureHistoryManager *vault = m_services.vault();
    if (!vault) return;
    if (mode != RelocateMode::leave) {
        // Counted afresh, since captures may have come or gone while the question was open.
        const int count = int(vault->capturesLiving(old).size());
        showMessage((mode == RelocateMode::move ? QStringLiteral("Moving ") : QStringLiteral("Copying ")) +
                        QString::number(count) +
                        (count == 1 ? QStringLiteral(" capture…") : QStringLiteral(" captures…")),
                    false);
        QPointer<SaveLocationRow> self(this);
        // The handler has to disconnect itself, but its connection exists only once connect() has
        // returned; the shared holder lets the lambda reach it afterwards.
        auto connection = std::make_shared<QMetaObject::Connection>();
        // Copied into the lambda so that a notice can be sent after the row has been destroyed.
        // For the same reason the connection's context is the vault and not the row.
        const auto notify = m_services.notify;
        *connection =
            connect(vault, &CaptureHistoryManager::relocationFinished, vault,
                    [self, connection, notify, mode](int relocated, int failed) {
                        // One report per relocation: without this, the handler would answer for
                        // later ones too.
                        QObject::disconnect(*connection);
                        // One failure is enough for the problem text. With 5 relocated and 2
                        // failed, the user reads about the 2, under the row if it still exists and
                        // as a notice in either case; full success shows only under the row.
                        if (failed > 0) {
                            const QString text = stayedBehindText(failed, mode);
                            if (self) self->showMessage(text, true);
                            notify(QStringLiteral("Some captures stayed behind"), text);
                        } else if (self) {
                            self->showMessage(
                                CaptureRelocationTexts::relocatedText(relocated, mode == RelocateMode::copy), false);
                        }
                    });
    }
    // Called after connecting, so that even an immediate finish is heard. It also runs for leave,
    // which tells the store about the new folder without a progress message.
    vault->saveDirectoryChanged(old, folder, mode);
}
