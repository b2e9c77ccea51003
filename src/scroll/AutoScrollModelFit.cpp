#include "scroll/AutoScrollModelFit.h"

#include "scroll/AutoScrollDriver.h"
#include "scroll/AutoScrollFrames.h"
#include "scroll/AutoScrollLog.h"
#include "scroll/MotionModelBuilder.h"
#include "scroll/MotionModelSlot.h"
#include "support/SerialQueue.h"

using AutoScrollLog::line;

AutoScrollModelFit::AutoScrollModelFit(SerialQueue &queue)
    : m_queue(queue), m_slot(std::make_shared<MotionModelSlot>()) {}

void AutoScrollModelFit::afterKeep(const AutoScrollFrames &frames) {
    if (m_settled) return;
    const size_t n = size_t(frames.count());
    const auto &placements = frames.placements();
    if (!m_slot->inFlight && n >= 4 && placements[n - 1].travel > 0 &&
        placements[n - 2].travel == placements[n - 1].travel) {
        m_slot->inFlight = true;
        m_fitDistance = placements[n - 1].travel;
        std::vector<QImage> triple{frames.image(int(n) - 3), frames.image(int(n) - 2), frames.image(int(n) - 1)};
        m_queue.async([slot = m_slot, triple = std::move(triple), distance = m_fitDistance] {
            slot->store(MotionModelBuilder::buildMotionModel(triple, distance));
        });
    }
    const auto answer = m_slot->take();
    if (!answer) return;
    m_slot->inFlight = false;
    ++m_attempts;
    if (*answer && m_fitDistance > 0) {
        adopt(**answer, false);
        return;
    }
    if (m_attempts < 3) {
        line(
            QStringLiteral("motion model — that stretch doesn't simply translate (animation?); retrying on the next "
                           "triple"));
        return;
    }
    line(QStringLiteral("motion model — could not read the page's motion after %1 attempts; falling back to the "
                        "measured travels and row-similarity bars")
             .arg(m_attempts));
    m_settled = true;
}

void AutoScrollModelFit::adopt(const PageMotionModel &model, bool afterCapture) {
    const double ratio = double(model.scrollDelta) / double(m_fitDistance);
    m_model = model;
    m_settled = true;
    QString text =
        QStringLiteral("motion model — ") + model.summary() + QString::asprintf(", travel %.2f× measured", ratio);
    if (afterCapture)
        text += QStringLiteral(" (finished after capture)");
    else if (m_attempts > 1)
        text += QStringLiteral(" (attempt %1)").arg(m_attempts);
    line(text);
}

void AutoScrollModelFit::finalWait(AutoScrollDriver &driver) {
    if (m_settled || !m_slot->inFlight) return;
    const double begun = driver.now();
    while (driver.now() - begun < 1.5) {
        if (const auto answer = m_slot->take()) {
            if (*answer && m_fitDistance > 0) adopt(**answer, true);
            return;
        }
        driver.pause(20);
    }
}
