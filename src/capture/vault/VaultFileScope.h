#pragma once

#include "capture/vault/VaultLayout.h"

#include <QString>

// Which paths the vault's records may name, and which files the vault may
// ever move to the Trash. The index comes from disk and may name anything
// (a relative path, the vault's own folders, a symbolic link leading out of
// Media); these checks keep such a record from costing the user a file that
// was never a capture of the vault.
namespace VaultFileScope {

// The form record paths are kept in, so "Media//a.png" and "Media/./a.png"
// are the one record of "Media/a.png": clean, with the same text for the same
// path. Relative paths stay relative (and are refused at load).
QString normalized(const QString &path);

// Why a record naming `path` (normalised) is refused when the index is read;
// empty when it is accepted. Refused: relative paths, the vault's folders and
// index themselves, and anything inside Original or Edits (the vault's own
// copies, never a capture). Other absolute paths load: a capture may stay in
// an earlier save folder.
QString refusalAtLoad(const QString &path, const VaultLayout &layout);

enum class TrashCheck {
    allowed,  // a regular file inside Media, Original, Edits or the save folder
    missing,  // nothing there (a dangling symbolic link included)
    refused,  // anything else: never touched
};

// Looks at the file itself, with every symbolic link resolved: only a regular
// file (not a link to one) whose real path lies inside one of the vault's
// folders or inside `saveFolder` may go to the Trash.
TrashCheck checkTrash(const QString &path, const VaultLayout &layout, const QString &saveFolder);

}  // namespace VaultFileScope
