/*
 * Passes a socket's events on to optional callbacks; an unset callback is skipped.
 */
#include "cloud/SocketRelay.h"

#include <QAbstractSocket>
#include <QVariant>

SocketRelay::SocketRelay(QAbstractSocket *socket) : m_socket(socket) {
    QObject::connect(socket, SIGNAL(connected()), this, SLOT(relayConnected()));
    QObject::connect(socket, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this, SLOT(relayFailure()));
    // An error that also closes the socket can raise both signals, so `failed` must bear being
    // called twice for one failure.
    QObject::connect(socket, SIGNAL(disconnected()), this, SLOT(relayFailure()));
}

void SocketRelay::relayConnected() {
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void SocketRelay::relayFailure() {
    if (failed) failed();
}

void SocketRelay::requestAbort() {
    if (abortRequested) abortRequested();
}
