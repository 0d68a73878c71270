/*
 * Runs the network side of the program on Qt's signals: it accepts connections from peers, wraps
 * each admitted socket in an IncomingTransfer and hands finished notes to the delivery function
 * given at construction. newConnection drives takePendingConnections(), which keeps the number of
 * open connections within a limit, if need be by closing one that connectionToDrop() picks. The
 * list m_incoming is the shared state: a transfer enters it before it starts and leaves it on its
 * finished signal. Outgoing transfers are only created and configured here.
 */
#include "network/transferhub.h"

#include "network/incomingtransfer.h"
#include "network/outgoingtransfer.h"
#include "network/protocol.h"
#include "network/socketerror.h"

#include <QTcpServer>
#include <QTcpSocket>

TransferHub::TransferHub(NoteDelivery deliverNote, QObject* parent)
    : QObject(parent), m_deliverNote(std::move(deliverNote)), m_port(configuredPort()),
      m_remotePort(configuredSendPort())
{
}

// Adapts a delivery that answers by return value to the callback form: `stored` is called before
// the wrapper returns. An empty function counts as not stored.
TransferHub::TransferHub(std::function<bool(const NoteData&)> deliverNote, QObject* parent)
    : TransferHub(
          [deliver = std::move(deliverNote)](const NoteData& note, const StoredReply& stored) {
              stored(deliver && deliver(note));
          },
          parent)
{
}

TransferHub::~TransferHub()
{
    if (m_listener) {
        m_listener->close();
    }
    // The transfers are children: their sockets close with them.
    const QList<IncomingTransfer*> incoming = std::exchange(m_incoming, {});
    for (IncomingTransfer* transfer : incoming) {
        // Cuts the finished connection, so a transfer that ends during the teardown no longer runs
        // the lambda that edits m_incoming.
        transfer->disconnect(this);
    }
}

// --- Listening

bool TransferHub::startListening()
{
    return startListening(m_port);
}

bool TransferHub::startListening(quint16 port)
{
    // The old listener goes first, which frees its port for a restart on the same one. If the new
    // attempt fails, the hub is left not listening.
    stopListening();
    auto* server = new QTcpServer(this);
    bool listening = server->listen(QHostAddress::Any, port);
    if (!listening && server->serverError() != QAbstractSocket::AddressInUseError) {
        listening = server->listen(QHostAddress::AnyIPv4, port); // a system without IPv6
    }
    if (!listening) {
        // Must run before the delete, since it reads the error from the server object.
        reportListenFailure(port, *server);
        delete server;
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, &TransferHub::takePendingConnections);
    m_listener = server;
    return true;
}

void TransferHub::stopListening()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater(); // it may be emitting newConnection further down the stack
        // Cleared at once, not when the deletion happens, so isListening() and the loop in
        // takePendingConnections() see the stop immediately.
        m_listener = nullptr;
    }
}

bool TransferHub::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 TransferHub::listeningPort() const
{
    return isListening() ? m_listener->serverPort() : 0;
}

void TransferHub::reportListenFailure(quint16 port, const QTcpServer& server)
{
    if (m_listenFailureReported) {
        return;
    }
    m_listenFailureReported = true;
    QString reason;
    if (server.serverError() == QAbstractSocket::AddressInUseError) {
        reason = tr("Der Port %1 wird bereits von einem anderen Programm verwendet.").arg(port);
    } else {
        reason = tr("Der Port %1 kann nicht geöffnet werden (%2).")
                     .arg(QString::number(port), socketErrorText(server.serverError()));
    }
    Q_EMIT listenFailed(tr("Tavlin kann keine Notizen aus dem Netzwerk empfangen: %1\r\nAlle "
                           "anderen Funktionen von Tavlin stehen weiterhin zur Verfügung.")
                            .arg(reason));
}

// --- Settings

quint16 TransferHub::configuredPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("TAVLIN_PORT").toUInt(&ok);
    // 0 is accepted and lets the system choose a free port; unset, "abc" or "70000" give
    // NoteProtocol::Port.
    return ok && port <= 65535 ? static_cast<quint16>(port) : NoteProtocol::Port;
}

quint16 TransferHub::configuredSendPort()
{
    // A second instance on the same machine listens on a port of its own; the first reaches it
    // only when its sending side is told that port separately.
    bool ok = false;
    const uint port = qEnvironmentVariable("TAVLIN_SEND_PORT").toUInt(&ok);
    // 0 is refused here, as nobody can connect to it: with TAVLIN_SEND_PORT=0 and TAVLIN_PORT=6001
    // the result is 6001.
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : configuredPort();
}

// --- Connections

OutgoingTransfer* TransferHub::createOutgoingTransfer()
{
    auto* transfer = new OutgoingTransfer(this);
    transfer->setPort(m_remotePort);
    transfer->setWaitTimeoutMs(m_waitTimeoutMs);
    return transfer;
}

int TransferHub::incomingConnectionCount() const
{
    int n = 0;
    for (const IncomingTransfer* transfer : m_incoming) {
        // A closing transfer stays in the list until it has finished, so the list can be longer
        // than this count.
        if (transfer->isOpen()) {
            ++n;
        }
    }
    return n;
}

void TransferHub::deliverNote(const NoteData& note, StoredReply stored)
{
    if (m_deliverNote) {
        m_deliverNote(note, std::move(stored));
    } else {
        // Without a delivery the answer still has to come, because the reply to the sender waits
        // for it.
        stored(false);
    }
}

IncomingTransfer* TransferHub::connectionToDrop() const
{
    IncomingTransfer* silentLongest = nullptr;
    for (IncomingTransfer* incoming : m_incoming) {
        if (!incoming->isOpen()) {
            continue;
        }
        // With a grace of 10000, a connection aged 12000 without a command is chosen at once, even
        // over one silent for 40000; one aged 4000 competes on silence like the rest. On equal
        // silence the earlier accepted one stays chosen.
        if (incoming->completedCommands() == 0 && incoming->age() >= m_startGraceMs) {
            return incoming; // it never said anything
        }
        if (!silentLongest || incoming->silence() > silentLongest->silence()) {
            silentLongest = incoming;
        }
    }
    return silentLongest;
}

void TransferHub::takePendingConnections()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket) {
            break;
        }
        if (incomingConnectionCount() >= MaxIncomingConnections) {
            if (IncomingTransfer* drop = connectionToDrop()) {
                drop->close();
            }
        }
        // Counted again because the slot is free only if the dropped transfer no longer reports
        // itself open; otherwise the newcomer is refused and the limit holds.
        if (incomingConnectionCount() >= MaxIncomingConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* transfer = new IncomingTransfer(socket, this);
        m_incoming.append(transfer);
        connect(transfer, &IncomingTransfer::finished, this, [this, transfer] {
            m_incoming.removeOne(transfer);
            transfer->deleteLater(); // its own signal may be running further down the stack
        });
        // Started last, so that a transfer finishing within start() is already listed and
        // connected, and gets removed.
        transfer->start();
    }
}
