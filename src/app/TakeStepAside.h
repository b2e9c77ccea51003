#pragma once

#include "app/WindowStepAside.h"

#include <QObject>

#include <memory>

class RecorderManager;

// Keeps our management windows out of screen and area takes: an X11 grab
// of the screen can't leave a window out, so they step aside from the
// moment a take starts until it has ended (or failed to start), and come
// back after. Window takes record one window on its own and leave them be.
class TakeStepAside : public QObject {
    Q_OBJECT
public:
    explicit TakeStepAside(RecorderManager &recorder, QObject *parent = nullptr);

private:
    void update();
    bool isTaking() const;

    RecorderManager &m_recorder;
    std::shared_ptr<WindowStepAside::Lease> m_lease;
};
