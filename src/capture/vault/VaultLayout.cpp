#include "capture/vault/VaultLayout.h"

#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/JsonAdapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

VaultLayout::VaultLayout(const QString &supportDir) : m_root(QDir::cleanPath(supportDir + "/CaptureHistory")) {}

QString VaultLayout::originalPathFor(const QUuid &id) const {
    return originalsDirectory() + "/" + JsonAdapters::uuidString(id) + ".png";
}

QString VaultLayout::editsPathFor(const QUuid &id) const {
    return editsDirectory() + "/" + JsonAdapters::uuidString(id) + ".json";
}

QString VaultLayout::mediaPathFor(const QUuid &id) const {
    return mediaDirectory() + "/" + JsonAdapters::uuidString(id) + ".png";
}

QString VaultLayout::thumbnailPathFor(const QUuid &id) const {
    return thumbnailsDirectory() + "/" + JsonAdapters::uuidString(id) + ".png";
}

QString VaultLayout::thumbnailPathFor(const QUuid &id, int side) const {
    return thumbnailsDirectory() + "/" + JsonAdapters::uuidString(id) + "-" + QString::number(side) + ".png";
}

int VaultLayout::removeStaleTemporaries() const {
    int removed = 0;
    for (const QString &dir : {m_root, mediaDirectory(), originalsDirectory(), editsDirectory(), thumbnailsDirectory()})
        removed += AtomicFile::removeStaleTemporaries(dir);
    return removed;
}

void VaultLayout::ensureDirectories() const {
    for (const QString &dir :
         {m_root, mediaDirectory(), originalsDirectory(), editsDirectory(), thumbnailsDirectory()}) {
        AppPaths::ensurePrivateDir(dir);
    }
    if (QFileInfo::exists(indexPath())) ::chmod(QFile::encodeName(indexPath()).constData(), 0600);
}
