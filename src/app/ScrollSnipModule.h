#pragma once

#include "app/ScrollSnipService.h"
#include "scroll/ScrollingScreenshotManager.h"

#include <QObject>
#include <QPointer>

// The Scroll Snip engine as the capture commands reach it. The engine answers
// a missing grant or a second request at once; the commands are promised a
// later answer, so those come on the next turn of the event loop.
class ScrollSnipModule : public QObject, public ScrollSnipService {
public:
    explicit ScrollSnipModule(ScrollingScreenshotManager &engine) : m_engine(engine) {}

    void capture(Completion completion) override {
        QPointer<ScrollSnipModule> self(this);
        m_engine.capture({}, [self, completion = std::move(completion)](ScrollOutcome<QImage> outcome) {
            if (!self || !completion) return;
            QMetaObject::invokeMethod(
                self.data(), [completion, outcome = std::move(outcome)] { completion(outcome); }, Qt::QueuedConnection);
        });
    }

private:
    ScrollingScreenshotManager &m_engine;
};
