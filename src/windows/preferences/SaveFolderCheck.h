#pragma once

#include <QString>

#include <optional>

// Whether a folder can become the save folder: it must be a folder we can
// write to (tried with a probe file, since permission bits say nothing of
// read-only mounts or access lists), and it must lie outside the Capture
// Vault's own folder, whose retention would move the user's captures to the
// Trash. The reason, in the user's words, when it cannot.
namespace SaveFolderCheck {

std::optional<QString> refusal(const QString &folder, const QString &vaultRoot);

// True when `path` is `folder` or lies inside it (after symbolic links).
bool isInside(const QString &path, const QString &folder);

}  // namespace SaveFolderCheck
