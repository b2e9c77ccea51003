#pragma once

#include <QString>

#include <optional>

// An on-device language model that answers one prompt at a time. Each
// respond() is a fresh session: the instructions, then the prompt, then the
// model's reply text. Used to name captures from their recognized text.
class LanguageModelBackend {
public:
    struct Reply {
        std::optional<QString> text;  // absent when the request failed
        QString errorDomain;
        long long errorCode = 0;
    };

    virtual ~LanguageModelBackend() = default;
    // nullopt when the model can be used now; otherwise a sentence for the user.
    virtual std::optional<QString> unavailableReason() const = 0;
    // Blocks until the model replied; called off the main thread.
    virtual Reply respond(const QString &instructions, const QString &prompt) = 0;
};
