#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <memory>

class TransferHub;

// One connection of the program, incoming or outgoing: its socket and the handlers through
// which the hub passes the socket's signals on. The hub calls a handler only while the transfer
// is registered with it, and holds a shared pointer to the transfer for the length of the call,
// so a handler may wait (run a local event loop) and go on afterwards. A transfer owns its
// socket: destroying the transfer destroys the socket.
class Transfer {
public:
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // The hub the transfer belongs to; none once the hub has ended.
    TransferHub* hub() const { return m_hub.data(); }
    // The transfer's socket; none after "QUIT" on an incoming connection, or once the hub has
    // ended (it closes every socket).
    QTcpSocket* socket() const { return m_socket.data(); }
    bool isConnected() const;
    // Whether another computer opened this connection. Socket errors on such connections are
    // never shown to the user: a remote peer must not be able to fill the screen with boxes.
    virtual bool isOpenedByPeer() const = 0;

protected:
    Transfer(TransferHub* hub, QTcpSocket* socket);

    // Once, when the connection is up (outgoing: after the connect; incoming: after the
    // accept).
    virtual void onConnectionEstablished() = 0;
    virtual void onReadyRead() = 0;
    // Ends the wait of writeLine once the socket has handed every byte on.
    virtual void onBytesWritten(qint64 bytes);
    virtual void onConnected();
    // The peer closed the connection; a close by the program itself is not reported. The hub
    // closes the connection afterwards.
    virtual void onDisconnected();
    // The socket failed (a close by the peer comes as onDisconnected instead). The hub closes
    // the connection afterwards and, unless the peer opened it, shows the description.
    virtual void onErrorOccurred(QAbstractSocket::SocketError error, const QString& description);
    // Just before the hub closes the connection; only outgoing transfers say goodbye.
    virtual void onAboutToClose();

    // Writes one line (already in its wire form) and waits until it has left, the connection
    // has gone or the hub's wait time-out has passed; nothing unless connected.
    void writeLine(const QByteArray& wireLine);
    // Destroys the socket and clears socket().
    void destroySocket();

private:
    friend class TransferHub;

    QPointer<TransferHub> m_hub;
    QPointer<QTcpSocket> m_socket;
    bool m_writeWait = false;
};

using TransferPtr = std::shared_ptr<Transfer>;
