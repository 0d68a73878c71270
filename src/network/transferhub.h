#pragma once

#include "network/transfer.h"
#include "notes/notedata.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class OutgoingTransfer;

// All network traffic of the program: the listener for incoming notes, the socket of every
// connection with its running index, the live transfers, the relays that hand every socket
// signal to the transfer owning the socket, and the waits that make connecting, sending and
// closing look synchronous to their callers. Everything runs on the user-interface thread;
// every wait is a local event loop that ends on a socket signal or after the wait time-out
// (15 seconds).
//
// The program makes one hub at start-up and destroys it at the end, while the application
// object still exists and not from inside one of the hub's own waits. Tests make a fresh hub
// per test and listen on port 0:
//
//     TransferHub hub([&](const NoteData& note) { received.append(note); return true; });
//     hub.startListening(0);
//     hub.setRemotePort(hub.listeningPort());
class TransferHub final : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultWaitTimeoutMs = 15000;
    static constexpr int DefaultIdleTimeoutMs = 10 * 60 * 1000;
    // Incoming connections with a socket at most; further connection requests are closed at
    // once, so that silent peers cannot use up the process's file handles.
    static constexpr int MaxIncomingConnections = 64;

    // deliverNote takes every note a peer finished sending, before the reply "OK" goes back:
    // it puts the note on the desktop and into the store and returns whether it was stored.
    explicit TransferHub(std::function<bool(const NoteData&)> deliverNote,
                         QObject* parent = nullptr);
    // Stops listening and closes every connection; transfers still held elsewhere are left
    // without socket and without hub.
    ~TransferHub() override;

    // --- Listening for notes from other computers.
    // Listens on all interfaces on port(). A failure is told to the user once per hub; the
    // program goes on without receiving.
    bool startListening();
    // Listens on the given port instead (0: any free one).
    bool startListening(quint16 port);
    void stopListening();
    bool isListening() const;
    // The port the listener is bound to; 0 when it is not listening.
    quint16 listeningPort() const;

    // --- Settings, each changeable for tests.
    // TAVLIN_PORT when it is set to a port number (tests), else 5998.
    static quint16 configuredPort();
    // The port startListening() listens on; configuredPort() at first.
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    // The port openConnection connects to; configuredPort() at first.
    quint16 remotePort() const { return m_remotePort; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    // How long every wait lasts at most.
    int waitTimeoutMs() const { return m_waitTimeoutMs; }
    void setWaitTimeoutMs(int ms) { m_waitTimeoutMs = ms; }
    // An incoming connection that stays silent this long is closed.
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

    // --- Connections.
    // Connects the transfer's socket to host on remotePort() and waits for the connection (up
    // to the wait time-out, or until cancelPendingWait). Afterwards the caller asks
    // transfer->isConnected(); when connected, the transfer has read the receiver's greeting.
    void openConnection(const std::shared_ptr<OutgoingTransfer>& transfer, const QString& host);
    // Makes a running openConnection give up at its next check (the progress window's cancel).
    // The flag stays set until the next openConnection begins.
    void cancelPendingWait();
    bool isPendingWaitCancelled() const { return m_cancelPendingWait; }
    // Lets the transfer say goodbye, closes its socket, waits for it to close and takes the
    // transfer, and every transfer left without a socket, off the live list. None is ignored.
    void closeConnection(const TransferPtr& transfer);
    // The live transfers, in the order they were registered.
    QList<TransferPtr> transfers() const { return m_transfers; }
    // The first live transfer whose socket is that very socket, or none.
    TransferPtr findTransfer(const QTcpSocket* socket) const;
    // Incoming connections that still have a socket.
    int incomingConnectionCount() const;
    // With every incoming slot taken, a new connection still gets one: the connection that has
    // completed no command this long after it was taken makes room, or else the one silent
    // longest. So no peer can lock the others out, and honest senders, which answer at once,
    // are never the ones to go.
    static constexpr int DefaultStartGraceMs = 10000;
    int startGraceMs() const { return m_startGraceMs; }
    void setStartGraceMs(int ms) { m_startGraceMs = ms; }
    // Hands a finished received note to the function given to the constructor; whether it was
    // stored.
    bool deliverNote(const NoteData& note);

    // Who may put notes on this desktop: asked for every note a peer finishes, before it is
    // delivered. A refusal is the reply line the peer gets instead of "OK" (without CR LF); none
    // admits the note. Without a check every note is admitted.
    using NoteAdmission =
        std::function<std::optional<QString>(const QHostAddress& peer, const QString& line)>;
    void setNoteAdmission(NoteAdmission admission) { m_admission = std::move(admission); }
    std::optional<QString> refusalFor(const QHostAddress& peer, const QString& line) const
    {
        return m_admission ? m_admission(peer, line) : std::nullopt;
    }

    // --- Socket bookkeeping (the transfers make and end their sockets here).
    // The highest socket index handed out by this hub; an index is never used twice.
    qint32 socketIndex() const { return m_socketIndex; }
    // The live socket with that index, or none.
    QTcpSocket* socketAt(int index) const;
    // The index of a socket made by a hub, -1 for any other.
    static int socketIndexOf(const QTcpSocket* socket);
    // Raises socketIndex() by one and makes the socket with that index, its signals relayed.
    QTcpSocket* createSocket();
    // Ends a socket: its signals are no longer relayed, it goes once control is back in the
    // event loop. None is ignored.
    void destroySocket(QTcpSocket* socket);
    // Closes a socket as the program's own act: no onDisconnected is relayed for it.
    void closeSocket(QTcpSocket* socket);

    // --- Waits.
    // Runs a local event loop until done() holds or the wait time-out has passed, whichever
    // comes first; done() is tested first, and again after every socket signal and every
    // wakeWaits(). Returns done().
    bool waitUntil(const std::function<bool()>& done);
    // Makes every running waitUntil test its condition again (after a flag changed).
    void wakeWaits();

private:
    struct ActiveWait;

    void takeConnectionRequest(qintptr descriptor);
    bool acceptConnection(QTcpSocket* socket, qintptr descriptor);
    void tellListenFailure(quint16 port, const QTcpServer& server);
    bool isRegistered(const TransferPtr& transfer) const;

    void relayReadyRead(QTcpSocket* socket);
    void relayBytesWritten(QTcpSocket* socket, qint64 bytes);
    void relayConnected(QTcpSocket* socket);
    void relayDisconnected(QTcpSocket* socket);
    void relayErrorOccurred(QTcpSocket* socket, QAbstractSocket::SocketError error);

    std::function<bool(const NoteData&)> m_deliverNote;
    NoteAdmission m_admission;
    int m_startGraceMs = DefaultStartGraceMs;
    // The incoming connection that makes room for a new one (see startGraceMs).
    TransferPtr connectionToDrop() const;
    QPointer<QTcpServer> m_listener;
    bool m_listenFailureShown = false;
    qint32 m_socketIndex = 0;
    QMap<int, QPointer<QTcpSocket>> m_sockets;
    QList<TransferPtr> m_transfers;
    bool m_cancelPendingWait = false;
    QList<ActiveWait*> m_waits;
    quint16 m_port;
    quint16 m_remotePort;
    int m_waitTimeoutMs = DefaultWaitTimeoutMs;
    int m_idleTimeoutMs = DefaultIdleTimeoutMs;
};
