/*
 * Helps put the app's shortcuts into the desktop's own keyboard settings. Where those can be
 * written, the panel offers Add and Remove and does the work in jobs on a worker thread; elsewhere
 * it lists the commands to copy by hand. run() starts a job from the main thread and finish()
 * takes its result back there, so the panel's state changes on the main thread alone. Status text
 * and buttons are derived from that state by refresh(). An empty writableDesktop() is what selects
 * the manual form.
 */
#include "windows/preferences/DesktopShortcutsPanel.h"

#include "core/AppEvents.h"
#include "core/GlobalHotKeyManager.h"
#include "core/SettingsModel.h"
#include "support/WorkerPool.h"
#include "ui/PaintKit.h"
#include "windows/preferences/EditableShortcutsCard.h"
#include "windows/preferences/SettingsStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

DesktopShortcutsPanel::DesktopShortcutsPanel(SettingsModel &settings, AppEvents &events,
                                             std::shared_ptr<DesktopShortcuts> desktop, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_desktop(std::move(desktop)) {
    // One job at a time, in the order asked: an update never overtakes the
    // install or removal before it.
    m_worker.setMaxThreadCount(1);
    // Comes before the first job because run() calls refresh(), which writes to the status label
    // made here.
    build();
    if (!m_desktop->writableDesktop().isEmpty()) {
        // Our entries, once there, follow every change made in the editor.
        connect(&events, &AppEvents::hotkeysDidChange, this, [this] {
            // Also sent when the editor stops listening with nothing
            // changed: only changed shortcuts are written again.
            if (m_installed && shortcuts() != m_written) run(Job::install);
        });
        run(Job::query);
    }
    // In the manual form no job runs, so this is the call that gives the status label its text.
    refresh();
}

DesktopShortcutsPanel::~DesktopShortcutsPanel() {
    // Waits while the panel is still whole: the QPointer a job holds is cleared later, by the base
    // class destructors, so a running job still finds the panel.
    m_worker.finish();
}

// The rows hold pointers to the model's getters, which are called here for the current values. A
// negative value has to be left out before the cast, as -1 would become 4294967295. The row is
// then missing from both the consent text and the install.
QList<DesktopShortcuts::Shortcut> DesktopShortcutsPanel::shortcuts() const {
    QList<DesktopShortcuts::Shortcut> list;
    for (const HotkeyRow &row : EditableShortcutsCard::rows()) {
        const int keyCode = (m_settings.*row.keyCode)();
        const int modifiers = (m_settings.*row.modifiers)();
        if (keyCode < 0 || modifiers < 0) continue;  // damaged: never bound as some other key
        list.append({row.action, row.label, quint32(keyCode), quint32(modifiers)});
    }
    return list;
}

QString DesktopShortcutsPanel::consentText(const DesktopShortcuts &desktop,
                                           const QList<DesktopShortcuts::Shortcut> &shortcuts) {
    // Rich text, so each command sits on a line of its own and is never
    // broken at its hyphens ("full-/snip" would be copied wrongly).
    QStringList html;
    html << QStringLiteral("<p>%1</p>")
                .arg(QStringLiteral("Quibra will add these custom shortcuts to %1's keyboard settings, each named "
                                    "\u201cQuibra: \u2026\u201d:")
                         .arg(desktop.writableDesktop())
                         .toHtmlEscaped());
    for (const DesktopShortcuts::Shortcut &shortcut : shortcuts) {
        // The three values are escaped one by one because the markup around them must stay. They
        // go in with a single arg() call, so a "%1" inside a command would not be taken for a
        // place to fill.
        html << QStringLiteral("<p>%1 \u2014 %2:<br><span style=\"white-space:pre\">%3</span></p>")
                    .arg(GlobalHotKeyManager::displayString(shortcut.keyCode, shortcut.modifiers).toHtmlEscaped(),
                         shortcut.name.toHtmlEscaped(), desktop.command(shortcut.action).toHtmlEscaped());
    }
    html << QStringLiteral("<p>%1</p>")
                .arg(QStringLiteral("Your other shortcuts stay as they are. When you change a shortcut here, Quibra "
                                    "updates its entry; Remove takes them all out again.")
                         .toHtmlEscaped());
    return html.join(QString());
}

void DesktopShortcutsPanel::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->setSpacing(6);
    m_status = SettingsStyle::label(QString(), PaintKit::pixelFont(11), SettingsStyle::secondary(palette()));
    m_status->setWordWrap(true);
    m_status->setObjectName(QStringLiteral("desktop-shortcuts-status"));
    layout->addWidget(m_status);
    // The manual form returns before the two buttons are made, and refresh() takes a missing m_add
    // as the sign of that form.
    if (m_desktop->writableDesktop().isEmpty()) {
        buildManualRows(this);
        return;
    }
    auto *buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("Add to %1 Shortcuts\u2026").arg(m_desktop->writableDesktop()));
    m_add->setObjectName(QStringLiteral("desktop-shortcuts-add"));
    connect(m_add, &QPushButton::clicked, this, &DesktopShortcutsPanel::askToInstall);
    m_remove = new QPushButton(QStringLiteral("Remove from %1").arg(m_desktop->writableDesktop()));
    m_remove->setObjectName(QStringLiteral("desktop-shortcuts-remove"));
    connect(m_remove, &QPushButton::clicked, this, &DesktopShortcutsPanel::uninstall);
    // Room around the desktop's name, which the style's own padding leaves
    // tight against the border.
    for (QPushButton *button : {m_add, m_remove}) button->setStyleSheet(QStringLiteral("padding: 4px 14px;"));
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// The host must already have a QVBoxLayout, as the cast is not checked; build() sets it up first.
// A command depends on the action and not on its keys, so these rows need no update when a
// shortcut changes.
void DesktopShortcutsPanel::buildManualRows(QWidget *host) {
    auto *layout = static_cast<QVBoxLayout *>(host->layout());
    for (const HotkeyRow &row : EditableShortcutsCard::rows()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *name = SettingsStyle::label(row.label, PaintKit::pixelFont(11), PaintKit::textColor(palette(), 0.85));
        name->setMinimumWidth(110);
        line->addWidget(name);
        auto *command = new QLineEdit(m_desktop->command(row.action));
        command->setReadOnly(true);
        command->setObjectName(QStringLiteral("command-") + row.action);
        line->addWidget(command, 1);
        auto *copy = new QToolButton;
        copy->setText(QStringLiteral("Copy"));
        copy->setAccessibleName(QStringLiteral("Copy the command of ") + row.label);
        // The text is copied into the lambda, so the button does not depend on the line edit.
        connect(copy, &QToolButton::clicked, this,
                [text = command->text()] { QApplication::clipboard()->setText(text); });
        line->addWidget(copy);
        layout->addLayout(line);
    }
}

void DesktopShortcutsPanel::askToInstall() {
    auto *dialog =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Add Shortcuts to %1?").arg(m_desktop->writableDesktop()),
                        consentText(*m_desktop, shortcuts()), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("desktop-shortcuts-consent"));
    dialog->setTextFormat(Qt::RichText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *add = dialog->addButton(QStringLiteral("Add Shortcuts"), QMessageBox::AcceptRole);
    dialog->addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter straight away adds nothing.
    dialog->setDefaultButton(QMessageBox::Cancel);
    // The dialog is opened without blocking, so the answer arrives here. Anything but the Add
    // button counts as no. Deletion on close is deferred by Qt, so the dialog can still be asked
    // which button was clicked.
    connect(dialog, &QMessageBox::finished, this, [this, dialog, add] {
        if (dialog->clickedButton() == add) run(Job::install);
    });
    dialog->open();
}

void DesktopShortcutsPanel::uninstall() {
    run(Job::remove);
}

// Counts the job and clears the last error before refreshing, so the buttons go off and the old
// message disappears while the job waits or runs.
void DesktopShortcutsPanel::run(Job job) {
    ++m_jobs;
    m_error.clear();
    refresh();
    // The shortcuts are read here, on the main thread, when asked.
    const QList<DesktopShortcuts::Shortcut> list =
        job == Job::install ? shortcuts() : QList<DesktopShortcuts::Shortcut>{};
    // Noted when the install is asked for, not when it is done, so a second notice with the same
    // shortcuts does not queue the same install again.
    if (job == Job::install) m_written = list;
    std::shared_ptr<DesktopShortcuts> desktop = m_desktop;
    QPointer<DesktopShortcutsPanel> self(this);
    WorkerPool::start(
        [self, desktop, job, list] {
            // Starts as a success without a message, which is what a query reports, since it
            // leaves `result` alone.
            DesktopShortcuts::Result result{true, {}};
            bool installedNow = false;
            switch (job) {
                case Job::query:
                    installedNow = desktop->installed();
                    break;
                case Job::install:
                    result = desktop->install(list);
                    // Success already means the entries are there, so the desktop is asked again
                    // only after a failure, which may have left some in place.
                    installedNow = result.ok || desktop->installed();
                    break;
                case Job::remove:
                    result = desktop->remove();
                    // The mirror of the install: success means they are gone. If removal fails and
                    // installed() still says yes, this is true and the Remove button stays.
                    installedNow = !result.ok && desktop->installed();
                    break;
            }
            // The destructor waits for this job, so the panel is still there
            // when the call is queued; Qt drops it if the panel goes first.
            if (!self) return;
            // finish() changes widgets, so the call is queued to the panel's own thread instead of
            // being made from the worker.
            QMetaObject::invokeMethod(
                self.data(),
                [self, job, result, installedNow] {
                    if (self) self->finish(job, result, installedNow);
                },
                Qt::QueuedConnection);
        },
        &m_worker);
}

// Takes one job off the count, so each run() must be matched by one call here. With a query and an
// install waiting, the count goes from 2 to 1 after the query and the buttons stay off until it
// reaches 0.
void DesktopShortcutsPanel::finish(Job, const DesktopShortcuts::Result &result, bool installedNow) {
    --m_jobs;
    m_known = true;
    m_installed = installedNow;
    if (!result.ok) m_error = result.message;
    refresh();
    // Sent after the refresh, so a listener finds the status and buttons already settled.
    Q_EMIT jobFinished();
}

// The order sets what wins: the manual instructions, then an error, then the installed state, and
// last the offer to add. An error therefore covers the usual text until the next run() clears it.
QString DesktopShortcutsPanel::statusText() const {
    const QString desktop = m_desktop->writableDesktop();
    if (desktop.isEmpty())
        return QStringLiteral(
            "On Wayland your desktop runs global shortcuts. Add each one in its keyboard "
            "settings as a custom shortcut with the command shown.");
    if (!m_error.isEmpty()) return m_error;
    if (m_installed)
        return QStringLiteral("These shortcuts are in %1's keyboard settings; changes here update them.").arg(desktop);
    // The name is needed twice, and one arg() fills both places marked %1.
    return QStringLiteral(
               "On Wayland %1 runs global shortcuts. Quibra can add the shortcuts above to %1's "
               "keyboard settings for you.")
        .arg(desktop);
}

// Shows one button at a time, Add or Remove, by whether the entries are installed.
void DesktopShortcutsPanel::refresh() {
    m_status->setText(statusText());
    if (!m_add) return;
    m_add->setVisible(!m_installed);
    m_remove->setVisible(m_installed);
    // m_known turns true with the first finished job. Until the opening query answers, Add is
    // visible but disabled, so no one can act on a state not yet read.
    m_add->setEnabled(m_known && m_jobs == 0);
    m_remove->setEnabled(m_known && m_jobs == 0);
}
