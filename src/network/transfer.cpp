#include "network/transfer.h"

#include "network/transferhub.h"

#include <QTcpSocket>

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
    m_writeWait = true;
    m_socket->write(wireLine);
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
