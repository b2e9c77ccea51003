#pragma once

#include <QString>
#include <QUuid>

// Where the Capture Vault keeps its files: "CaptureHistory" under the support
// folder, with the index "history.json" and the folders "Media" (captures the
// vault owns), "Original" (untouched originals of edited captures) and "Edits"
// (saved editor documents), both named by record id, and "Thumbnails" (small
// copies of the captures for the vault's views, CaptureThumbnailFiles).
class VaultLayout {
public:
    explicit VaultLayout(const QString &supportDir);

    QString rootDirectory() const { return m_root; }
    QString mediaDirectory() const { return m_root + "/Media"; }
    QString originalsDirectory() const { return m_root + "/Original"; }
    QString editsDirectory() const { return m_root + "/Edits"; }
    QString thumbnailsDirectory() const { return m_root + "/Thumbnails"; }
    QString indexPath() const { return m_root + "/history.json"; }
    // The journal of a relocation under way (CaptureMoveJournal).
    QString moveJournalPath() const { return m_root + "/relocation.json"; }
    QString originalPathFor(const QUuid &id) const;
    QString editsPathFor(const QUuid &id) const;
    QString mediaPathFor(const QUuid &id) const;
    QString thumbnailPathFor(const QUuid &id) const;
    // A second, smaller thumbnail of the capture, `side` pixels at most.
    QString thumbnailPathFor(const QUuid &id, int side) const;

    // Creates the folders 0700 and keeps the index 0600.
    void ensureDirectories() const;
    // Removes the temporary files of atomic writes that a crash or kill cut
    // short, from every folder of the vault. Only at start, before the vault
    // writes anything. Returns how many went.
    int removeStaleTemporaries() const;

private:
    QString m_root;
};
