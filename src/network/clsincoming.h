#pragma once

#include "network/basnetworkaccess.h"
#include "network/protocolreceiver.h"

#include <QByteArray>

class QTimer;

// The receiving end of one accepted connection: greets the sender, collects the bytes that
// arrive into lines, carries each command out on the note under construction, answers it, and
// hands every finished note to the note collection (AddReceivedNote) before its "OK" leaves.
// Nothing of the receiving side is shown to the local user. A connection that stays silent
// for the idle time-out is closed.
class clsIncoming final : public ConnectionHandler {
public:
    clsIncoming();
    ~clsIncoming() override;

    void ConnectionEstablished() override;
    void Socket_DataArrival(qint64 bytesTotal) override;
    void Socket_SendComplete() override;
    void Socket_Close() override;
    void Socket_Error(qint16 Number, const QString& Description, qint32 Scode,
                      const QString& Source, const QString& HelpFile, qint32 HelpContext,
                      bool& CancelDisplay) override;
    bool OpenedByPeer() const override { return true; }

    const NoteProtocolReceiver& Receiver() const { return m_receiver; }

private:
    // Sends one line (already on its wire form) and waits until it has left or the time-out
    // has passed; nothing when the socket is gone or not connected.
    void SendLine(const QByteArray& wireLine);
    void WorkOff();
    // After "QUIT" (or a refused overlong line): close the socket, destroy the element, clear
    // Socket. The handler waits in ConnectionHandlers for the next CloseConnection to sweep it.
    void EndConnection();
    void IdleTimeout();
    void RestartIdleTimer();

    NoteProtocolReceiver m_receiver;
    bool m_sendWait = false;
    QTimer* m_idleTimer = nullptr;
};
