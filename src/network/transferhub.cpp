/*
 * Opens, accepts and closes the network connections and passes each socket's signals to the
 * registered transfer that owns it. Methods read as a plain sequence but wait in nested event
 * loops: waitUntil() runs one until its condition holds or its time is up, and wakeWaits() has the
 * conditions tested again after a socket event. During a wait the hub itself may end, so code that
 * goes on afterwards keeps a shared pointer to the transfer and checks a QPointer to the hub.
 * Registration in m_transfers decides whether a transfer hears signals; m_sockets separately
 * tracks sockets, so the destructor reaches those whose transfers live on elsewhere.
 */
#include "network/transferhub.h"

#include "network/incomingtransfer.h"
#include "network/outgoingtransfer.h"
#include "network/protocol.h"
#include "platform/messagebox.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <unistd.h>
#endif

namespace {

// Set on a socket while the program itself closes it: onDisconnected is for a close by the
// peer only.
constexpr const char* ClosingByProgram = "tavlinClosingByProgram";
// The socket's key in m_sockets, kept on the socket so that its entry can be found from the socket
// alone.
constexpr const char* SocketIndex = "tavlinSocketIndex";

// Hands every connection request to the hub, which accepts it on a socket of its own.
class Listener final : public QTcpServer {
public:
    Listener(std::function<void(qintptr)> take, QObject* parent)
        : QTcpServer(parent), m_take(std::move(take))
    {
    }

protected:
    // Replaces the base class's handling, which would make a socket and queue it as pending. The
    // bare descriptor has no owner yet: whoever takes it must give it to a socket or close it.
    void incomingConnection(qintptr socketDescriptor) override { m_take(socketDescriptor); }

private:
    std::function<void(qintptr)> m_take;
};

void closeDescriptor(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::closesocket(static_cast<SOCKET>(descriptor));
#else
    ::close(static_cast<int>(descriptor));
#endif
}

// A null socket counts as closed, so a wait for a close also ends when the socket object has gone.
bool isClosed(const QTcpSocket* socket)
{
    return !socket || socket->state() == QAbstractSocket::UnconnectedState;
}

// Not the opposite of isClosed(): a socket that is connecting or closing is neither.
bool isConnected(const QTcpSocket* socket)
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

} // namespace

// One running waitUntil(). It lives on that call's stack and m_waits holds only its address, so
// the entry must leave the list before the call returns. Once ended is set, wakeWaits() passes it
// over.
struct TransferHub::ActiveWait {
    QEventLoop* loop;
    const std::function<bool()>* done;
    bool ended = false;
};

TransferHub::TransferHub(std::function<bool(const NoteData&)> deliverNote, QObject* parent)
    : QObject(parent), m_deliverNote(std::move(deliverNote)), m_port(configuredPort()),
      m_remotePort(configuredPort())
{
}

TransferHub::~TransferHub()
{
    // The program ends the hub outside its waits; should one still run, it ends now.
    for (ActiveWait* wait : std::as_const(m_waits)) {
        wait->ended = true;
        wait->loop->quit();
    }
    // Transfers released below call destroySocket(), which wakes waits; with the list empty, no
    // waiting condition is run against a hub that is being taken down.
    m_waits.clear();
    if (m_listener) {
        m_listener->close();
    }
    {
        // Released here; transfers held nowhere else take their sockets with them.
        const QList<TransferPtr> transfers = std::exchange(m_transfers, {});
    }
    // The sockets of transfers still held elsewhere: no more signals; they go with the hub,
    // their parent.
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
        if (socket) {
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
            socket->setProperty(ClosingByProgram, true);
            socket->abort();
        }
    }
    m_sockets.clear();
}

// --- Listening

bool TransferHub::startListening()
{
    return startListening(m_port);
}

bool TransferHub::startListening(quint16 port)
{
    stopListening();
    auto* server =
        new Listener([this](qintptr descriptor) { takeConnectionRequest(descriptor); }, this);
    bool listening = server->listen(QHostAddress::Any, port);
    // An occupied port is not tried again, so serverError() still names that reason when the
    // message is built.
    if (!listening && server->serverError() != QAbstractSocket::AddressInUseError) {
        listening = server->listen(QHostAddress::AnyIPv4, port); // a system without IPv6
    }
    if (!listening) {
        tellListenFailure(port, *server);
        // It did not get to listen, so no accept can be running in it and it can go at once,
        // unlike the listener in stopListening().
        delete server;
        return false;
    }
    m_listener = server;
    return true;
}

void TransferHub::stopListening()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater(); // it may be accepting further down the stack
        m_listener = nullptr;
    }
}

bool TransferHub::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 TransferHub::listeningPort() const
{
    // The port really in use: after a request for port 0 the system has picked one, and this
    // returns it.
    return isListening() ? m_listener->serverPort() : 0;
}

void TransferHub::tellListenFailure(quint16 port, const QTcpServer& server)
{
    if (m_listenFailureShown) {
        return;
    }
    // Set before the box opens, so a further failure in the meantime brings up no second one.
    // Later failures of this hub stay silent too.
    m_listenFailureShown = true;
    QString reason;
    if (server.serverError() == QAbstractSocket::AddressInUseError) {
        reason = QStringLiteral("Der Port %1 wird bereits von einem anderen Programm verwendet.")
                     .arg(port);
    } else {
        reason = QStringLiteral("Der Port %1 kann nicht geöffnet werden (%2).")
                     .arg(port)
                     .arg(server.errorString());
    }
    Platform::messageBox(QStringLiteral("Notizen empfangen"),
                         QStringLiteral("Tavlin kann keine Notizen aus dem Netzwerk empfangen: ") +
                             reason +
                             QStringLiteral("\r\nAlle anderen Funktionen von Tavlin stehen "
                                            "weiterhin zur Verfügung."),
                         Platform::MsgIcon::Warning);
}

// --- Settings

quint16 TransferHub::configuredPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("TAVLIN_PORT").toUInt(&ok);
    // 6000 is taken as it is; an unset variable, "abc", "-1" and "70000" all lead to the default
    // port. 0 passes as a valid number.
    return ok && port <= 65535 ? static_cast<quint16>(port) : NoteProtocol::Port;
}

// --- Connections

void TransferHub::openConnection(const std::shared_ptr<OutgoingTransfer>& transfer,
                                 const QString& host)
{
    // A cancel holds until the next attempt; without this reset an earlier one would end the new
    // connect at once.
    m_cancelPendingWait = false;
    if (!transfer) {
        return;
    }
    const TransferPtr keep = transfer; // alive to the end, whatever the waits do to the list
    const QPointer<TransferHub> self(this);
    QPointer<QTcpSocket> socket = transfer->socket();
    if (!socket) {
        return;
    }
    if (!isClosed(socket)) {
        closeSocket(socket);
        waitUntil([&] { return !self || m_cancelPendingWait || isClosed(socket); });
        // The wait may also have ended by time-out, so each condition is tested again before the
        // socket is reused; a connect needs an unconnected one.
        if (!self || !socket || m_cancelPendingWait || !isClosed(socket)) {
            return; // not registered, no connect made
        }
    }
    // Registered before the connect starts, because the relays drop signals of unregistered
    // transfers and a failed connect could then not end the wait below.
    m_transfers.append(keep);
    // Clears the mark of an earlier close; left set, it would make relayDisconnected() swallow the
    // peer's close.
    socket->setProperty(ClosingByProgram, false);
    socket->connectToHost(host, m_remotePort);
    // A failed connect (refused, unreachable) closes and unregisters the transfer through the
    // error relay; nothing can come of the wait after that.
    waitUntil(
        [&] { return !self || m_cancelPendingWait || isConnected(socket) || !isRegistered(keep); });
    if (!self) {
        return;
    }
    // Cancel, time-out and failure all arrive here; the close also stops a connect still under
    // way.
    if (!isConnected(socket)) {
        closeConnection(keep);
        return;
    }
    keep->onConnectionEstablished();
}

void TransferHub::cancelPendingWait()
{
    // Only the conditions in openConnection() read this flag, so other waits go on undisturbed.
    m_cancelPendingWait = true;
    wakeWaits();
}

void TransferHub::closeConnection(const TransferPtr& transfer)
{
    if (!transfer) {
        return;
    }
    // The argument may refer to a pointer that is cleared during the waits below; this copy keeps
    // the transfer alive to the end.
    const TransferPtr keep = transfer;
    const QPointer<TransferHub> self(this);
    // Called while the socket is still open, since a goodbye needs the connection. The handler may
    // wait, or even destroy the socket, so the socket is fetched only afterwards.
    keep->onAboutToClose();
    if (!self) {
        return;
    }
    if (QPointer<QTcpSocket> socket = keep->socket()) {
        closeSocket(socket);
        // The result is not used: after a time-out the transfer is unregistered all the same.
        waitUntil([&] { return !self || isClosed(socket); });
        if (!self) {
            return;
        }
    }
    // Runs backwards so that a removal does not shift entries still to be seen. It also sweeps out
    // other transfers whose sockets are gone. A removal can run a transfer's destructor, hence the
    // renewed check of the size.
    for (qsizetype i = m_transfers.size() - 1; i >= 0; --i) {
        if (i < m_transfers.size() && (m_transfers.at(i) == keep || !m_transfers.at(i)->socket())) {
            m_transfers.removeAt(i);
        }
    }
    wakeWaits();
}

TransferPtr TransferHub::findTransfer(const QTcpSocket* socket) const
{
    // Transfers whose socket was destroyed hold null as well; without this test a null argument
    // would match one of them.
    if (!socket) {
        return nullptr;
    }
    for (const TransferPtr& transfer : m_transfers) {
        if (transfer->socket() == socket) {
            return transfer;
        }
    }
    return nullptr;
}

// Picks the incoming connection to give up when the limit is reached. The first in the list that
// has completed no command within the grace time goes at once; otherwise the one silent longest.
// On a tie the earlier entry stays chosen: silences of 5, 9 and 9 give the second. Null if no
// incoming transfer has a socket.
TransferPtr TransferHub::connectionToDrop() const
{
    std::shared_ptr<IncomingTransfer> silentLongest;
    for (const TransferPtr& t : m_transfers) {
        auto incoming = std::dynamic_pointer_cast<IncomingTransfer>(t);
        if (!incoming || !incoming->socket()) {
            continue;
        }
        if (incoming->completedCommands() == 0 && incoming->age() >= m_startGraceMs) {
            return incoming; // it never said anything
        }
        if (!silentLongest || incoming->silence() > silentLongest->silence()) {
            silentLongest = incoming;
        }
    }
    return silentLongest;
}

int TransferHub::incomingConnectionCount() const
{
    int n = 0;
    for (const TransferPtr& transfer : m_transfers) {
        if (transfer->isOpenedByPeer() && transfer->socket()) {
            ++n;
        }
    }
    return n;
}

bool TransferHub::deliverNote(const NoteData& note)
{
    return m_deliverNote ? m_deliverNote(note) : false;
}

bool TransferHub::isRegistered(const TransferPtr& transfer) const
{
    return m_transfers.contains(transfer);
}

void TransferHub::takeConnectionRequest(qintptr descriptor)
{
    // Receivers that ended with "QUIT" wait in the list for a sweep; do it here too, so that
    // many short transfers leave nothing behind.
    m_transfers.removeIf([](const TransferPtr& t) { return t->isOpenedByPeer() && !t->socket(); });
    if (incomingConnectionCount() >= MaxIncomingConnections) {
        const TransferPtr drop = connectionToDrop();
        const QPointer<TransferHub> guard(this);
        if (drop) {
            closeConnection(drop); // may wait for the close; the hub may end meanwhile
        }
        // Counted again, because nothing may have been dropped, or others may have connected
        // during the wait. No socket owns the descriptor yet, so a refusal must close it by hand.
        if (!guard || incomingConnectionCount() >= MaxIncomingConnections) {
            closeDescriptor(descriptor);
            return;
        }
    }
    const auto incoming = std::make_shared<IncomingTransfer>(this, createSocket());
    const QPointer<TransferHub> self(this);
    // Not registered until the accept has succeeded, so signals during the setup reach no handler.
    if (!acceptConnection(incoming->socket(), descriptor)) {
        if (self) {
            closeConnection(incoming);
        }
        return; // the last reference goes, and with it the socket
    }
    if (!self) {
        return;
    }
    m_transfers.append(incoming);
    // The handler is protected in Transfer, which makes the hub its friend; friendship does not
    // extend to derived classes, so the call goes through the base.
    static_cast<Transfer&>(*incoming).onConnectionEstablished();
}

// Takes charge of the descriptor whatever happens: either the socket adopts it or it is closed
// here, so the caller must not close it again.
bool TransferHub::acceptConnection(QTcpSocket* socket, qintptr descriptor)
{
    const QPointer<TransferHub> self(this);
    QPointer<QTcpSocket> guarded = socket;
    if (!guarded) {
        closeDescriptor(descriptor);
        return false;
    }
    if (!isClosed(guarded)) {
        closeSocket(guarded);
        waitUntil([&] { return !self || isClosed(guarded); });
    }
    if (!self || !guarded || !isClosed(guarded) || !guarded->setSocketDescriptor(descriptor)) {
        closeDescriptor(descriptor); // the socket did not take it over
        return false;
    }
    guarded->setProperty(ClosingByProgram, false);
    // Adopting a descriptor normally puts the socket in the connected state at once, and the wait
    // then returns without running a loop.
    waitUntil([&] { return !self || isConnected(guarded); });
    return self && isConnected(guarded);
}

// --- Socket bookkeeping

QTcpSocket* TransferHub::socketAt(int index) const
{
    return m_sockets.value(index).data();
}

// Returns -1 for null and for a socket that createSocket() did not make; no entry has that key, so
// looking it up or removing it does nothing.
int TransferHub::socketIndexOf(const QTcpSocket* socket)
{
    if (!socket) {
        return -1;
    }
    const QVariant index = socket->property(SocketIndex);
    return index.isValid() ? index.toInt() : -1;
}

QTcpSocket* TransferHub::createSocket()
{
    const int index = ++m_socketIndex;
    auto* socket = new QTcpSocket(this);
    socket->setProperty(SocketIndex, index);
    m_sockets.insert(index, socket);
    // The socket is also the context of its connections, so they end with it, and destroySocket()
    // can cut them all with one disconnect.
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { relayReadyRead(socket); });
    connect(socket, &QTcpSocket::bytesWritten, socket,
            [this, socket](qint64 bytes) { relayBytesWritten(socket, bytes); });
    connect(socket, &QTcpSocket::connected, socket, [this, socket] { relayConnected(socket); });
    connect(socket, &QTcpSocket::disconnected, socket,
            [this, socket] { relayDisconnected(socket); });
    connect(socket, &QTcpSocket::errorOccurred, socket,
            [this, socket](QAbstractSocket::SocketError e) { relayErrorOccurred(socket, e); });
    // The waits for a connect or a close test the socket's state, so each change of state must
    // have them look again.
    connect(socket, &QTcpSocket::stateChanged, socket, [this] { wakeWaits(); });
    return socket;
}

void TransferHub::destroySocket(QTcpSocket* socket)
{
    if (!socket) {
        return;
    }
    m_sockets.remove(socketIndexOf(socket));
    // No more signals from it; the object goes once control is back in the event loop, since
    // one of its own signals may be running further down the stack.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->setProperty(ClosingByProgram, true);
    socket->abort();
    socket->deleteLater();
    // The signals are cut by now, so the abort woke nobody; waits for this socket to close need
    // this call.
    wakeWaits();
}

void TransferHub::closeSocket(QTcpSocket* socket)
{
    if (!socket) {
        return;
    }
    // Set before closing, because the disconnected signal may come from within the close and would
    // otherwise be taken for the peer's doing.
    socket->setProperty(ClosingByProgram, true);
    if (socket->state() == QAbstractSocket::HostLookupState ||
        socket->state() == QAbstractSocket::ConnectingState) {
        socket->abort(); // a close would wait for the connect to finish first
    } else {
        // Data still queued is sent first, so the socket may stay in its closing state for a
        // while; callers that need it closed wait for that.
        socket->close();
    }
}

// --- Relays: every socket signal reaches the live transfer that owns the socket; a signal of
// a socket whose transfer is not live is dropped.

void TransferHub::relayReadyRead(QTcpSocket* socket)
{
    const QPointer<TransferHub> self(this);
    if (const TransferPtr transfer = findTransfer(socket)) {
        transfer->onReadyRead();
    }
    // The handler may have waited and the hub may have ended meanwhile, so its members are touched
    // only after this check.
    if (self) {
        wakeWaits();
    }
}

void TransferHub::relayBytesWritten(QTcpSocket* socket, qint64 bytes)
{
    if (const TransferPtr transfer = findTransfer(socket)) {
        transfer->onBytesWritten(bytes);
    }
    wakeWaits();
}

void TransferHub::relayConnected(QTcpSocket* socket)
{
    if (const TransferPtr transfer = findTransfer(socket)) {
        transfer->onConnected();
    }
    wakeWaits();
}

void TransferHub::relayDisconnected(QTcpSocket* socket)
{
    // Whoever started the close also does the unregistering, so only the waits need to hear of it.
    if (socket->property(ClosingByProgram).toBool()) {
        wakeWaits();
        return;
    }
    const QPointer<TransferHub> self(this);
    if (const TransferPtr transfer = findTransfer(socket)) {
        transfer->onDisconnected();
        if (self) {
            closeConnection(transfer);
        }
    }
    if (self) {
        wakeWaits();
    }
}

void TransferHub::relayErrorOccurred(QTcpSocket* socket, QAbstractSocket::SocketError error)
{
    // The peer's close comes as the disconnected signal that follows.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        wakeWaits();
        return;
    }
    const TransferPtr transfer = findTransfer(socket);
    if (!transfer) {
        wakeWaits();
        return;
    }
    const QPointer<TransferHub> self(this);
    // Copied before the handler runs, since that may destroy the socket or change its error text.
    const QString description = socket->errorString();
    transfer->onErrorOccurred(error, description);
    if (self) {
        closeConnection(transfer);
    }
    // Comes after the close, so the failed transfer is no longer registered while the box is open.
    // It needs only the local pointer and text, and so works even if the hub has ended.
    if (!transfer->isOpenedByPeer()) {
        Platform::messageBox(QStringLiteral("Netzwerkfehler"), description,
                             Platform::MsgIcon::Critical);
    }
    if (self) {
        wakeWaits();
    }
}

// --- Waits

bool TransferHub::waitUntil(const std::function<bool()>& done)
{
    // Without this test a condition already met might see no further event to wake it, and would
    // wait for the full time-out.
    if (done()) {
        return true;
    }
    QEventLoop loop;
    ActiveWait wait{&loop, &done};
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_waitTimeoutMs);
    m_waits.append(&wait);
    const QPointer<TransferHub> self(this);
    loop.exec();
    // If the hub has ended, its list is gone with it and must not be touched.
    if (self) {
        m_waits.removeOne(&wait);
    }
    // Reports the condition as it is now, not what ended the loop: met just as the time ran out,
    // it still gives true. A wait further down the stack resumes only after the inner loops have
    // returned, and its condition may have changed by then.
    return done();
}

void TransferHub::wakeWaits()
{
    // Works on a copy because testing a condition may change the list. The check against m_waits
    // then skips a wait that has since returned, whose address no longer points to a living
    // object.
    const QList<ActiveWait*> waits = m_waits;
    for (ActiveWait* wait : waits) {
        if (!m_waits.contains(wait) || wait->ended) {
            continue;
        }
        if ((*wait->done)()) {
            // Marked at once, since the loop returns only later and further wake-ups until then
            // need not test this condition again.
            wait->ended = true;
            wait->loop->quit();
        }
    }
}
