#pragma once

#include "network/protocolreceiver.h"
#include "network/transfer.h"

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

private:
    // Greets, then carries out what came with the greeting.
    void onConnectionEstablished() override;
    void onReadyRead() override;
    void onDisconnected() override;
    void onErrorOccurred(QAbstractSocket::SocketError error, const QString& description) override;

    void workOff();
    // After "QUIT" (or a refused overlong line): closes and destroys the socket. The transfer
    // stays on the hub's list until the next closeConnection sweeps it out.
    void endConnection();
    void onIdleTimeout();
    void restartIdleTimer();

    NoteProtocolReceiver m_receiver;
    QTimer* m_idleTimer = nullptr;
};
