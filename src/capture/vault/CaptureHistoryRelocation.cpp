#include "capture/vault/CaptureHistoryRelocation.h"

#include "support/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace CaptureHistoryRelocation {

namespace {

// True when both texts name one folder (after symbolic links, when both exist).
bool sameFolder(const QString &a, const QString &b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) return canonicalA == canonicalB;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// A name in `to` that no file and no record has.
QString freeDestination(const QFileInfo &source, const QString &to, const QSet<QString> &knownPaths) {
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : "." + source.suffix();
    QString destination = QDir(to).filePath(source.fileName());
    for (int n = 2; QFileInfo::exists(destination) || knownPaths.contains(destination); ++n) {
        destination = QDir(to).filePath(base + " " + QString::number(n) + suffix);
    }
    return destination;
}

}  // namespace

std::vector<CaptureHistoryRecord> capturesLiving(const std::vector<CaptureHistoryRecord> &records,
                                                 const QString &folder) {
    const QString wanted = QDir::cleanPath(folder);
    std::vector<CaptureHistoryRecord> living;
    for (const CaptureHistoryRecord &r : records) {
        if (QDir::cleanPath(QFileInfo(r.filePath).absolutePath()) == wanted) living.push_back(r);
    }
    return living;
}

Outcome relocate(std::vector<CaptureHistoryRecord> &records, const QString &from, const QString &to, Mode mode) {
    if (mode == Mode::leave || sameFolder(from, to)) return {};
    QSet<QString> knownPaths;
    for (const CaptureHistoryRecord &r : records) knownPaths.insert(r.filePath);
    bool changed = false;
    for (const CaptureHistoryRecord &r : capturesLiving(records, from)) {
        const QString destination = freeDestination(QFileInfo(r.filePath), to, knownPaths);
        // QFile refuses to replace an existing target in both cases.
        QFile file(r.filePath);
        const bool ok = mode == Mode::move ? file.rename(destination) : file.copy(destination);
        if (!ok) {
            logg(LogArea::history, "relocate failed — " + safeLogDescription("QFileDevice", file.error()));
            continue;
        }
        auto it = std::find_if(records.begin(), records.end(), [&](const auto &x) { return x.id == r.id; });
        if (it != records.end()) {
            knownPaths.insert(destination);
            it->filePath = destination;
            changed = true;
        }
    }
    return {true, changed};
}

}  // namespace CaptureHistoryRelocation
