#pragma once

#include "app/WindowStepAside.h"
#include "recording/session/RecordingScope.h"

#include <QObject>

#include <functional>
#include <memory>

class RecorderState;

// Keeps our management windows out of screen and area takes: an X11 grab
// of the screen can't leave a window out, so they step aside from the
// moment a take starts until it has ended (or failed to start), and come
// back after. Window takes record one window on its own and leave them be.
class TakeStepAside : public QObject {
    Q_OBJECT
public:
    // `scope`: what the take about to start records.
    TakeStepAside(RecorderState &recorder, std::function<RecordingScope()> scope, QObject *parent = nullptr);

private:
    void update();
    bool isTaking() const;

    RecorderState &m_recorder;
    std::function<RecordingScope()> m_scope;
    std::shared_ptr<WindowStepAside::Lease> m_lease;
};
