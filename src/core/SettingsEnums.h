/*
 * Pairs the settings' enumerations with the texts they are stored as, through one EnumTexts
 * specialization per type. The texts stand in the order of the enumerators, so a case added or
 * moved in an enum needs the same change in its array. Rewording a text leaves values already
 * stored under the old wording without a match.
 */
#pragma once

#include "support/EnumTexts.h"

#include <array>

// The five enumerations the settings store. Each case is stored as its
// display text; a text that matches no case exactly gives nullopt.

enum class PostCaptureAction { showOverlay, openEditor, uploadToCloud, copyOnly, saveOnly };
enum class PostRecordingAction { trim, saveLocally, uploadToCloud };
enum class ClickAnimationType { doubleRipple, sonarPulse, yellowHalo, none };
// The underscore in auto_ is there because auto is a keyword; the stored text doesn't depend on
// it.
enum class ScrollCaptureMode { auto_, manual, autoThenManual };
enum class ScreenCorner { topLeft, topRight, bottomLeft, bottomRight };

template <>
struct EnumTexts<PostCaptureAction> {
    // The size must equal the number of cases: a larger one would leave null pointers at the end.
    static constexpr std::array<const char *, 5> texts = {"Show Quick Actions", "Open Editor", "Upload to Cloud",
                                                          "Copy to Clipboard", "Save to Folder"};
};
template <>
struct EnumTexts<PostRecordingAction> {
    static constexpr std::array<const char *, 3> texts = {"Trim & Review", "Save Locally", "Upload to Cloud"};
};
template <>
struct EnumTexts<ClickAnimationType> {
    static constexpr std::array<const char *, 4> texts = {"Double Ripple (Accent)", "Sonar Pulse", "Yellow Halo",
                                                          "None"};
};
template <>
struct EnumTexts<ScrollCaptureMode> {
    static constexpr std::array<const char *, 3> texts = {"Auto-Scroll", "Manual Scroll", "Auto, Fallback to Manual"};
};
template <>
struct EnumTexts<ScreenCorner> {
    static constexpr std::array<const char *, 4> texts = {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
};
