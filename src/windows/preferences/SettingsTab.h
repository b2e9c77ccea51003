#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>

// The four tabs of the preferences window, in sidebar order.
enum class SettingsTab { general, capture, recording, account };

constexpr std::array<SettingsTab, 4> allSettingsTabs() {
    return {SettingsTab::general, SettingsTab::capture, SettingsTab::recording, SettingsTab::account};
}

// "General", "Capture", "Recording", "Account": also the tab's title.
QString settingsTabRawValue(SettingsTab tab);
QString settingsTabTitle(SettingsTab tab);
QString settingsTabSubtitle(SettingsTab tab);
QString settingsTabSymbol(SettingsTab tab);
QColor settingsTabTint(SettingsTab tab);

// The tab with exactly this raw value (case-sensitive); nullopt otherwise.
std::optional<SettingsTab> settingsTabFromRawValue(const QString &text);
// The tab a request to open the window names: the application's event names
// ("general", "capture", "recording", "account") or a raw value. Empty names
// no tab; any other text names none either.
std::optional<SettingsTab> settingsTabFromRequest(const QString &text);
