/*
 * Builds the editable shortcut rows from one table and carries a rebinding from the click to the
 * stored setting. A click on a capsule starts listening, which installs an application-wide event
 * filter and unregisters the hotkeys. The next usable key press is validated and, if accepted,
 * stored; listening ends either way. Combinations are not cached here: the capsules are redrawn
 * from the settings whenever a change is signalled. Two flags record what listening has taken, so
 * that ending it gives back just that.
 */
#include "windows/preferences/EditableShortcutsCard.h"

#include "ui/PaintKit.h"
#include "core/AppEvents.h"
#include "core/GlobalHotKeyManager.h"
#include "core/SettingsModel.h"
#include "windows/preferences/SettingsCard.h"
#include "windows/preferences/SettingsStyle.h"
#include "windows/preferences/ShortcutCapsule.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// 4352 is 4096 + 256, two modifier bits, so the defaults meet the two-modifier rule themselves.
constexpr int kDefaultModifiers = 4352;  // Ctrl+Super

}  // namespace

// The table is built anew on each call, and the card loops over it to find a row by id. Getters
// and setters are member pointers, applied as (m_settings.*row.keyCode)(), so one loop serves
// every shortcut. A further row also needs its two change signals in the constructor's list, or
// its capsule would miss outside changes.
std::vector<HotkeyRow> EditableShortcutsCard::rows() {
    using S = SettingsModel;
    return {
        {"fullSnip", "camera.viewfinder", "Full Screen Snip", 8, kDefaultModifiers, &S::hotkeyFullSnipKeyCode,
         &S::setHotkeyFullSnipKeyCode, &S::hotkeyFullSnipModifiers, &S::setHotkeyFullSnipModifiers, "full-snip"},
        {"areaSnip", "crop", "Select Area Snip", 7, kDefaultModifiers, &S::hotkeyAreaSnipKeyCode,
         &S::setHotkeyAreaSnipKeyCode, &S::hotkeyAreaSnipModifiers, &S::setHotkeyAreaSnipModifiers, "area-snip"},
        {"scrollSnip", "scroll", "Scroll Snip", 1, kDefaultModifiers, &S::hotkeyScrollSnipKeyCode,
         &S::setHotkeyScrollSnipKeyCode, &S::hotkeyScrollSnipModifiers, &S::setHotkeyScrollSnipModifiers,
         "scroll-snip"},
        {"startRecording", "record.circle", "Start Recording", 15, kDefaultModifiers, &S::hotkeyStartRecordingKeyCode,
         &S::setHotkeyStartRecordingKeyCode, &S::hotkeyStartRecordingModifiers, &S::setHotkeyStartRecordingModifiers,
         "start-recording"},
        {"stopRecording", "stop.circle", "Stop Recording", 14, kDefaultModifiers, &S::hotkeyStopRecordingKeyCode,
         &S::setHotkeyStopRecordingKeyCode, &S::hotkeyStopRecordingModifiers, &S::setHotkeyStopRecordingModifiers,
         "stop-recording"},
        {"captureVault", "square.stack.3d.up", "Capture Vault", 9, kDefaultModifiers, &S::hotkeyCaptureVaultKeyCode,
         &S::setHotkeyCaptureVaultKeyCode, &S::hotkeyCaptureVaultModifiers, &S::setHotkeyCaptureVaultModifiers,
         "capture-vault"},
    };
}

EditableShortcutsCard::EditableShortcutsCard(SettingsModel &settings, AppEvents &events, GlobalHotKeyManager *hotKeys,
                                             QWidget *parent)
    : QWidget(parent), m_settings(settings), m_events(events), m_hotKeys(hotKeys) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool first = true;
    for (const HotkeyRow &row : rows()) {
        // Dividers go between rows only: six rows get five.
        if (!first) layout->addWidget(new SettingsCardDivider);
        first = false;
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(12, 8, 12, 8);
        lineLayout->setSpacing(10);
        auto *icon = new QLabel;
        icon->setFixedWidth(16);
        icon->setPixmap(SettingsStyle::symbol(row.icon, 13, SettingsStyle::secondary(palette()), this));
        lineLayout->addWidget(icon);
        lineLayout->addWidget(
            SettingsStyle::label(row.label, PaintKit::pixelFont(12.5), PaintKit::textColor(palette(), 0.85)));
        lineLayout->addStretch(1);
        auto *capsule = new ShortcutCapsule(row.id);
        // The table from rows() is gone once the loop ends, so the click handlers hold their own
        // copy of the id rather than a reference into row.
        const QString id = row.id;
        connect(capsule, &ShortcutCapsule::clicked, this, [this, id] { startRecording(id); });
        m_capsules.push_back(capsule);
        lineLayout->addWidget(capsule);
        auto *reset = new QToolButton;
        reset->setAutoRaise(true);
        reset->setIcon(QIcon(SettingsStyle::symbol(QStringLiteral("arrow.uturn.backward"), 13,
                                                   SettingsStyle::secondary(palette()), this)));
        reset->setToolTip(QStringLiteral("Reset to default"));
        reset->setAccessibleName(QStringLiteral("Reset ") + row.label);
        reset->setObjectName(QStringLiteral("reset-") + row.id);
        // The explicit this-> is needed because the button variable named reset hides the method.
        connect(reset, &QToolButton::clicked, this, [this, id] { this->reset(id); });
        lineLayout->addWidget(reset);
        layout->addWidget(line);
    }
    // One message label serves all rows. It stays hidden while there is nothing to say, so it
    // takes no room in the layout.
    m_message = SettingsStyle::label(QString(), PaintKit::pixelFont(10.5, QFont::Medium), QColor(230, 60, 50));
    m_message->setWordWrap(true);
    m_message->setContentsMargins(12, 0, 12, 8);
    m_message->hide();
    layout->addWidget(m_message);

    // Every shortcut setting may change elsewhere (another window, a reset).
    for (auto signal :
         {&SettingsModel::hotkeyFullSnipKeyCodeChanged, &SettingsModel::hotkeyFullSnipModifiersChanged,
          &SettingsModel::hotkeyAreaSnipKeyCodeChanged, &SettingsModel::hotkeyAreaSnipModifiersChanged,
          &SettingsModel::hotkeyScrollSnipKeyCodeChanged, &SettingsModel::hotkeyScrollSnipModifiersChanged,
          &SettingsModel::hotkeyStartRecordingKeyCodeChanged, &SettingsModel::hotkeyStartRecordingModifiersChanged,
          &SettingsModel::hotkeyStopRecordingKeyCodeChanged, &SettingsModel::hotkeyStopRecordingModifiersChanged,
          &SettingsModel::hotkeyCaptureVaultKeyCodeChanged, &SettingsModel::hotkeyCaptureVaultModifiersChanged}) {
        // The key code and the modifiers signal separately, so a commit that changes both can
        // refresh twice. The loop compiles only while all the listed signals share one signature.
        connect(&settings, signal, this, &EditableShortcutsCard::refresh);
    }
    refresh();
}

EditableShortcutsCard::~EditableShortcutsCard() {
    // Closing the window or leaving the tab ends listening and gives the
    // global shortcuts back.
    stopRecording();
}

// Clicking a second row while one listens first ends the old session, hotkeys included, so two
// rows never listen at once. The refresh comes last because the capsule texts depend on
// m_recordingID.
void EditableShortcutsCard::startRecording(const QString &id) {
    stopRecording();
    setConflictMessage(std::nullopt);
    m_recordingID = id;
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    // Without a hotkey manager the flag stays false, and stopRecording then has nothing to
    // announce.
    if (m_hotKeys && !m_hotKeysReleased) {
        m_hotKeys->unregisterAll();
        m_hotKeysReleased = true;
    }
    refresh();
}

// May be called when nothing listens: the flags then skip the filter and the signal, and the
// capsules are merely redrawn. The conflict message is left alone, so a refusal can still be read
// after listening has ended.
void EditableShortcutsCard::stopRecording() {
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    m_recordingID.reset();
    if (m_hotKeysReleased) {
        // Cleared before the signal, so a slot that leads back here does not announce a second
        // time.
        m_hotKeysReleased = false;
        Q_EMIT m_events.hotkeysDidChange();
    }
    refresh();
}

// The row being edited is in the list too, which is why rejection() is also given that row's id.
std::vector<ShortcutKeys::Binding> EditableShortcutsCard::bindings() const {
    std::vector<ShortcutKeys::Binding> result;
    for (const HotkeyRow &row : rows()) {
        result.push_back({row.id, row.label, (m_settings.*row.keyCode)(), (m_settings.*row.modifiers)()});
    }
    return result;
}

// Nothing is written when rejection() returns a reason. Otherwise both values are stored before
// hotkeysDidChange, so its listeners read the new pair; between the two setters a refresh can
// briefly show the new key with the old modifiers.
bool EditableShortcutsCard::attemptCommit(const HotkeyRow &row, qint64 keyCode, qint64 modifiers) {
    setConflictMessage(std::nullopt);
    if (auto why = ShortcutKeys::rejection(bindings(), row.id, keyCode, modifiers)) {
        setConflictMessage(why);
        return false;
    }
    (m_settings.*row.setKeyCode)(int(keyCode));
    (m_settings.*row.setModifiers)(int(modifiers));
    // The shell registers every shortcut again, ours included: they are no
    // longer released.
    m_hotKeysReleased = false;
    Q_EMIT m_events.hotkeysDidChange();
    return true;
}

// A default passes the same check as a typed combination, so it can be refused. Resetting areaSnip
// asks for key 7 with 4352, which fails with a message if captureVault has since been given that
// pair.
void EditableShortcutsCard::reset(const QString &id) {
    stopRecording();
    for (const HotkeyRow &row : rows()) {
        if (row.id == id) attemptCommit(row, row.defaultKeyCode, row.defaultModifiers);
    }
}

bool EditableShortcutsCard::eventFilter(QObject *watched, QEvent *event) {
    if (!m_recordingID) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease) return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Qt delivers a key to the native window object first, which is no QWidget, and then to the
    // focused widget. The first delivery must pass, or the press would never get to a widget. Keys
    // for other windows pass as well.
    if (!widget || widget->window() != window()) return false;
    if (type == QEvent::ShortcutOverride) {
        // No shortcut of the window acts; the press arrives as a key press.
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        handleKeyPress(key->key(), key->nativeVirtualKey(), key->modifiers());
    }
    // Swallows releases too, and also the press that has just ended listening, so the focused
    // widget does not act on it.
    return true;
}

// Relies on eventFilter having checked that a row is listening, since m_recordingID is
// dereferenced below. An ignored press leaves the row waiting for the next one.
void EditableShortcutsCard::handleKeyPress(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers) {
    const ShortcutKeys::KeyPress press = ShortcutKeys::read(qtKey, keysym, modifiers);
    switch (press.kind) {
        case ShortcutKeys::KeyPress::Kind::ignore:
            return;
        case ShortcutKeys::KeyPress::Kind::cancel:
            stopRecording();
            return;
        case ShortcutKeys::KeyPress::Kind::combination:
            break;
    }
    // A copy, because committing sends signals whose slots may end listening and so clear
    // m_recordingID.
    const QString id = *m_recordingID;
    for (const HotkeyRow &row : rows()) {
        if (row.id == id) attemptCommit(row, press.keyCode, press.modifiers);
    }
    // After a success attemptCommit has already announced the change and cleared
    // m_hotKeysReleased, so no second signal goes out. After a refusal the flag is still set, and
    // this call gives the hotkeys back.
    stopRecording();
}

void EditableShortcutsCard::setConflictMessage(std::optional<QString> message) {
    m_conflictMessage = std::move(message);
    m_message->setText(m_conflictMessage.value_or(QString()));
    m_message->setVisible(m_conflictMessage.has_value());
}

// An unset m_recordingID equals no id, so with nothing listening the stored combinations are
// shown. An unknown id gives an empty text.
QString EditableShortcutsCard::capsuleText(const QString &id) const {
    if (m_recordingID == id) return QStringLiteral("Press keys…");
    for (const HotkeyRow &row : rows()) {
        if (row.id == id)
            return GlobalHotKeyManager::displayString((m_settings.*row.keyCode)(), (m_settings.*row.modifiers)());
    }
    return {};
}

// Null for an unknown id. The widget tree owns the capsule, so the pointer must not be kept beyond
// the card's life.
ShortcutCapsule *EditableShortcutsCard::capsule(const QString &id) const {
    for (ShortcutCapsule *capsule : m_capsules) {
        if (capsule->id() == id) return capsule;
    }
    return nullptr;
}

void EditableShortcutsCard::refresh() {
    for (ShortcutCapsule *capsule : m_capsules) {
        capsule->setText(capsuleText(capsule->id()));
        capsule->setListening(m_recordingID == capsule->id());
    }
}
