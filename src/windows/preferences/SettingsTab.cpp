/*
 * Maps a preferences tab to its texts, symbol name and tint, and a text back to its tab. The raw
 * value links both directions: the title is the same string, and the two lookups walk
 * allSettingsTabs() comparing against it. A new tab needs a case in each switch and a place in
 * that array, or the lookups cannot find it.
 */
#include "windows/preferences/SettingsTab.h"

#include "core/Brand.h"

QString settingsTabRawValue(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("General");
        case SettingsTab::capture:
            return QStringLiteral("Capture");
        case SettingsTab::recording:
            return QStringLiteral("Recording");
        case SettingsTab::account:
            return QStringLiteral("Account");
    }
    // Reached only by a value outside the enum. With no default case, a compiler can still warn
    // when a new tab is left out of the switch.
    return {};
}

QString settingsTabTitle(SettingsTab tab) {
    return settingsTabRawValue(tab);
}

QString settingsTabSubtitle(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("App behavior and global shortcuts");
        case SettingsTab::capture:
            return QStringLiteral("Screenshots, Quick Access, and the Capture Vault");
        case SettingsTab::recording:
            return QStringLiteral("Quality defaults and capture behavior");
        case SettingsTab::account:
            return QStringLiteral("Your Quibra account and the API key uploads use");
    }
    return {};
}

QString settingsTabSymbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("gearshape.fill");
        case SettingsTab::capture:
            return QStringLiteral("camera.viewfinder");
        case SettingsTab::recording:
            return QStringLiteral("record.circle.fill");
        case SettingsTab::account:
            return QStringLiteral("person.crop.circle.fill");
    }
    return {};
}

QColor settingsTabTint(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return Brand::accent();
        case SettingsTab::capture:
            return QColor::fromRgbF(0.10f, 0.65f, 0.45f);
        case SettingsTab::recording:
            return QColor::fromRgbF(0.92f, 0.42f, 0.10f);
        case SettingsTab::account:
            return QColor::fromRgbF(0.55f, 0.25f, 0.95f);
    }
    return {};
}

std::optional<SettingsTab> settingsTabFromRawValue(const QString &text) {
    for (SettingsTab tab : allSettingsTabs()) {
        if (settingsTabRawValue(tab) == text) return tab;
    }
    return std::nullopt;
}

std::optional<SettingsTab> settingsTabFromRequest(const QString &text) {
    for (SettingsTab tab : allSettingsTabs()) {
        // Only the raw value is lowered, not the request: "capture" matches here, "Capture" is
        // found by the exact match below, and "CAPTURE" matches neither and gives nullopt.
        if (settingsTabRawValue(tab).toLower() == text) return tab;
    }
    return settingsTabFromRawValue(text);
}
