#pragma once

#include <QString>

#include <optional>

class LanguageModelBackend;

// Names a capture with an on-device language model: a short title and a
// one-sentence summary from the text read off the screen. No state; name()
// blocks for the model's reply and runs off the main thread.
namespace TitleGenerator {

struct Naming {
    std::optional<QString> title;
    std::optional<QString> summary;  // becomes the record's caption

    bool operator==(const Naming &) const = default;
};

// What the model is told before each prompt.
QString instructions();
// The prompt for `text` (trimmed, at most 1800 characters).
QString prompt(const QString &text);
// nullopt when the model is usable; otherwise the sentence shown to the user
// (under the text-recognition switch) and written to the log.
std::optional<QString> unavailableReason(const LanguageModelBackend &model);

// nullopt when the model is not usable, the text is shorter than 25
// characters or the request fails; otherwise the naming read from the reply,
// whose fields may each be absent.
std::optional<Naming> name(const QString &recognizedText, LanguageModelBackend &model);

// The model's reply as a naming: "TITLE:" and "SUMMARY:" lines in any letter
// case, list markers and emphasis removed; without a title line, the first line.
Naming parse(const QString &reply);
// A title or summary fit to show: no emphasis, list markers, quotes or final
// full stops; at most 48 characters cut at a word; nullopt under 3 characters.
std::optional<QString> clean(const std::optional<QString> &text);

}  // namespace TitleGenerator
