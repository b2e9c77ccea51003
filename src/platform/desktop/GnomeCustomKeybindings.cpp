/*
 * Keeps shortcuts in GNOME's settings by running the gsettings tool once for each read or write.
 * An entry has two parts: three values (name, command, binding) stored under a path, and that
 * path's place in one shared list. The list also holds the user's entries, so install and remove
 * read it first, separate the paths by prefix and write the whole list back. Values are written
 * before their path is listed and reset only after it is unlisted.
 */
#include "platform/desktop/GnomeCustomKeybindings.h"

#include "platform/ShortcutTriggerText.h"
#include "platform/desktop/CommandRunner.h"
#include "platform/desktop/GSettingsText.h"
#include "platform/desktop/ToolOutput.h"
#include "support/AppLog.h"

#include <QRegularExpression>

namespace {

const QString kMediaKeysSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kKeybindingListKey = QStringLiteral("custom-keybindings");
const QString kKeybindingSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kKeybindingBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
// This prefix is the only mark of ownership: changing it would leave entries installed earlier
// looking like the user's own, never to be replaced or removed.
const QString kOurKeybindingPrefix = kKeybindingBase + QStringLiteral("quibra-");

// The detail goes to the log only; the user gets one general message whichever step failed.
DesktopShortcuts::Result keybindingFailure(const QString &what) {
    logg(LogArea::app, QStringLiteral("gnome keybindings: ") + what);
    return {false, QStringLiteral("GNOME's shortcut settings could not be changed.")};
}

}  // namespace

GnomeCustomKeybindings::GnomeCustomKeybindings(QString program, QString gsettingsProgram)
    : m_program(std::move(program)), m_gsettings(std::move(gsettingsProgram)) {}

// The schema may be missing, which makes the tool fail, or may lack the key, so both are checked.
bool GnomeCustomKeybindings::available() const {
    const auto outcome = CommandRunner::run(m_gsettings, {QStringLiteral("list-keys"), kMediaKeysSchema});
    return outcome.succeeded() && ToolOutput::hasLine(outcome.output, kKeybindingListKey);
}

// "full-snip" gives a path ending in "custom-keybindings/quibra-full-snip/". The closing slash is
// required, since a settings path must end with one.
QString GnomeCustomKeybindings::pathFor(const QString &action) {
    return kOurKeybindingPrefix + action + QLatin1Char('/');
}

// Accepts lowercase letters and digits in groups joined by single hyphens: "full-snip" passes,
// while "", "Full", "a--b" and "a/b" don't.
bool GnomeCustomKeybindings::validAction(const QString &action) {
    // Action names are ours ("full-snip"); anything else could leave the
    // path we own or make one gsettings refuses.
    static const QRegularExpression safe(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    return safe.match(action).hasMatch();
}

QString GnomeCustomKeybindings::command(const QString &action) const {
    return actionCommand(m_program, action);
}

bool GnomeCustomKeybindings::ours(const QString &path) {
    return path.startsWith(kOurKeybindingPrefix);
}

// nullopt means the tool failed or its output wasn't an array of strings. An empty list is a valid
// answer, and callers must keep the two apart, or they would overwrite the user's entries with a
// list that lacks them.
std::optional<QStringList> GnomeCustomKeybindings::readList() const {
    const auto outcome = CommandRunner::run(m_gsettings, {QStringLiteral("get"), kMediaKeysSchema, kKeybindingListKey});
    if (!outcome.succeeded()) return std::nullopt;
    return GSettingsText::parseStringArray(QString::fromUtf8(outcome.output));
}

// Replaces the whole list, so `paths` must include the user's entries too.
bool GnomeCustomKeybindings::writeList(const QStringList &paths) const {
    return CommandRunner::run(m_gsettings, {QStringLiteral("set"), kMediaKeysSchema, kKeybindingListKey,
                                            GSettingsText::stringArray(paths)})
        .succeeded();
}

// The keybinding schema has no fixed path, so gsettings needs it as "schema:path" to know which
// entry is meant.
bool GnomeCustomKeybindings::set(const QString &path, const QString &key, const QString &value) const {
    return CommandRunner::run(m_gsettings, {QStringLiteral("set"), kKeybindingSchema + QLatin1Char(':') + path, key,
                                            GSettingsText::quoted(value)})
        .succeeded();
}

// Results are ignored: by now the list no longer names the entry, so a value left behind binds
// nothing.
void GnomeCustomKeybindings::clearEntry(const QString &path) const {
    for (const char *key : {"name", "command", "binding"})
        CommandRunner::run(m_gsettings, {QStringLiteral("reset"), kKeybindingSchema + QLatin1Char(':') + path,
                                         QString::fromLatin1(key)});
}

bool GnomeCustomKeybindings::installed() {
    const auto list = readList();
    if (!list) return false;
    for (const QString &path : *list) {
        if (ours(path)) return true;
    }
    return false;
}

// Replaces our whole set. With a list of [user, quibra-a, quibra-b] and a shortcut for "a" alone,
// quibra-a is rewritten, the list becomes [user, quibra-a] and quibra-b is cleared.
DesktopShortcuts::Result GnomeCustomKeybindings::install(const QList<Shortcut> &shortcuts) {
    const auto list = readList();
    if (!list) return keybindingFailure(QStringLiteral("custom-keybindings unreadable"));
    QStringList paths;
    for (const QString &path : *list) {
        if (!ours(path)) paths << path;
    }
    // Entries are complete before the list names them, so GNOME never
    // binds half an entry.
    QStringList added;
    for (const Shortcut &shortcut : shortcuts) {
        const auto accelerator = ShortcutTriggerText::gnomeAccelerator(shortcut.keyCode, shortcut.modifiers);
        if (!accelerator || !validAction(shortcut.action)) continue;  // a key GNOME cannot name stays unbound
        const QString path = pathFor(shortcut.action);
        // Stopping here leaves the list as it was, so a new entry written halfway stays unbound.
        // Entries listed before may already hold new values.
        if (!set(path, QStringLiteral("name"), QStringLiteral("Quibra: ") + shortcut.name) ||
            !set(path, QStringLiteral("command"), command(shortcut.action)) ||
            !set(path, QStringLiteral("binding"), *accelerator))
            return keybindingFailure(QStringLiteral("entry not written"));
        added << path;
    }
    if (!writeList(paths + added)) return keybindingFailure(QStringLiteral("custom-keybindings not written"));
    // Ours from before that are gone now (a key with no name) are cleared.
    for (const QString &path : *list) {
        if (ours(path) && !added.contains(path)) clearEntry(path);
    }
    return {true, {}};
}

// The list is written without our paths first and the values are reset afterwards, so no listed
// entry is ever blank. If the write fails, the entries stay whole.
DesktopShortcuts::Result GnomeCustomKeybindings::remove() {
    const auto list = readList();
    if (!list) return keybindingFailure(QStringLiteral("custom-keybindings unreadable"));
    QStringList kept;
    QStringList dropped;
    for (const QString &path : *list) (ours(path) ? dropped : kept) << path;
    // Nothing of ours is listed, so the settings aren't written at all.
    if (dropped.isEmpty()) return {true, {}};
    if (!writeList(kept)) return keybindingFailure(QStringLiteral("custom-keybindings not written"));
    for (const QString &path : dropped) clearEntry(path);
    return {true, {}};
}
