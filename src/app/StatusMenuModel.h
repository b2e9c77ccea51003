#pragma once

#include "app/VideoUploadStatus.h"

#include <QList>
#include <QString>

#include <optional>

// What the tray menu and icon show, as plain values: the state goes in, the
// entries and the icon's look come out. Nothing here touches a widget, so
// every state can be checked without a tray.

// The commands the menu starts; the shell maps each to its action.
enum class StatusMenuCommand {
    none,  // separators
    newSnip,
    selectArea,
    scrollSnip,
    pasteSnip,
    togglePause,
    stopRecording,
    recordScreen,
    uploadLine,  // the running upload's progress line: does nothing
    uploadVideo,
    captureVault,
    openOnboarding,
    openAbout,
    checkForUpdates,
    openSettings,
    quit,
};

// The display texts of the five shortcuts the menu names.
struct StatusMenuShortcuts {
    QString fullSnip;
    QString areaSnip;
    QString scrollSnip;
    QString startRecording;
    QString stopRecording;
};

struct StatusMenuState {
    bool isRecording = false;
    bool isPaused = false;
    double recordingTime = 0;  // seconds
    std::optional<VideoUploadStatus> videoUpload;
    bool needsOnboarding = false;
    bool canCheckForUpdates = false;
    // Why no update check can start; shown as the entry's tooltip.
    QString updatesUnavailableReason;
    StatusMenuShortcuts shortcuts;
};

struct StatusMenuEntry {
    bool separator = false;
    QString title;
    QString symbol;  // icon name; empty for separators
    StatusMenuCommand command = StatusMenuCommand::none;
    bool enabled = true;
    QString keyEquivalent;  // "," or "q", pressed with Ctrl
    // The global shortcut's text at the end of `title` (after two spaces);
    // menus show it in their shortcut column. Empty when none.
    QString shortcutText;
    bool attention = false;  // drawn in the warning colour
    QString toolTip;

    bool operator==(const StatusMenuEntry &) const = default;
};

// The icon's state: which symbol (or the progress ring), what it says to
// assistive technology and, since a tray shows no text, the tooltip with the
// clock or the percentage.
struct StatusButtonState {
    enum class Look { idle, recording, paused, uploading };
    Look look = Look::idle;
    QString symbol;  // empty while uploading (the ring is drawn)
    double ringProgress = 0;
    QString accessibilityDescription;
    QString title;  // " 03:07", " 42%" or empty
    QString toolTip;

    bool operator==(const StatusButtonState &) const = default;
};

namespace StatusMenuModel {

// "03:07": whole minutes (above 59 past an hour) and seconds; values that are
// not finite or below zero read as 00:00.
QString formatRecordingTime(double seconds);
// The upload's percentage: rounded (halves away from zero), limited to
// 0…100; a value that is not a finite number shows 0.
int uploadPercent(double progress);

QList<StatusMenuEntry> entries(const StatusMenuState &state);
StatusButtonState button(const StatusMenuState &state);

// True when `after` can be shown by changing titles of the entries of
// `before` in place: same entries, same commands, symbols, enabled states.
bool sameStructure(const QList<StatusMenuEntry> &before, const QList<StatusMenuEntry> &after);

}  // namespace StatusMenuModel
