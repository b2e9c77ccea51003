#pragma once

#include "app/WindowStepAside.h"
#include "recording/session/RecordingScope.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class RecorderState;

// Keeps our management windows out of screen and area takes: an X11 grab
// of the screen can't leave a window out, so they step aside from the
// moment a take starts until it has ended (or failed to start), and come
// back after. Window takes record one window on its own and leave them be.
// The main thread keeps answering while they leave; the engine's first
// frame waits for them (whenAside()).
class TakeStepAside : public QObject {
    Q_OBJECT
public:
    // `scope`: what the take about to start records.
    TakeStepAside(RecorderState &recorder, std::function<RecordingScope()> scope, QObject *parent = nullptr);

    // Runs `then` once the windows are off the screen for the take that is
    // starting: now when none are on their way (or none step aside), else
    // as they are gone, in the order asked.
    void whenAside(std::function<void()> then);

private:
    void update();
    bool isTaking() const;
    // The windows are off the screen: the lease is kept while a take still
    // runs, and what waited for them goes on.
    void aside(std::shared_ptr<WindowStepAside::Lease> lease);

    RecorderState &m_recorder;
    std::function<RecordingScope()> m_scope;
    std::shared_ptr<WindowStepAside::Lease> m_lease;
    // The windows are on their way off the screen.
    bool m_leaving = false;
    std::vector<std::function<void()>> m_afterAside;
};
