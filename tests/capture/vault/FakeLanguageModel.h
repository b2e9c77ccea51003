#pragma once

#include "platform/ocr/LanguageModelBackend.h"

#include <QStringList>

#include <mutex>

// A language model that answers with a fixed reply (or fails) and remembers
// what it was asked. Safe to ask from a worker thread.
class FakeLanguageModel : public LanguageModelBackend {
public:
    std::optional<QString> reason;
    std::optional<QString> reply = QStringLiteral("TITLE: Budget review\nSUMMARY: A spreadsheet of costs.");
    QString instructions;

    std::optional<QString> unavailableReason() const override { return reason; }
    Reply respond(const QString &instructions, const QString &prompt) override {
        std::lock_guard lock(m_mutex);
        this->instructions = instructions;
        m_prompts << prompt;
        if (!reply) return {std::nullopt, QStringLiteral("FakeModel"), 7};
        return {reply, {}, 0};
    }
    QStringList prompts() const {
        std::lock_guard lock(m_mutex);
        return m_prompts;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_prompts;
};
