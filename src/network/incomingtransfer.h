#pragma once

#include "network/protocolreceiver.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

class QTimer;
class TransferHub;

// The receiving end of one accepted connection: greets the sender, parses what arrives on its
// socket's readyRead into lines, carries each command out on the note under construction, writes
// its reply and goes on, and hands every finished note to the hub's note delivery (the desktop
// and the store) before its "OK" is written: that reply, and the lines behind it, wait until the
// store says the note is on the disk (notes of several connections share that commit). While a
// reply has not left, the next line waits (up to the hub's wait time-out): a peer that does not
// read its replies is slowed down instead of piling them up here. Nothing of the receiving side is
// shown to the local user. A connection that stays silent for the hub's idle time-out is closed.
//
// The hub makes one for every connection it accepts, as a child, and deleteLater()s it on
// finished().
class IncomingTransfer final : public QObject {
    Q_OBJECT

public:
    // Takes the accepted socket over as a child.
    IncomingTransfer(QTcpSocket* socket, TransferHub* hub);
    ~IncomingTransfer() override;

    // Greets, then carries out what came with the greeting.
    void start();
    // Ends the connection as the program's own act (the idle time-out, room for another
    // connection): nothing more is carried out; finished() follows once the socket is closed.
    void close();

    // Until "QUIT", the close or the peer's leaving.
    bool isOpen() const { return !m_ending && !m_finished; }
    QTcpSocket* socket() const { return m_socket.data(); }
    const NoteProtocolReceiver& receiver() const { return m_receiver; }

    // How many commands the peer has completed (lines carried out), how long ago the connection
    // was taken, and how long it has been silent, in milliseconds: what decides which one makes
    // room when every incoming slot is taken.
    int completedCommands() const { return m_completedCommands; }
    qint64 age() const { return m_accepted.elapsed(); }
    qint64 silence() const { return m_lastActivity.elapsed(); }

Q_SIGNALS:
    // The connection is closed; the owner deleteLater()s the transfer.
    void finished();

private:
    void workOff();
    // The store has answered for the note the connection waits for: its reply, then the lines
    // behind it.
    void onNoteStored(bool stored);
    // What follows a carried-out line: drops the rest after a failure, replies, closes.
    void completeStep(const NoteProtocolReceiver::Step& step);
    // After a failed line: drops what has been received behind it.
    void discardReceived();
    void writeReply(const QByteArray& wireReply);
    // After "QUIT" (or a refused overlong line): closes once the reply has left.
    void endConnection();
    void onBytesWritten();
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onIdleTimeout();
    void restartIdleTimer();
    int idleTimeoutMs() const;
    void finish();

    QPointer<TransferHub> m_hub;
    QPointer<QTcpSocket> m_socket;
    NoteProtocolReceiver m_receiver;
    // The line that finished a note, while the note waits for the store's answer.
    std::optional<NoteProtocolReceiver::Step> m_storingStep;
    QTimer* m_idleTimer = nullptr;
    // The wait for a reply to leave, and for the close to complete.
    QTimer* m_writeTimer = nullptr;
    bool m_writeWaitOver = false;
    bool m_working = false;
    bool m_ending = false;
    bool m_finished = false;
    int m_completedCommands = 0;
    QElapsedTimer m_accepted;
    QElapsedTimer m_lastActivity;
    // Since data last came: what the idle time-out counts from.
    QElapsedTimer m_lastReceived;
};
