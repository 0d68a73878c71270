#include "network/transfer.h"

#include "network/transferhub.h"

#include <QTcpSocket>

#include <cerrno>
#include <sys/socket.h>

namespace {

// Bytes of data the socket took without blocking: all of it, or less when its send buffer is
// full or sending failed (the caller leaves the rest, and the failure, to Qt).
qsizetype sendWithoutWaiting(qintptr descriptor, const QByteArray& data)
{
    if (descriptor < 0) {
        return 0;
    }
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(static_cast<int>(descriptor), data.constData() + sent,
                   static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return sent;
}

} // namespace

Transfer::Transfer(TransferHub* hub, QTcpSocket* socket) : m_hub(hub), m_socket(socket) {}

Transfer::~Transfer()
{
    destroySocket();
}

bool Transfer::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void Transfer::onBytesWritten(qint64)
{
    if (m_socket && m_socket->bytesToWrite() == 0) {
        m_writeWait = false;
    }
}

void Transfer::onConnected() {}
void Transfer::onDisconnected() {}
void Transfer::onErrorOccurred(QAbstractSocket::SocketError, const QString&) {}
void Transfer::onAboutToClose() {}

void Transfer::writeLine(const QByteArray& wireLine)
{
    if (!isConnected() || !m_hub) {
        return;
    }
    // With nothing queued the line goes to the system at once: Qt's own write would switch
    // its write notifier on and off around every line, which wakes the event loop twice per
    // round trip. What the system does not take at once (a full send buffer, a failure) goes
    // the usual way, so that Qt sends the rest and reports the failure as ever.
    const qsizetype sent = m_socket->bytesToWrite() == 0
                               ? sendWithoutWaiting(m_socket->socketDescriptor(), wireLine)
                               : 0;
    if (sent == wireLine.size()) {
        return;
    }
    m_writeWait = true;
    m_socket->write(wireLine.constData() + sent, wireLine.size() - sent);
    m_socket->flush(); // hands the line to the system now; the write completes at once
    // A connection that went away meanwhile completes no write.
    m_hub->waitUntil([this] { return !m_writeWait || !isConnected(); });
}

void Transfer::destroySocket()
{
    if (m_hub) {
        m_hub->destroySocket(m_socket.data());
    } else if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = nullptr;
}
