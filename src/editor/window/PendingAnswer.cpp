/*
 * Holds callers in nested event loops until the answer arrives or their time runs out.
 */
#include "editor/window/PendingAnswer.h"

#include <QEventLoop>
#include <QTimer>

void PendingAnswer::answer(bool value) {
    if (m_value) return;
    m_value = value;
    for (QEventLoop *loop : m_waiting) loop->quit();
}

PendingAnswer::Waited PendingAnswer::wait(std::chrono::milliseconds bound) {
    if (m_value) return {m_value, false};
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(bound);
    m_waiting.append(&loop);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_waiting.removeOne(&loop);
    // A deadline still active has not fired, so with no value either, something else ended the
    // loop.
    return {m_value, !m_value && deadline.isActive()};
}
