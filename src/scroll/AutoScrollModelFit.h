#pragma once

#include "scroll/PageMotionModel.h"

#include <memory>
#include <optional>

class AutoScrollDriver;
class AutoScrollFrames;
class MotionModelSlot;
class SerialQueue;

// The page-motion model of an automatic capture, fitted in the background
// while the run goes on: after a kept frame, a fit of the last three frames
// starts when their travels agree, and a finished fit is taken. The model
// gives the stitcher the page's fixed bands; the steps come from the
// measured clicks. Three failed fits settle it without a model.
class AutoScrollModelFit {
public:
    // Fits run on `queue`, which outlives the run.
    explicit AutoScrollModelFit(SerialQueue &queue);

    void afterKeep(const AutoScrollFrames &frames);
    // A fit still running when the capture ends gets 1.5 s more.
    void finalWait(AutoScrollDriver &driver);

    const std::optional<PageMotionModel> &model() const { return m_model; }

private:
    void adopt(const PageMotionModel &model, bool afterCapture);

    SerialQueue &m_queue;
    std::shared_ptr<MotionModelSlot> m_slot;
    std::optional<PageMotionModel> m_model;
    bool m_settled = false;
    int m_attempts = 0;
    int m_fitDistance = 0;
};
