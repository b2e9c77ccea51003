#pragma once

#include "platform/ocr/LanguageModelBackend.h"

// No on-device language model ships with this system, so every capture is
// named by text matching alone. The interface stays for a backend that runs
// a local model.
class UnavailableLanguageModelBackend : public LanguageModelBackend {
public:
    static QString reason() {
        return QStringLiteral("On-device titles aren't available on this system. Titles use text matching instead.");
    }
    std::optional<QString> unavailableReason() const override { return reason(); }
    Reply respond(const QString &, const QString &) override {
        return {std::nullopt, QStringLiteral("LanguageModel"), 1};
    }
};
