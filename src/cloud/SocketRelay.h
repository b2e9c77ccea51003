#pragma once

#include <QObject>

#include <functional>

class QAbstractSocket;

// Turns Nagle's algorithm off once a socket connects (the end of a body
// would otherwise wait for the peer's acknowledgement), and hands the
// socket's failure signals to a callback and a request to end the exchange
// in flight from another thread to the socket's own. Its connections to the
// socket are made by signature: the app takes the address of no Qt Network
// symbol, so that the library loads on first use (see
// core/NetworkReplyEvents.h).
class SocketRelay : public QObject {
    Q_OBJECT
public:
    explicit SocketRelay(QAbstractSocket *socket);

    std::function<void()> failed;
    std::function<void()> abortRequested;

public Q_SLOTS:
    void relayConnected();
    void relayFailure();
    void requestAbort();

private:
    QAbstractSocket *m_socket;
};
