#pragma once

#include <QString>

// The vault's stored layout choice ("vaultViewMode": "list" or "grid").
enum class VaultViewMode { list, grid };

namespace VaultViewModes {

inline constexpr const char *kSettingsKey = "vaultViewMode";

// "grid" gives the grid; anything else, a missing value included, the list.
inline VaultViewMode fromRaw(const QString &raw) {
    return raw == QLatin1String("grid") ? VaultViewMode::grid : VaultViewMode::list;
}
inline QString raw(VaultViewMode mode) {
    return mode == VaultViewMode::grid ? QStringLiteral("grid") : QStringLiteral("list");
}
inline QString symbol(VaultViewMode mode) {
    return mode == VaultViewMode::grid ? QStringLiteral("square.grid.2x2.fill") : QStringLiteral("list.bullet");
}
inline QString help(VaultViewMode mode) {
    return mode == VaultViewMode::grid ? QStringLiteral("Grid view") : QStringLiteral("List view");
}

}  // namespace VaultViewModes
