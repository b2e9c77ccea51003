#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// Enumerations stored as text. A type opts in with a specialisation that lists
// the text of every case in declaration order (the cases must be 0, 1, 2, …):
//
//   template <> struct EnumTexts<Kind> {
//       static constexpr std::array<const char *, 3> texts = {"a", "b", "c"};
//   };
//
// enumText() gives a case's text; enumFromText() is an exact, case-sensitive
// match, nullopt for any other text; allCases() lists the cases.
template <typename E>
struct EnumTexts;

template <typename E>
QString enumText(E value) {
    const auto &texts = EnumTexts<E>::texts;
    const auto index = static_cast<std::size_t>(value);
    return index < texts.size() ? QString::fromUtf8(texts[index]) : QString();
}

template <typename E>
std::optional<E> enumFromText(const QString &text) {
    const auto &texts = EnumTexts<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (text == QString::fromUtf8(texts[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E>
constexpr auto allCases() {
    std::array<E, EnumTexts<E>::texts.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
    return out;
}
