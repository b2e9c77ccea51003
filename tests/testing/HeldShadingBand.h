#pragma once

#include "ui/ShadedFrame.h"

#include <QSemaphore>

#include <atomic>

// Holds the first ShadedFrame job started while this lives as it is about
// to read a band of `rows` rows in (it has looked at cancel() already), until
// go(): a job caught mid-picture without depending on timing.
class HeldShadingBand {
public:
    explicit HeldShadingBand(int rows = ShadedFrame::kBandRows) {
        ShadedFrame::setBandHook([this, rows](int made) {
            if (made != rows || m_taken.exchange(true)) return;
            m_atBand.release();
            // Bounded: a thread that waits for the held job fails its test
            // instead of hanging it.
            if (!m_goOn.tryAcquire(1, kBoundMs)) m_gaveUp = true;
        });
    }
    ~HeldShadingBand() {
        ShadedFrame::setBandHook({});
        go();
    }
    HeldShadingBand(const HeldShadingBand &) = delete;
    HeldShadingBand &operator=(const HeldShadingBand &) = delete;

    // Waits until a job is held.
    bool reached() { return m_atBand.tryAcquire(1, kBoundMs); }
    void go() { m_goOn.release(); }
    // The job stopped waiting for go() at the bound: something held up the
    // test until then.
    bool gaveUp() const { return m_gaveUp; }

    static constexpr int kBoundMs = 30'000;

private:
    QSemaphore m_atBand, m_goOn;
    std::atomic<bool> m_taken{false}, m_gaveUp{false};
};
