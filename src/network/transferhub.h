#pragma once

#include "notes/notedata.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class IncomingTransfer;
class OutgoingTransfer;
class QTcpServer;

// All network traffic of the program: the listener for incoming notes, the transfer of every
// connection a peer opened (an IncomingTransfer, child of the hub, deleted once its connection has
// closed), and the settings outgoing transfers start with. Everything runs on the user-interface
// thread on socket signals; nothing waits. The hub shows nothing: a failure to listen is
// reported by listenFailed(), for the user interface to tell.
//
// The program makes one hub at start-up and destroys it at the end. Tests make a fresh hub per
// test and listen on port 0:
//
//     TransferHub hub([&](const NoteData& note) { received.append(note); return true; });
//     hub.startListening(0);
//     hub.setRemotePort(hub.listeningPort());
class TransferHub final : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultWaitTimeoutMs = 15000;
    static constexpr int DefaultIdleTimeoutMs = 10 * 60 * 1000;
    // Incoming connections at most; further connection requests are closed at once, so that
    // silent peers cannot use up the process's file handles.
    static constexpr int MaxIncomingConnections = 64;
    // With every incoming slot taken, a new connection still gets one: the connection that has
    // completed no command this long after it was taken makes room, or else the one silent
    // longest. So no peer can lock the others out, and honest senders, which answer at once,
    // are never the ones to go.
    static constexpr int DefaultStartGraceMs = 10000;

    // The delivery takes every note a peer finished sending and puts it on the desktop and
    // into the store; the reply to the sender waits until it says whether the note was stored
    // ("OK" only then). It may say so later, once the commit it shares with other notes has
    // returned (NoteCollection::receive), by calling `stored` from the event loop; the
    // connection meanwhile carries nothing else out.
    using StoredReply = std::function<void(bool stored)>;
    using NoteDelivery = std::function<void(const NoteData& note, StoredReply stored)>;
    explicit TransferHub(NoteDelivery deliverNote, QObject* parent = nullptr);
    // A delivery that has stored the note (or failed to) when it returns.
    explicit TransferHub(std::function<bool(const NoteData&)> deliverNote,
                         QObject* parent = nullptr);
    // Stops listening and closes every connection, the outgoing ones it made included.
    ~TransferHub() override;

    // --- Listening for notes from other computers.
    // Listens on all interfaces on port(). A failure is reported once per hub (listenFailed);
    // the program goes on without receiving.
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
    // TAVLIN_SEND_PORT when it is set to a port number other than 0, else configuredPort().
    static quint16 configuredSendPort();
    // The port startListening() listens on; configuredPort() at first.
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    // The port outgoing transfers connect to; configuredSendPort() at first.
    quint16 remotePort() const { return m_remotePort; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    // How long every wait of a transfer lasts at most (a connect, a reply, a reply leaving).
    int waitTimeoutMs() const { return m_waitTimeoutMs; }
    void setWaitTimeoutMs(int ms) { m_waitTimeoutMs = ms; }
    // An incoming connection that stays silent this long is closed.
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    int startGraceMs() const { return m_startGraceMs; }
    void setStartGraceMs(int ms) { m_startGraceMs = ms; }

    // --- Connections.
    // A new outgoing transfer, a child of the hub, set to remotePort() and waitTimeoutMs(). The
    // caller starts it and deleteLater()s it once finished; the end of the hub ends it too.
    OutgoingTransfer* createOutgoingTransfer();
    // The transfers of the incoming connections, in the order they were accepted, until their
    // connections have closed.
    QList<IncomingTransfer*> incomingTransfers() const { return m_incoming; }
    // Incoming connections still open (not closing after "QUIT" or a close by the program).
    int incomingConnectionCount() const;
    // Hands a finished received note to the delivery given to the constructor; `stored` hears
    // whether it was stored, at once or later.
    void deliverNote(const NoteData& note, StoredReply stored);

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

Q_SIGNALS:
    // Listening failed; the message (German) is for the user, once per hub.
    void listenFailed(const QString& message);

private:
    void takePendingConnections();
    void reportListenFailure(quint16 port, const QTcpServer& server);
    // The incoming connection that makes room for a new one (see startGraceMs).
    IncomingTransfer* connectionToDrop() const;

    NoteDelivery m_deliverNote;
    NoteAdmission m_admission;
    QPointer<QTcpServer> m_listener;
    QList<IncomingTransfer*> m_incoming;
    bool m_listenFailureReported = false;
    quint16 m_port;
    quint16 m_remotePort;
    int m_waitTimeoutMs = DefaultWaitTimeoutMs;
    int m_idleTimeoutMs = DefaultIdleTimeoutMs;
    int m_startGraceMs = DefaultStartGraceMs;
};
