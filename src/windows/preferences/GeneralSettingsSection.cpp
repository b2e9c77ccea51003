/*
 * Lays out the General tab from top to bottom and ties its switches to the settings. Each switch
 * is bound to a getter, a setter and a change signal, so the state lives in the settings model and
 * the tab keeps only pointers to widgets it needs again. One line under text recognition comes and
 * goes with a reason obtained through the services. Shortcut editing is left to widgets of its
 * own.
 */
#include "windows/preferences/GeneralSettingsSection.h"

#include "ui/PaintKit.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "core/SettingsModel.h"
#include "windows/preferences/DesktopShortcutsPanel.h"
#include "windows/preferences/EditableShortcutsCard.h"
#include "windows/preferences/PermissionsSummaryRow.h"
#include "windows/preferences/SaveLocationRow.h"
#include "windows/preferences/SettingsBinding.h"
#include "windows/preferences/SettingsCard.h"
#include "windows/preferences/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The services and their settings are held by reference, here and in the switch handlers, so they
// must outlive this widget.
GeneralSettingsSection::GeneralSettingsSection(const PreferencesServices &services, QWidget *parent)
    : QWidget(parent), m_services(services) {
    using namespace SettingsBinding;
    SettingsModel &settings = services.settings;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto *permissions = new SettingsCard(QStringLiteral("Permissions"));
    m_permissions = new PermissionsSummaryRow(services.permissions, services.events);
    permissions->addRow(m_permissions);
    layout->addWidget(permissions);

    // The switch follows the setting, which a refused login-item update sets back.
    auto *behavior = new SettingsCard(QStringLiteral("App Behavior"));
    behavior->addRow(new SettingsRow(
        QStringLiteral("Launch at Startup"), QStringLiteral("Start Quibra automatically when you log in"),
        toggle(settings, &SettingsModel::launchAtStartup, &SettingsModel::setLaunchAtStartup,
               &SettingsModel::launchAtStartupChanged, [&settings](bool) { settings.toggleLaunchAtStartup(); })));
    layout->addWidget(behavior);

    auto *save = new SettingsCard(QStringLiteral("Save Location"));
    m_saveLocation = new SaveLocationRow(services);
    save->addRow(m_saveLocation);
    // Copied, so that the handler below carries its own way to the store.
    const auto vault = services.vault;
    save->addRow(
        new SettingsRow(QStringLiteral("Save Screenshots Automatically"),
                        QStringLiteral("Write every capture to this folder. Off keeps them in the Capture Vault only."),
                        toggle(settings, &SettingsModel::autoSaveScreenshots, &SettingsModel::setAutoSaveScreenshots,
                               &SettingsModel::autoSaveScreenshotsChanged, [vault](bool on) {
                                   // The store is fetched when the switch moves, not when the tab
                                   // is built, and it may be absent; then there is nothing to
                                   // sync. Switching off does not touch the store.
                                   CaptureHistoryManager *store = vault();
                                   if (on && store) store->syncWithFileSystem();
                               })));
    layout->addWidget(save);

    m_recognitionCard = new SettingsCard(QStringLiteral("Text Recognition"));
    m_recognitionCard->addRow(new SettingsRow(
        QStringLiteral("Read Text in Captures"),
        QStringLiteral("Names each capture and lets you search what's inside it. Runs on your computer — nothing is "
                       "uploaded."),
        toggle(settings, &SettingsModel::textRecognition, &SettingsModel::setTextRecognition,
               &SettingsModel::textRecognitionChanged)));
    // Kept as a member because it must hide together with the line below it; otherwise a divider
    // would remain with nothing under it.
    m_namingDivider = new SettingsCardDivider;
    m_recognitionCard->addWidget(m_namingDivider);
    m_namingLine = new QWidget;
    auto *naming = new QHBoxLayout(m_namingLine);
    naming->setContentsMargins(12, 2 + 8, 12, 2 + 8);
    naming->setSpacing(8);
    auto *stars = new QLabel;
    stars->setPixmap(SettingsStyle::symbol(QStringLiteral("sparkles"), 12, SettingsStyle::secondary(palette()), this));
    naming->addWidget(stars, 0, Qt::AlignTop);
    // The text starts empty and is filled by updateNamingLine. Its stretch gives it the width
    // beside the icon to wrap in, while AlignTop keeps the icon level with the first line.
    m_namingText = SettingsStyle::label(QString(), PaintKit::pixelFont(11), SettingsStyle::secondary(palette()));
    m_namingText->setWordWrap(true);
    naming->addWidget(m_namingText, 1);
    m_recognitionCard->addWidget(m_namingLine);
    layout->addWidget(m_recognitionCard);
    connect(&settings, &SettingsModel::textRecognitionChanged, this, &GeneralSettingsSection::updateNamingLine);
    // The signal reports later changes only, so the first state is set by hand. The reason is
    // asked for now and at each change of the setting, at no other time.
    updateNamingLine();

    auto *notifications = new SettingsCard(QStringLiteral("Notifications"));
    notifications->addRow(new SettingsRow(
        QStringLiteral("Play Sound"), QStringLiteral("Mute to show silent banners only"),
        toggle(settings, &SettingsModel::notificationSoundsEnabled, &SettingsModel::setNotificationSoundsEnabled,
               &SettingsModel::notificationSoundsEnabledChanged)));
    layout->addWidget(notifications);

    auto *shortcuts = new SettingsCard(QStringLiteral("Global Shortcuts"));
    // The hotkey manager may be null; the editor then works without releasing any hotkeys.
    m_shortcuts = new EditableShortcutsCard(settings, services.events, services.hotKeys);
    shortcuts->addWidget(m_shortcuts);
    // Without this service the panel and its divider are left out, and desktopShortcuts() returns
    // null, which callers must expect.
    if (services.desktopShortcuts) {
        shortcuts->addWidget(new SettingsCardDivider);
        m_desktopShortcuts = new DesktopShortcutsPanel(settings, services.events, services.desktopShortcuts);
        shortcuts->addWidget(m_desktopShortcuts);
    }
    layout->addWidget(shortcuts);
}

// A reason is asked for only while text recognition is on and a callback is set; in the other
// cases the result is empty. With a reason, the text, divider and line appear; when recognition is
// switched off, the text is cleared and both widgets hide. Visibility follows whether there is a
// reason, not whether its text is empty.
void GeneralSettingsSection::updateNamingLine() {
    const std::optional<QString> reason = m_services.settings.textRecognition() && m_services.namingUnavailableReason
                                              ? m_services.namingUnavailableReason()
                                              : std::nullopt;
    m_namingText->setText(reason.value_or(QString()));
    m_namingDivider->setVisible(reason.has_value());
    m_namingLine->setVisible(reason.has_value());
}

// Uses isHidden(), which reports whether the line itself was hidden. isVisible() would also be
// false while the window or the tab is not on screen, and the text would then be lost to the
// caller.
QString GeneralSettingsSection::namingLine() const {
    return m_namingLine->isHidden() ? QString() : m_namingText->text();
}

// The search goes through all descendants, since the rows sit inside cards. The title must match
// exactly, as in "Play Sound"; the first match wins, and null means no such row.
SettingsRow *GeneralSettingsSection::row(const QString &title) const {
    for (SettingsRow *row : findChildren<SettingsRow *>()) {
        if (row->title() == title) return row;
    }
    return nullptr;
}
