#pragma once

#include "recording/session/TakeEngine.h"

#include <functional>
#include <memory>
#include <utility>

// A take engine whose captures start only once our windows are off the
// screen (TakeStepAside::whenAside): their leaving doesn't hold up the main
// thread, and the take's first frame doesn't show them. Everything else
// goes straight to the engine within.
class AsideFirstTakeEngine : public TakeEngine {
public:
    // Runs its argument once the windows are aside.
    using Gate = std::function<void(std::function<void()>)>;

    explicit AsideFirstTakeEngine(std::unique_ptr<TakeEngine> engine) : m_engine(std::move(engine)) {}

    // Without a gate, captures start at once.
    void setGate(Gate gate) { m_gate = std::move(gate); }

    void startCapture(const RecordingRequest &request, RecordingEngine::StartCompletion completion,
                      RecordingEngine::RuntimeFailure runtimeFailure) override {
        auto start = [engine = m_engine.get(), request, completion = std::move(completion),
                      runtimeFailure = std::move(runtimeFailure)]() mutable {
            engine->startCapture(request, std::move(completion), std::move(runtimeFailure));
        };
        if (m_gate) {
            m_gate(std::move(start));
        } else {
            start();
        }
    }
    void pause() override { m_engine->pause(); }
    void resume() override { m_engine->resume(); }
    void stopCapture(RecordingEngine::StopCompletion completion) override {
        m_engine->stopCapture(std::move(completion));
    }
    void setSourceLostHandler(RecordingEngine::SourceLost handler) override {
        m_engine->setSourceLostHandler(std::move(handler));
    }
    void primeSystemAudio() override { m_engine->primeSystemAudio(); }
    void primeScreen(const CaptureTarget &target, bool showCursor, RecordingEngine::PrimeFailure failed) override {
        m_engine->primeScreen(target, showCursor, std::move(failed));
    }

private:
    std::unique_ptr<TakeEngine> m_engine;
    Gate m_gate;
};
