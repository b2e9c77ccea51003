#include "app/TrayStatusItem.h"

#include "recording/session/RecorderState.h"
#include "app/StatusIcons.h"
#include "app/UploadProgressSource.h"
#include "core/GlobalHotKeyManager.h"
#include "core/PermissionsSource.h"
#include "core/SettingsModel.h"
#include "platform/dbus/StatusNotifierIcon.h"
#include "platform/TrayHostWatcher.h"
#include "support/AppLog.h"
#include "ui/LiteralText.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// The warning colour of "Fix Permissions".
const QColor kAttention(0xFF, 0x95, 0x00);

// '&' marks a keyboard accelerator in menu titles; a file name's own must show.
// The entry as the menu shows it: an "&" as written (not a mnemonic), and a
// global shortcut after a tab, which puts it in the menu's shortcut column,
// right-aligned with the Ctrl+, and Ctrl+Q of the key equivalents.
QString menuText(const StatusMenuEntry &entry) {
    QString name = entry.title;
    if (!entry.shortcutText.isEmpty() && name.endsWith(QStringLiteral("  ") + entry.shortcutText))
        name.chop(entry.shortcutText.size() + 2);
    name = LiteralText::forMnemonicWidget(name);
    if (entry.shortcutText.isEmpty()) return name;
    return name + QLatin1Char('\t') + entry.shortcutText;
}

QKeySequence keyEquivalent(const QString &key) {
    if (key.isEmpty()) return {};
    return QKeySequence(QStringLiteral("Ctrl+") + key.toUpper());
}

bool onlyUploadLineDiffers(const QList<StatusMenuEntry> &before, const QList<StatusMenuEntry> &after) {
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before.at(i).title != after.at(i).title && after.at(i).command != StatusMenuCommand::uploadLine)
            return false;
    }
    return true;
}

// The icon's picture changes with the look, the symbol and, while uploading,
// with each whole percent of the ring.
bool samePicture(const StatusButtonState &a, const StatusButtonState &b) {
    return a.look == b.look && a.symbol == b.symbol &&
           std::lround(a.ringProgress * 100) == std::lround(b.ringProgress * 100);
}

}  // namespace

TrayStatusItem::TrayStatusItem(Sources sources, QObject *parent) : QObject(parent), m_s(sources) {
    m_menu.setToolTipsVisible(true);
    m_menu.setStyle(&m_menuStyle);
    m_titleTimer.setSingleShot(true);
    connect(&m_titleTimer, &QTimer::timeout, this, &TrayStatusItem::applyPendingTitles);
    m_iconTimer.setSingleShot(true);
    connect(&m_iconTimer, &QTimer::timeout, this, [this] { showIcon(m_button); });
}

StatusMenuState TrayStatusItem::currentState() const {
    StatusMenuState state;
    state.isRecording = m_s.recorder.isRecording();
    state.isPaused = state.isRecording && m_s.recorder.isPaused();
    state.recordingTime = m_s.recorder.recordingTime();
    state.videoUpload = m_s.uploads.activeVideoUpload();
    state.needsOnboarding = m_s.permissions.needsOnboarding();
    if (updateAvailability) {
        const UpdateAvailability updates = updateAvailability();
        state.canCheckForUpdates = updates.canCheck;
        state.updatesUnavailableReason = updates.reason;
    }
    const SettingsModel &settings = m_s.settings;
    auto text = [](int keyCode, int modifiers) { return GlobalHotKeyManager::displayString(keyCode, modifiers); };
    state.shortcuts.fullSnip = text(settings.hotkeyFullSnipKeyCode(), settings.hotkeyFullSnipModifiers());
    state.shortcuts.areaSnip = text(settings.hotkeyAreaSnipKeyCode(), settings.hotkeyAreaSnipModifiers());
    state.shortcuts.scrollSnip = text(settings.hotkeyScrollSnipKeyCode(), settings.hotkeyScrollSnipModifiers());
    state.shortcuts.startRecording =
        text(settings.hotkeyStartRecordingKeyCode(), settings.hotkeyStartRecordingModifiers());
    state.shortcuts.stopRecording =
        text(settings.hotkeyStopRecordingKeyCode(), settings.hotkeyStopRecordingModifiers());
    return state;
}

void TrayStatusItem::createStatusItem() {
    if (m_tray) return;
    m_button = StatusMenuModel::button(currentState());
    // Qt reads this too as the icon is made, and keeps its answer for good.
    m_qtSpeaksStatusNotifier = m_s.trayHosts && m_s.trayHosts->statusNotifierHostPresent();
    m_tray = new QSystemTrayIcon(this);
    showIcon(m_button);
    m_tray->setToolTip(m_button.toolTip);
    m_tray->setContextMenu(&m_menu);
    // Trays send a left click as Trigger (XEmbed) or Activate
    // (StatusNotifierItem); on Linux it opens the application's menu.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) popUpMenu();
    });
    m_trayAvailable = readTrayAvailability();
    m_qtTrayAvailable = m_trayAvailable;
    if (m_s.trayHosts) connect(m_s.trayHosts, &TrayHostWatcher::changed, this, &TrayStatusItem::trayHostsChanged);
    if (StatusNotifierIcon *own = m_s.statusNotifier) {
        connect(own, &StatusNotifierIcon::registeredChanged, this, &TrayStatusItem::trayHostsChanged);
        connect(own, &StatusNotifierIcon::menuRequested, this, [this](QPoint at) {
            if (m_menu.isVisible()) return;
            m_menu.popup(at.isNull() ? QCursor::pos() : at);
        });
    }
    m_tray->show();
    if (wantsOwnStatusNotifier()) showOwnStatusNotifierIcon();
    if (!m_trayAvailable) logg(LogArea::app, QStringLiteral("no tray host — the tray icon cannot be shown"));
    Q_EMIT ready();
}

bool TrayStatusItem::wantsOwnStatusNotifier() const {
    return m_s.statusNotifier && m_s.trayHosts && !m_qtSpeaksStatusNotifier && !readTrayAvailability() &&
           m_s.trayHosts->statusNotifierHostPresent();
}

void TrayStatusItem::showOwnStatusNotifierIcon() {
    StatusNotifierIcon &own = *m_s.statusNotifier;
    const QIcon icon = StatusIcons::trayIcon(m_iconState);
    QList<QImage> sizes;
    for (const int side : {16, 22, 24, 32, 48, 64}) sizes << icon.pixmap(side, side).toImage();
    own.setIcon(sizes);
    own.setToolTip(QCoreApplication::applicationName(), m_button.toolTip);
    own.start();
}

bool TrayStatusItem::readTrayAvailability() const {
    return trayAvailability ? trayAvailability() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayStatusItem::trayHostsChanged() {
    if (StatusNotifierIcon *own = m_s.statusNotifier) {
        if (wantsOwnStatusNotifier()) {
            showOwnStatusNotifierIcon();
        } else {
            own->stop();
        }
    }
    const bool wasOwn = m_ownStatusNotifier;
    m_ownStatusNotifier = m_s.statusNotifier && m_s.statusNotifier->isRegistered();
    if (m_ownStatusNotifier != wasOwn) {
        logg(LogArea::app, m_ownStatusNotifier ? QStringLiteral("status notifier host appeared — icon registered")
                                               : QStringLiteral("status notifier icon withdrawn"));
    }
    const bool qtTray = readTrayAvailability();
    if (qtTray && !m_qtTrayAvailable && m_qtSpeaksStatusNotifier) {
        // Qt registers its StatusNotifierItem only as the icon is shown:
        // show it again for the host that came back. An XEmbed tray that
        // starts gets the icon from Qt itself, which docks a new icon window
        // in it; one shown here as well would be docked and destroyed at
        // once, and the tray would be handed two icons in a row.
        m_tray->hide();
        m_tray->show();
    }
    m_qtTrayAvailable = qtTray;
    const bool available = qtTray || m_ownStatusNotifier;
    if (available == m_trayAvailable) return;
    m_trayAvailable = available;
    logg(LogArea::app, available ? QStringLiteral("tray host appeared — icon shown")
                                 : QStringLiteral("tray host went away — the tray icon cannot be shown"));
    if (onTrayAvailabilityChanged) onTrayAvailabilityChanged(available);
}

void TrayStatusItem::popUpMenu() {
    if (m_menu.isVisible()) return;
    const std::optional<QRect> icon = anchorRect();
    if (!icon) {
        m_menu.popup(QCursor::pos());
        return;
    }
    // Below an icon in the upper half of its screen, above one lower down;
    // the menu keeps itself inside the screen.
    const QScreen *screen = QGuiApplication::screenAt(icon->center());
    const QRect area = screen ? screen->geometry() : QRect();
    const bool below = area.isEmpty() || icon->center().y() < area.center().y();
    const QPoint at =
        below ? icon->bottomLeft() + QPoint(0, 1) : icon->topLeft() - QPoint(0, m_menu.sizeHint().height() + 1);
    m_menu.popup(at);
}

void TrayStatusItem::showIcon(const StatusButtonState &state) {
    m_iconTimer.stop();
    m_tray->setIcon(StatusIcons::trayIcon(state));
    m_iconState = state;
    if (m_ownStatusNotifier) showOwnStatusNotifierIcon();
    m_iconShown = true;
    m_sinceIconChange.start();
    ++m_iconChanges;
}

void TrayStatusItem::updateStatusIcon() {
    if (!m_tray) return;
    const StatusButtonState next = StatusMenuModel::button(currentState());
    if (next.toolTip != m_button.toolTip) {
        m_tray->setToolTip(next.toolTip);
        if (m_ownStatusNotifier) m_s.statusNotifier->setToolTip(QCoreApplication::applicationName(), next.toolTip);
    }
    m_button = next;
    if (m_iconShown && samePicture(m_iconState, next)) {
        m_iconTimer.stop();
        return;
    }
    // The ring moving on is redrawn a few times a second at most; any other
    // change of the picture shows at once.
    const bool ringOnly = m_iconShown && m_iconState.look == StatusButtonState::Look::uploading &&
                          next.look == StatusButtonState::Look::uploading;
    if (ringOnly && m_sinceIconChange.elapsed() < kUploadLineIntervalMs) {
        if (!m_iconTimer.isActive()) m_iconTimer.start(int(kUploadLineIntervalMs - m_sinceIconChange.elapsed()));
        return;
    }
    showIcon(next);
}

void TrayStatusItem::rebuildStatusMenu() {
    const QList<StatusMenuEntry> next = StatusMenuModel::entries(currentState());
    if (m_actions.isEmpty() || !StatusMenuModel::sameStructure(m_entries, next)) {
        renderMenu(next);
        return;
    }
    if (next == m_entries) {
        m_pendingTitles.reset();
        m_titleTimer.stop();
        return;
    }
    const bool throttled = onlyUploadLineDiffers(m_entries, next) && m_sinceTitleUpdate.isValid() &&
                           m_sinceTitleUpdate.elapsed() < kUploadLineIntervalMs;
    if (!throttled) {
        applyTitles(next);
        return;
    }
    m_pendingTitles = next;
    if (!m_titleTimer.isActive()) m_titleTimer.start(int(kUploadLineIntervalMs - m_sinceTitleUpdate.elapsed()));
}

void TrayStatusItem::applyPendingTitles() {
    if (!m_pendingTitles) return;
    const QList<StatusMenuEntry> next = *std::exchange(m_pendingTitles, std::nullopt);
    if (StatusMenuModel::sameStructure(m_entries, next)) applyTitles(next);
}

void TrayStatusItem::applyTitles(const QList<StatusMenuEntry> &entries) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).title != m_entries.at(i).title) m_actions.at(i)->setText(menuText(entries.at(i)));
    }
    m_entries = entries;
    m_pendingTitles.reset();
    m_titleTimer.stop();
    m_sinceTitleUpdate.start();
}

void TrayStatusItem::renderMenu(const QList<StatusMenuEntry> &entries) {
    m_pendingTitles.reset();
    m_titleTimer.stop();
    m_menu.clear();
    m_actions.clear();
    const QColor tint = m_menu.palette().color(QPalette::WindowText);
    for (const StatusMenuEntry &entry : entries) {
        if (entry.separator) {
            m_actions << m_menu.addSeparator();
            continue;
        }
        QAction *action = m_menu.addAction(menuText(entry));
        action->setIcon(StatusIcons::menuIcon(entry.symbol, entry.attention ? kAttention : tint));
        action->setEnabled(entry.enabled);
        action->setShortcut(keyEquivalent(entry.keyEquivalent));
        action->setToolTip(entry.toolTip.isEmpty() ? QString() : entry.toolTip);
        if (entry.attention) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        const StatusMenuCommand command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] {
            if (onCommand) onCommand(command);
        });
        m_actions << action;
    }
    m_entries = entries;
    m_sinceTitleUpdate.start();
    ++m_rebuilds;
}

std::optional<QRect> TrayStatusItem::anchorRect() const {
    if (!m_tray) return std::nullopt;
    const QRect rect = m_tray->geometry();
    if (!rect.isValid() || rect.isEmpty()) return std::nullopt;
    return rect;
}
