/*
 * Builds a list of application names from desktop entries and looks windows up in it. A lookup
 * first compares the folders' modification times with those of the last scan and rescans
 * everything if one differs. The list keeps the order of the data folders, so among equally good
 * matches the more important folder wins. When no entry matches, nameFor() falls back to the raw
 * window class, the instance and then the process name.
 */
#include "platform/desktop/DesktopAppNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace {

// Desktop entries are small; a larger file is not one we want to parse.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

QStringList standardDataDirs() {
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home;
    // An unset variable and an empty one both give the default folders. The user's own folder
    // stays in front, which makes its entries override the system's.
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
    dirs << system.split(u':', Qt::SkipEmptyParts);
    return dirs;
}

// The value escapes of the desktop entry format: \s \n \t \r \\.
QString unescaped(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Advancing i here consumes the escaped character, so the second backslash of a pair
        // cannot start another escape.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
            case 's':
                out += u' ';
                break;
            case 'n':
                out += u'\n';
                break;
            case 't':
                out += u'\t';
                break;
            case 'r':
                out += u'\r';
                break;
            default:
                // Covers the escaped backslash; any other unknown escape loses its backslash and
                // keeps the character.
                out += next;
                break;
        }
    }
    return out;
}

// Locale keys from the most to the least specific: de_AT@euro, de_AT, de@euro, de.
QStringList localeKeys(const QString &localeName) {
    QString lang = localeName, country, modifier;
    // The modifier is cut off before the encoding, because truncating at the dot would drop it
    // too. "sr_RS.UTF-8@latin" leaves "sr_RS.UTF-8", then "sr_RS", then "sr", and gives the keys
    // sr_RS@latin, sr_RS, sr@latin, sr.
    if (const qsizetype at = lang.indexOf(u'@'); at >= 0) {
        modifier = lang.mid(at + 1);
        lang.truncate(at);
    }
    if (const qsizetype dot = lang.indexOf(u'.'); dot >= 0) lang.truncate(dot);
    if (const qsizetype sep = lang.indexOf(u'_'); sep >= 0) {
        country = lang.mid(sep + 1);
        lang.truncate(sep);
    }
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty()) keys << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty()) keys << lang + u'_' + country;
    if (!modifier.isEmpty()) keys << lang + u'@' + modifier;
    if (!lang.isEmpty()) keys << lang;
    return keys;
}

}  // namespace

DesktopAppNames::DesktopAppNames(QStringList dataDirs, QString localeName)
    : m_dataDirs(dataDirs.isEmpty() ? standardDataDirs() : std::move(dataDirs)),
      m_localeName(localeName.isEmpty() ? QLocale::system().name() : std::move(localeName)) {}

std::optional<DesktopAppNames::Entry> DesktopAppNames::parseEntry(const QString &id, const QByteArray &contents,
                                                                  const QString &localeName) {
    QHash<QString, QString> values;
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Other groups, such as those for an entry's actions, can have a Name of their own
            // that must not be taken for the application's.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" (-1) and lines with an empty key (0).
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // The first value of a repeated key wins.
        if (!values.contains(key)) values.insert(key, unescaped(line.mid(eq + 1).trimmed()));
    }
    if (values.value(QStringLiteral("Type")) != QLatin1String("Application")) return std::nullopt;
    if (values.value(QStringLiteral("Hidden")) == QLatin1String("true")) return std::nullopt;
    QString name;
    // An empty translation counts as missing, so the search goes on to the less specific key and
    // in the end to the plain Name.
    for (const QString &key : localeKeys(localeName)) {
        name = values.value(QStringLiteral("Name[%1]").arg(key));
        if (!name.isEmpty()) break;
    }
    if (name.isEmpty()) name = values.value(QStringLiteral("Name"));
    if (name.isEmpty()) return std::nullopt;
    return Entry{id, name, values.value(QStringLiteral("StartupWMClass"))};
}

void DesktopAppNames::refreshIfChanged() {
    // The flag forces the first scan even when none of the folders exists and no time would
    // differ.
    bool changed = !m_scanned;
    for (const QString &dir : m_dataDirs) {
        const QString folder = dir + QStringLiteral("/applications");
        const QDateTime time = QFileInfo(folder).lastModified();
        // A folder that does not exist has an invalid time both here and in scan(), so it causes
        // no rescan until it appears.
        if (m_folderTimes.value(folder) != time) changed = true;
    }
    if (changed) scan();
}

void DesktopAppNames::scan() {
    m_scanned = true;
    m_entries.clear();
    m_folderTimes.clear();
    QSet<QString> seen;  // an entry of a more important folder hides others of the same id
    for (const QString &dir : m_dataDirs) {
        const QString folder = dir + QStringLiteral("/applications");
        // The time is taken before the folder is listed, so a file added during the walk still
        // shows as a change at the next lookup.
        m_folderTimes.insert(folder, QFileInfo(folder).lastModified());
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The desktop file id: the path below applications/ with '/' as '-'.
            QString id = path.mid(folder.size() + 1);
            // Removes ".desktop", eight characters: "kde/foo.desktop" becomes "kde/foo" and then
            // the id "kde-foo".
            id.chop(8);
            id.replace(u'/', u'-');
            if (seen.contains(id)) continue;
            // The id is marked before the file is read or parsed. A user's entry with Hidden=true
            // therefore also hides the system's entry of the same id, although it adds no name
            // itself.
            seen.insert(id);
            QFile file(path);
            if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly)) continue;
            if (std::optional<Entry> entry = parseEntry(id, file.read(kMaxEntryBytes), m_localeName)) {
                m_entries.push_back(std::move(*entry));
            }
        }
    }
}

std::optional<QString> DesktopAppNames::entryNameFor(const QString &wmInstance, const QString &wmClass) {
    if (wmInstance.isEmpty() && wmClass.isEmpty()) return std::nullopt;
    refreshIfChanged();
    // The class is tried before the instance within each pass below.
    const QStringList wanted = {wmClass, wmInstance};
    // Strongest first: the entry's own StartupWMClass, exactly then in any case;
    // then the file name, whole or its last reverse-DNS part.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        // Case is the outer loop, so an exact match on the instance beats a match on the class
        // that differs in case.
        for (const QString &w : wanted) {
            if (w.isEmpty()) continue;
            for (const Entry &e : m_entries) {
                if (!e.startupWMClass.isEmpty() && e.startupWMClass.compare(w, cs) == 0) return e.name;
            }
        }
    }
    // Whole ids are tried for both names before last parts are. For "dolphin", an entry with the
    // id "dolphin" wins over "org.kde.dolphin", wherever the two stand in the list.
    for (const bool lastPart : {false, true}) {
        for (const QString &w : wanted) {
            if (w.isEmpty()) continue;
            for (const Entry &e : m_entries) {
                // An id without a dot is its own last part.
                const QString key = lastPart ? e.id.section(u'.', -1) : e.id;
                if (key.compare(w, Qt::CaseInsensitive) == 0) return e.name;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> DesktopAppNames::processName(qint64 pid) {
    if (pid <= 0) return std::nullopt;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return std::nullopt;
    // The kernel ends the name with a newline, which trimming removes. The kernel also shortens
    // long names, so this is only the last resort in nameFor().
    const QString name = QString::fromUtf8(comm.read(256)).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

QString DesktopAppNames::nameFor(const QString &wmInstance, const QString &wmClass, std::optional<qint64> pid) {
    // A window with neither class nor instance gets no entry and goes straight on to the process
    // name.
    if (std::optional<QString> entry = entryNameFor(wmInstance, wmClass)) return *entry;
    if (!wmClass.isEmpty()) return wmClass;
    if (!wmInstance.isEmpty()) return wmInstance;
    if (pid) {
        if (std::optional<QString> process = processName(*pid)) return *process;
    }
    return {};
}
