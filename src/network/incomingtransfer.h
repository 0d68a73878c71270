#pragma once

#include "network/protocolreceiver.h"
#include "network/transfer.h"

#include <QElapsedTimer>

class QTimer;

// The receiving end of one accepted connection: greets the sender, collects the bytes that
// arrive into lines, carries each command out on the note under construction, answers it, and
// hands every finished note to the hub's note delivery (the desktop and the store) before its
// "OK" leaves. Nothing of the receiving side is shown to the local user. A connection that
// stays silent for the hub's idle time-out is closed. The hub makes one for every connection
// request it accepts.
class IncomingTransfer final : public Transfer {
public:
    IncomingTransfer(TransferHub* hub, QTcpSocket* socket);
    ~IncomingTransfer() override;

    bool isOpenedByPeer() const override { return true; }
    const NoteProtocolReceiver& receiver() const { return m_receiver; }

    // How many commands the peer has completed (lines carried out), how long ago the connection
    // was taken, and how long it has been silent, in milliseconds: what decides which one makes
    // room when every incoming slot is taken.
    int completedCommands() const { return m_completedCommands; }
    qint64 age() const { return m_accepted.elapsed(); }
    qint64 silence() const { return m_lastActivity.elapsed(); }

private:
    // Greets, then carries out what came with the greeting.
    void onConnectionEstablished() override;
    void onReadyRead() override;
    void onDisconnected() override;
    void onErrorOccurred(QAbstractSocket::SocketError error, const QString& description) override;

    void workOff();
    // After a failed line: drops what has been received behind it.
    void discardReceived();
    // After "QUIT" (or a refused overlong line): closes and destroys the socket. The transfer
    // stays on the hub's list until the next closeConnection sweeps it out.
    void endConnection();
    void onIdleTimeout();
    void restartIdleTimer();

    NoteProtocolReceiver m_receiver;
    QTimer* m_idleTimer = nullptr;
    int m_completedCommands = 0;
    QElapsedTimer m_accepted;
    QElapsedTimer m_lastActivity;
};
