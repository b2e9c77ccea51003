/*
 * Hands out ids for key combinations, keeps an action for each id and asks the backend to grab the
 * keys. A press comes back from the backend as an id, is looked up under the lock, and its action
 * is queued on this object's event loop. m_hotKeys holds the actions and m_hotKeyRefs the ids the
 * backend granted; both are read and changed under m_lock. That mutex is not recursive, so code
 * running while it is held must not call back into a method that takes it.
 */
#include "core/GlobalHotKeyManager.h"

#include "support/AppLog.h"
#include "platform/HotKeyBackend.h"
#include "platform/ShortcutModifiers.h"
#include "support/SharedInstance.h"

#include <QHash>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Built on the first call and shared afterwards. The numbers are stored key codes, not characters,
// so 0 is a real key (A) and cannot serve as "no key".
const QHash<qint64, QString> &keyCodeNames() {
    static const QHash<qint64, QString> names = {
        {0, "A"},  {11, "B"},     {8, "C"},    {2, "D"},       {14, "E"},      {3, "F"},    {5, "G"},
        {4, "H"},  {34, "I"},     {38, "J"},   {40, "K"},      {37, "L"},      {46, "M"},   {45, "N"},
        {31, "O"}, {35, "P"},     {12, "Q"},   {15, "R"},      {1, "S"},       {17, "T"},   {32, "U"},
        {9, "V"},  {13, "W"},     {7, "X"},    {16, "Y"},      {6, "Z"},       {18, "1"},   {19, "2"},
        {20, "3"}, {21, "4"},     {23, "5"},   {22, "6"},      {26, "7"},      {28, "8"},   {25, "9"},
        {29, "0"}, {49, "Space"}, {48, "Tab"}, {36, "Return"}, {51, "Delete"}, {53, "Esc"},
    };
    return names;
}

}  // namespace

GlobalHotKeyManager::GlobalHotKeyManager(std::shared_ptr<HotKeyBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)) {
    m_backend->setPressHandler([this](quint32 id) { handlePress(id); });
    // Only logs and passes the names on: the tables are left as they are, and refused ids stay in
    // them until they are unregistered.
    m_backend->setRefusalHandler([this](const QStringList &names, const QString &cause) {
        logg(LogArea::app, QStringLiteral("global hotkey registration failed — ") + cause);
        Q_EMIT refusedByDesktop(names);
    });
}

GlobalHotKeyManager::~GlobalHotKeyManager() {
    forgetShared(this);
    // The backend is held through a shared_ptr and may outlive this object, so the handlers that
    // capture `this` have to be cleared here.
    m_backend->setPressHandler(nullptr);
    m_backend->setRefusalHandler(nullptr);
    std::lock_guard lock(m_lock);
    for (const quint32 id : m_hotKeyRefs) m_backend->ungrab(id);
}

bool GlobalHotKeyManager::registerHotKey(qint64 keyCode, quint32 modifiers, Action block) {
    return registerHotKeyID(keyCode, modifiers, std::move(block), HotKeyName{}).has_value();
}

bool GlobalHotKeyManager::registerHotKey(qint64 keyCode, quint32 modifiers, Action block, const HotKeyName &name) {
    return registerHotKeyID(keyCode, modifiers, std::move(block), name).has_value();
}

std::optional<quint32> GlobalHotKeyManager::registerHotKeyID(qint64 keyCode, quint32 modifiers, Action block) {
    return registerHotKeyID(keyCode, modifiers, std::move(block), HotKeyName{});
}

std::optional<quint32> GlobalHotKeyManager::registerHotKeyID(qint64 keyCode, quint32 modifiers, Action block,
                                                             const HotKeyName &name) {
    std::lock_guard lock(m_lock);
    // The id is used up even when the combination is refused.
    const quint32 id = m_nextID++;
    // Stored before the grab and erased again below on refusal, so a refused combination leaves no
    // action behind.
    m_hotKeys[id] = std::move(block);

    HotKeyGrabResult result;
    // Checked before the cast to 32 bits, which would wrap: 4294967296 would become 0 and grab the
    // A key. The refused code takes the same logging and clean-up path as a refusal by the
    // backend.
    if (keyCode < 0 || keyCode > std::numeric_limits<quint32>::max()) {
        result = {HotKeyGrabResult::Code::keyNotInLayout, 0, QStringLiteral("key code %1 out of range").arg(keyCode)};
    } else {
        result = m_backend->grabNamed(id, quint32(keyCode), modifiers, name);
    }
    if (result.ok()) {
        m_hotKeyRefs.push_back(id);
        return id;
    }
    // Callers tell the user the combination is taken; the log keeps the
    // real reason, which may be a key the keyboard layout lacks.
    logg(LogArea::app, QStringLiteral("global hotkey registration failed — ") + result.cause);
    m_hotKeys.erase(id);
    return std::nullopt;
}

void GlobalHotKeyManager::unregisterHotKey(quint32 id) {
    std::lock_guard lock(m_lock);
    const auto held = std::find(m_hotKeyRefs.begin(), m_hotKeyRefs.end(), id);
    // The backend is asked to release only an id it granted; an unknown id falls through and
    // changes nothing.
    if (held != m_hotKeyRefs.end()) {
        m_backend->ungrab(id);
        m_hotKeyRefs.erase(held);
    }
    m_hotKeys.erase(id);
}

void GlobalHotKeyManager::unregisterAll() {
    std::lock_guard lock(m_lock);
    for (const quint32 id : m_hotKeyRefs) {
        m_backend->ungrab(id);
        logg(LogArea::app, QStringLiteral("global hotkey unregistered"));
    }
    // m_nextID is not reset, so an old id that a caller still holds cannot match a later
    // registration.
    m_hotKeyRefs.clear();
    m_hotKeys.clear();
}

void GlobalHotKeyManager::whenReady(std::function<void()> ready) {
    m_backend->whenReady(std::move(ready));
}

std::optional<GlobalHotKeyManager::Action> GlobalHotKeyManager::lookupBlock(quint32 id) const {
    std::lock_guard lock(m_lock);
    const auto it = m_hotKeys.find(id);
    if (it == m_hotKeys.end()) return std::nullopt;
    // Returns a copy, so the caller can use the action after the lock is released, even if the
    // entry is erased meanwhile.
    return it->second;
}

void GlobalHotKeyManager::handlePress(quint32 id) {
    // This copy is what gets queued: unregistering the id before the event loop reaches it does
    // not stop that run. An empty action is dropped here, since calling an empty std::function
    // throws.
    auto action = lookupBlock(id);
    if (!action || !*action) return;
    // Never inside the lock and never from the event handler itself: the
    // action may re-register every shortcut.
    QMetaObject::invokeMethod(
        this, [action = std::move(*action)] { action(); }, Qt::QueuedConnection);
}

QString GlobalHotKeyManager::keyCodeToString(qint64 keyCode) {
    const auto &names = keyCodeNames();
    const auto it = names.constFind(keyCode);
    if (it != names.constEnd()) return *it;
    return QStringLiteral("Key %1").arg(keyCode);
}

QString GlobalHotKeyManager::displayString(qint64 keyCode, qint64 modifiers) {
    // Without the range check a mask of -1 would turn into all bits set and show all four
    // modifiers. With the mask values in the class comment, key code 8 and mask 0x1200 give
    // "Ctrl+Shift+C".
    const quint32 mask = (modifiers < 0 || modifiers > std::numeric_limits<quint32>::max()) ? 0u : quint32(modifiers);
    QStringList parts;
    if (mask & ShortcutModifiers::control) parts << QStringLiteral("Ctrl");
    if (mask & ShortcutModifiers::alt) parts << QStringLiteral("Alt");
    if (mask & ShortcutModifiers::shift) parts << QStringLiteral("Shift");
    if (mask & ShortcutModifiers::super) parts << QStringLiteral("Super");
    parts << keyCodeToString(keyCode);
    return parts.join(QLatin1Char('+'));
}

quint32 GlobalHotKeyManager::nextID() const {
    std::lock_guard lock(m_lock);
    return m_nextID;
}

std::vector<quint32> GlobalHotKeyManager::actionIDs() const {
    std::lock_guard lock(m_lock);
    std::vector<quint32> ids;
    // The map is ordered by id, so the result is ascending.
    for (const auto &[id, action] : m_hotKeys) ids.push_back(id);
    return ids;
}

std::vector<quint32> GlobalHotKeyManager::registeredIDs() const {
    std::lock_guard lock(m_lock);
    return m_hotKeyRefs;
}
