#pragma once

#include <QString>

#include <array>
#include <optional>

// The four steps of the first-run guide, in the order they are walked. The
// numbers are the steps' places; navigation moves one place at a time and
// stops at both ends.
enum class OnboardingStep { welcome = 0, capture = 1, account = 2, done = 3 };

constexpr std::array<OnboardingStep, 4> allOnboardingSteps() {
    return {OnboardingStep::welcome, OnboardingStep::capture, OnboardingStep::account, OnboardingStep::done};
}

// The step at a place, or none outside 0…3.
inline std::optional<OnboardingStep> onboardingStepAt(int place) {
    if (place < 0 || place >= int(allOnboardingSteps().size())) return std::nullopt;
    return OnboardingStep(place);
}

// The next step forward or back, or none at the ends.
inline std::optional<OnboardingStep> neighbourStep(OnboardingStep step, bool forward) {
    return onboardingStepAt(int(step) + (forward ? 1 : -1));
}

// The forward button's title on a step.
inline QString forwardTitle(OnboardingStep step, bool signedIn) {
    switch (step) {
        case OnboardingStep::welcome:
            return QStringLiteral("Get Started");
        case OnboardingStep::capture:
            return QStringLiteral("Continue");
        case OnboardingStep::account:
            return signedIn ? QStringLiteral("Continue") : QStringLiteral("Skip for now");
        case OnboardingStep::done:
            return QStringLiteral("Start Using Quibra");
    }
    return {};
}
