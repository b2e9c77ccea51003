#pragma once

#include <QString>
#include <QtGlobal>

// The folders Quibra keeps its files in, following the XDG base directories.
namespace AppPaths {

// $XDG_DATA_HOME/Quibra: the support folder (logs, vault, sync jobs).
QString supportDir();
// $XDG_DATA_HOME/Quibra/Logs
QString logsDir();
// $XDG_CONFIG_HOME/Quibra/Quibra.conf: the settings file.
QString settingsFile();
// The settings file is read only when it is a regular file of at most this
// size (real ones are a few KB); anything else is set aside before it is read.
inline constexpr qint64 kSettingsFileMaxBytes = qint64(16) << 20;
// $XDG_CONFIG_HOME/autostart
QString autostartDir();
// XDG_VIDEOS_DIR (falls back to ~/Videos).
QString moviesDir();

// Private temporary folder: $XDG_RUNTIME_DIR/quibra when the runtime folder
// is the user's own with mode 0700, else $XDG_CACHE_HOME/Quibra/tmp; created
// 0700 (and tightened) on each call. Empty when neither can be made private.
QString privateTempDir();

// Creates `path` (with parents) and sets it to 0700. Returns false unless the
// folder is then the user's own and closed to others (a folder of another
// owner, a link in its place, or a chmod that fails), and does nothing for a
// path that `mayBePrivateDir` refuses.
bool ensurePrivateDir(const QString &path);

// Whether `path` may be made private: absolute and not the root. A folder
// built on an empty base ("" + "/Logs", the folder of "/marker") comes out
// as the root or a relative path, which must never be narrowed to 0700.
bool mayBePrivateDir(const QString &path);

// True when `path` lies inside `dir` (or is `dir` itself when `allowSame`),
// compared by whole path components after cleaning, so "Media2/x" is not
// inside "Media". Symbolic links are not resolved.
bool isInside(const QString &path, const QString &dir, bool allowSame = false);

}  // namespace AppPaths
