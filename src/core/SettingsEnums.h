#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The five enumerations the settings store. Each case is stored as its
// display text; a text that matches no case exactly gives nullopt.

enum class PostCaptureAction { showOverlay, openEditor, uploadToCloud, copyOnly, saveOnly };
enum class PostRecordingAction { trim, saveLocally, uploadToCloud };
enum class ClickAnimationType { doubleRipple, sonarPulse, yellowHalo, none };
enum class ScrollCaptureMode { auto_, manual, autoThenManual };
enum class ScreenCorner { topLeft, topRight, bottomLeft, bottomRight };

template <typename E>
struct EnumTexts;

template <>
struct EnumTexts<PostCaptureAction> {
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

// The stored (display) text of a case.
template <typename E>
QString enumText(E value) {
    return QString::fromUtf8(EnumTexts<E>::texts[static_cast<size_t>(value)]);
}

// Exact, case-sensitive match with a stored text.
template <typename E>
std::optional<E> enumFromText(const QString &text) {
    const auto &texts = EnumTexts<E>::texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (text == QString::fromUtf8(texts[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
constexpr auto allCases() {
    std::array<E, EnumTexts<E>::texts.size()> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
    return out;
}
