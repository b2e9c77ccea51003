#pragma once

#include "recording/engine/RecordingEngine.h"

#include <memory>

// The recorder's view of the recording engine: start, pause, resume and
// stop of one take, every result on the main thread later. Tests hand in a
// fake; RecordingTakeEngine is the real one.
class TakeEngine {
public:
    virtual ~TakeEngine() = default;
    virtual void startCapture(const RecordingRequest &request, RecordingEngine::StartCompletion completion,
                              RecordingEngine::RuntimeFailure runtimeFailure) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stopCapture(RecordingEngine::StopCompletion completion) = 0;
    // See RecordingEngine::setSourceLostHandler.
    virtual void setSourceLostHandler(RecordingEngine::SourceLost handler) = 0;
    // See RecordingEngine::primeSystemAudio.
    virtual void primeSystemAudio() = 0;
    // See RecordingEngine::primeScreen.
    virtual void primeScreen(const CaptureTarget &target, bool showCursor, RecordingEngine::PrimeFailure failed) = 0;
};

// The recording engine behind TakeEngine.
class RecordingTakeEngine : public TakeEngine {
public:
    explicit RecordingTakeEngine(RecordingEngine::Dependencies dependencies)
        : m_engine(std::make_unique<RecordingEngine>(std::move(dependencies))) {}

    void startCapture(const RecordingRequest &request, RecordingEngine::StartCompletion completion,
                      RecordingEngine::RuntimeFailure runtimeFailure) override {
        m_engine->startCapture(request, std::move(completion), std::move(runtimeFailure));
    }
    void pause() override { m_engine->pause(); }
    void primeSystemAudio() override { m_engine->primeSystemAudio(); }
    void primeScreen(const CaptureTarget &target, bool showCursor, RecordingEngine::PrimeFailure failed) override {
        m_engine->primeScreen(target, showCursor, std::move(failed));
    }
    void resume() override { m_engine->resume(); }
    void stopCapture(RecordingEngine::StopCompletion completion) override {
        m_engine->stopCapture(std::move(completion));
    }
    void setSourceLostHandler(RecordingEngine::SourceLost handler) override {
        m_engine->setSourceLostHandler(std::move(handler));
    }
    RecordingEngine &engine() { return *m_engine; }

private:
    std::unique_ptr<RecordingEngine> m_engine;
};
