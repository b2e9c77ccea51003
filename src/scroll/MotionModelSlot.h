#pragma once

#include "scroll/PageMotionModel.h"

#include <mutex>
#include <optional>

// The hand-off of one background motion-model fit to the capture run that
// started it. The fit stores its answer (a model, or none when it failed);
// the run takes it, which empties the slot again. Shared by the run and the
// fit, so a fit that ends after its run is gone stores into a slot nobody reads.
class MotionModelSlot {
public:
    using Answer = std::optional<PageMotionModel>;

    void store(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(answer);
    }
    // The waiting answer, if any; the slot is empty afterwards.
    std::optional<Answer> take() {
        std::lock_guard lock(m_mutex);
        std::optional<Answer> out = std::move(m_value);
        m_value.reset();
        return out;
    }

    // A fit was started and its answer not yet taken; the run's thread only.
    bool inFlight = false;

private:
    std::mutex m_mutex;
    std::optional<Answer> m_value;
};
