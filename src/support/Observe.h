#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

// Subscribes `handler` to `signal` of `sender` with a queued connection and
// posts one initial queued call, so the handler runs once with the current
// state after the caller returns, then on every change, always later on the
// thread of `context`. The handler takes no arguments: it reads the state it
// needs from the sender, which keeps it correct for the initial call too.
// The connection ends when either object is destroyed.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection observe(Sender *sender, Signal signal, QObject *context, Handler handler) {
    auto connection = QObject::connect(
        sender, signal, context, [handler](auto &&...) { handler(); }, Qt::QueuedConnection);
    QPointer<QObject> senderGuard(sender);
    QMetaObject::invokeMethod(
        context,
        [senderGuard, handler = std::move(handler)]() mutable {
            if (senderGuard) handler();
        },
        Qt::QueuedConnection);
    return connection;
}
