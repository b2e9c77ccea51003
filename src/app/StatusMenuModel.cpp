/*
 * Turns a snapshot of the application's state into the menu's entries and the tray button's look.
 * It keeps nothing between calls, so the caller builds a new list after a change and can compare
 * it with the old one through sameStructure(). The menu line and the button take their percentage
 * from the same function, so they agree for the same state.
 */
#include "app/StatusMenuModel.h"

#include "support/Numeric.h"

#include <algorithm>
#include <cmath>

namespace StatusMenuModel {

namespace {

// File names longer than this are shortened in the middle, so one long name
// cannot stretch the menu across the screen.
constexpr qsizetype kMaxFileNameLength = 60;

// Control characters are swapped one for one, so cleaning does not change the length tested
// afterwards.
QString shownFileName(const QString &name) {
    QString clean = name;
    // A line break or tab in a file name would break the menu line apart.
    for (QChar &c : clean) {
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    }
    if (clean.size() <= kMaxFileNameLength) return clean;
    // One place goes to the ellipsis. The other 59 split into 29 from the start and 30 from the
    // end, which keeps the file extension in view and makes the result exactly 60 long.
    const qsizetype keep = kMaxFileNameLength - 1;
    const qsizetype head = keep / 2;
    return clean.left(head) + QChar(0x2026) + clean.right(keep - head);
}

StatusMenuEntry action(QString title, const char *symbol, StatusMenuCommand command) {
    StatusMenuEntry entry;
    entry.title = std::move(title);
    entry.symbol = QString::fromLatin1(symbol);
    entry.command = command;
    return entry;
}

// The shortcut is written into the title after two spaces and also kept by itself in shortcutText.
StatusMenuEntry withShortcut(const char *name, const QString &shortcut, const char *symbol, StatusMenuCommand command) {
    StatusMenuEntry entry = action(QString::fromUtf8(name) + QStringLiteral("  ") + shortcut, symbol, command);
    entry.shortcutText = shortcut;
    return entry;
}

StatusMenuEntry separator() {
    StatusMenuEntry entry;
    entry.separator = true;
    return entry;
}

}  // namespace

QString formatRecordingTime(double seconds) {
    // Negative times show as 00:00. There is no hours field, so minutes run on past 59: 75 seconds
    // give 01:15 and 3725 give 62:05.
    const int whole = std::max(0, truncToIntClamped(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

int uploadPercent(double progress) {
    // Tested before the multiplication, so NaN and both infinities read as 0 percent. Finite
    // values out of range are clamped below: 1.2 becomes 100.
    if (!std::isfinite(progress)) return 0;
    return std::clamp(toIntClamped(progress * 100.0), 0, 100);
}

QList<StatusMenuEntry> entries(const StatusMenuState &state) {
    using C = StatusMenuCommand;
    QList<StatusMenuEntry> out;
    out << withShortcut("New Snip", state.shortcuts.fullSnip, "camera.viewfinder", C::newSnip);
    out << withShortcut("Select Area", state.shortcuts.areaSnip, "crop", C::selectArea);
    out << withShortcut("Scroll Snip", state.shortcuts.scrollSnip, "scroll", C::scrollSnip);
    out << action(QStringLiteral("Paste Snip"), "doc.on.clipboard", C::pasteSnip);
    out << separator();
    // Recording puts two entries here and otherwise there is one, so starting or stopping changes
    // the list's length and sameStructure() reports it.
    if (state.isRecording) {
        // Both forms send the same command; the symbol is what tells sameStructure() that pausing
        // changed the entry.
        out << (state.isPaused ? action(QStringLiteral("Resume Recording"), "play.circle.fill", C::togglePause)
                               : action(QStringLiteral("Pause Recording"), "pause.circle.fill", C::togglePause));
        out << withShortcut("Stop Recording", state.shortcuts.stopRecording, "stop.circle.fill", C::stopRecording);
    } else {
        out << withShortcut("Record Screen", state.shortcuts.startRecording, "record.circle", C::recordScreen);
    }
    if (state.videoUpload) {
        StatusMenuEntry line = action(QStringLiteral("Uploading ") + shownFileName(state.videoUpload->fileName) +
                                          QStringLiteral("  %1%").arg(uploadPercent(state.videoUpload->progress)),
                                      "arrow.up.circle.fill", C::uploadLine);
        // The line only informs. It still carries a command of its own, which sets it apart from
        // the other entries when lists are compared.
        line.enabled = false;
        out << line;
    }
    StatusMenuEntry upload = action(QStringLiteral("Upload Video"), "video.badge.plus", C::uploadVideo);
    // The entry stays in its place but is switched off while a video uploads, so a second upload
    // cannot be started from it.
    upload.enabled = !state.videoUpload;
    out << upload;
    out << action(QStringLiteral("Capture Vault"), "square.stack.3d.up.fill", C::captureVault);
    out << separator();
    // Both entries open the same guide; missing permissions change the wording, the symbol and the
    // attention mark.
    if (state.needsOnboarding) {
        StatusMenuEntry fix =
            action(QStringLiteral("Fix Permissions"), "exclamationmark.triangle.fill", C::openOnboarding);
        fix.attention = true;
        out << fix;
    } else {
        out << action(QStringLiteral("Permissions Guide…"), "hand.raised.square.fill", C::openOnboarding);
    }
    out << action(QStringLiteral("About Quibra"), "bolt.square.fill", C::openAbout);
    StatusMenuEntry updates =
        action(QStringLiteral("Check for Updates…"), "arrow.triangle.2.circlepath", C::checkForUpdates);
    updates.enabled = state.canCheckForUpdates;
    // The reason is copied only for a disabled entry, so an enabled one never shows an outdated
    // explanation.
    if (!updates.enabled) updates.toolTip = state.updatesUnavailableReason;
    out << updates;
    StatusMenuEntry settings = action(QStringLiteral("Preferences..."), "gearshape", C::openSettings);
    settings.keyEquivalent = QStringLiteral(",");
    out << settings;
    StatusMenuEntry quit = action(QStringLiteral("Quit Quibra"), "power", C::quit);
    quit.keyEquivalent = QStringLiteral("q");
    out << quit;
    return out;
}

// Recording wins over uploading, and uploading over idle. During both, the button shows the clock
// and the upload appears only in the menu.
StatusButtonState button(const StatusMenuState &state) {
    StatusButtonState out;
    if (state.isRecording) {
        const QString clock = formatRecordingTime(state.recordingTime);
        out.look = state.isPaused ? StatusButtonState::Look::paused : StatusButtonState::Look::recording;
        out.symbol = state.isPaused ? QStringLiteral("pause.circle.fill") : QStringLiteral("record.circle.fill");
        out.accessibilityDescription =
            state.isPaused ? QStringLiteral("Quibra recording paused") : QStringLiteral("Quibra recording");
        // The leading space sets the clock off from the icon and also joins the tool tip: "Quibra
        // recording" and " 01:15".
        out.title = QLatin1Char(' ') + clock;
        out.toolTip = out.accessibilityDescription + out.title;
    } else if (state.videoUpload) {
        const int percent = uploadPercent(state.videoUpload->progress);
        const double progress = state.videoUpload->progress;
        out.look = StatusButtonState::Look::uploading;
        // The ring gets the unrounded fraction, so it can move between whole percentages. No
        // symbol is set, as trayImage() draws the ring in its place.
        out.ringProgress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
        out.accessibilityDescription = QStringLiteral("Quibra uploading video, %1 percent").arg(percent);
        out.title = QStringLiteral(" %1%").arg(percent);
        out.toolTip = QStringLiteral("Quibra uploading video,") + out.title;
    } else {
        out.symbol = QStringLiteral("bolt.fill");
        out.accessibilityDescription = QStringLiteral("Quibra");
        out.toolTip = QStringLiteral("Quibra");
    }
    return out;
}

// Compares entries by position and leaves out title and shortcutText. An upload going from 41% to
// 42% therefore counts as the same structure, while a new tool tip or a switched-off entry does
// not.
bool sameStructure(const QList<StatusMenuEntry> &before, const QList<StatusMenuEntry> &after) {
    // Equal sizes are also what keeps after.at(i) within range in the loop.
    if (before.size() != after.size()) return false;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const StatusMenuEntry &a = before.at(i);
        const StatusMenuEntry &b = after.at(i);
        if (a.separator != b.separator || a.command != b.command || a.symbol != b.symbol || a.enabled != b.enabled ||
            a.attention != b.attention || a.keyEquivalent != b.keyEquivalent || a.toolTip != b.toolTip) {
            return false;
        }
    }
    return true;
}

}  // namespace StatusMenuModel
