/*
 * Gives a single-threaded program TCP connections that can be used as if they were synchronous.
 * Socket signals go to the Relay functions, which find the handler owning the element, call it and
 * wake the running waits to test their conditions again. One NetworkState holds the elements,
 * handlers, listener and limits. Handlers are found through the handler list alone, so one must be
 * registered before its events can reach it. Other events run during a wait and may remove
 * handlers or destroy sockets, so code that goes on after a wait holds a shared or guarded pointer
 * and tests the state anew.
 */
#include "network/basnetworkaccess.h"

#include "network/clsincoming.h"
#include "network/protocol.h"
#include "platform/messagebox.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <unistd.h>
#endif

namespace {

// Set on an element while the program itself closes it: the Close event is for a close by the
// peer only.
constexpr const char* ClosingByProgram = "tavlinClosingByProgram";
constexpr const char* ElementIndex = "tavlinSocketIndex";

class Listener final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    // Replaces Qt's default, which would create a socket and queue it as a pending connection.
    // Here the bare descriptor is passed on, and whoever receives it must close it or give it to a
    // socket.
    void incomingConnection(qintptr socketDescriptor) override;
};

struct NetworkState {
    qint32 socketIndex = 0;
    QMap<int, QPointer<QTcpSocket>> elements;
    QList<HandlerPtr> handlers;
    // Shared by all calls of OpenConnection and cleared at the start of each, so a cancel made
    // before the call has no effect on it.
    bool cancelPendingWait = false;
    QPointer<Listener> listener;
    bool listenFailureShown = false;
    quint16 remotePort = 0;
    int waitTimeoutMs = DefaultWaitTimeoutMs;
    int idleTimeoutMs = DefaultIdleTimeoutMs;
};

NetworkState& state()
{
    // Never destroyed: connections still open when the program ends go with the process, not
    // with the static objects after the application object is gone.
    static NetworkState* s = new NetworkState;
    return *s;
}

// Points to objects on the stack of a running NetworkWait, so an entry may be followed only while
// it is in activeWaits.
struct ActiveWait {
    QEventLoop* loop;
    const std::function<bool()>* done;
    bool ended = false;
};

QList<ActiveWait*>& activeWaits()
{
    static QList<ActiveWait*> waits;
    return waits;
}

void closeDescriptor(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::closesocket(static_cast<SOCKET>(descriptor));
#else
    ::close(static_cast<int>(descriptor));
#endif
}

bool isRegistered(const HandlerPtr& handler)
{
    return state().handlers.contains(handler);
}

void connectionRequest(qintptr requestID)
{
    // Receivers that ended with "QUIT" wait in the list for a sweep; do it here too, so that
    // many short transfers leave nothing behind.
    QList<HandlerPtr>& list = state().handlers;
    list.removeIf([](const HandlerPtr& h) { return h->OpenedByPeer() && !h->Socket(); });
    // Silent peers must not use up the process's file handles.
    if (CountIncomingConnections() >= MaxIncomingConnections) {
        // No socket object has taken the descriptor yet, so nothing else would close it.
        closeDescriptor(requestID);
        return;
    }
    QTcpSocket* element = CreateSocketElement();
    HandleConnectionRequest(element, requestID);
}

void Listener::incomingConnection(qintptr socketDescriptor)
{
    connectionRequest(socketDescriptor);
}

void tellListenFailure(quint16 port, const QTcpServer& server)
{
    NetworkState& s = state();
    if (s.listenFailureShown) {
        return;
    }
    s.listenFailureShown = true;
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

} // namespace

int SocketStateOf(const QTcpSocket* socket)
{
    if (!socket) {
        return SocketState::Closed;
    }
    switch (socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return SocketState::Closed;
    case QAbstractSocket::BoundState:
        return 1;
    case QAbstractSocket::ListeningState:
        return 2;
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return SocketState::Connected;
    case QAbstractSocket::ClosingState:
        return 8;
    }
    // Reached only for a value outside Qt's enumeration; callers see it as neither closed nor
    // connected.
    return 9;
}

ConnectionHandler::~ConnectionHandler()
{
    DestroySocket();
}

void ConnectionHandler::DestroySocket()
{
    // The element's signals are cut before it is aborted, so this sends no event back to the
    // handler, which may already be in its destructor.
    DestroySocketElement(m_socket.data());
    m_socket = nullptr;
}

void ConnectionHandler::Socket_SendProgress(qint64, qint64) {}
void ConnectionHandler::Socket_Connect() {}
void ConnectionHandler::Socket_Close() {}
void ConnectionHandler::Socket_Error(qint16, const QString&, qint32, const QString&, const QString&,
                                     qint32, bool&)
{
}

qint32& SocketIndex()
{
    return state().socketIndex;
}

const QMap<int, QPointer<QTcpSocket>>& sckSend()
{
    return state().elements;
}

QTcpSocket* CreateSocketElement()
{
    NetworkState& s = state();
    // Raised before use, so the first element gets 1. Destroying an element does not lower the
    // counter, so its number is not handed out again before a reset.
    const int index = ++s.socketIndex;
    auto* socket = new QTcpSocket;
    socket->setProperty(ElementIndex, index);
    s.elements.insert(index, socket);
    // The socket is also the context object of each connection, so no lambda can run with its
    // captured pointer after the socket is gone.
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [socket] { RelayDataArrival(socket); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                     [socket](qint64 bytes) { RelaySendProgress(socket, bytes); });
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket] { RelayConnect(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] { RelayClose(socket); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [socket](QAbstractSocket::SocketError e) { RelayError(socket, e); });
    // State changes without a relay of their own must wake the waits too, since most conditions
    // test the socket state.
    QObject::connect(socket, &QTcpSocket::stateChanged, socket, [] { WakeNetworkWaits(); });
    return socket;
}

void DestroySocketElement(QTcpSocket* socket)
{
    if (!socket) {
        return;
    }
    // For a socket without an index this removes key -1, which no element has, and so changes
    // nothing.
    state().elements.remove(SocketElementIndex(socket));
    // No more events from it; the object goes once control is back in the event loop, since
    // one of its own signals may be running further down the stack.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->setProperty(ClosingByProgram, true);
    socket->abort();
    socket->deleteLater();
    WakeNetworkWaits();
}

void CloseSocketByProgram(QTcpSocket* socket)
{
    if (!socket) {
        return;
    }
    socket->setProperty(ClosingByProgram, true);
    if (socket->state() == QAbstractSocket::HostLookupState ||
        socket->state() == QAbstractSocket::ConnectingState) {
        socket->abort(); // a close would wait for the connect to finish first
    } else {
        // Bytes still unsent go out first, so the socket may stay in the closing state for a
        // while; callers that need it closed wait for that.
        socket->close();
    }
}

int SocketElementIndex(const QTcpSocket* socket)
{
    if (!socket) {
        return -1;
    }
    const QVariant index = socket->property(ElementIndex);
    return index.isValid() ? index.toInt() : -1;
}

QList<HandlerPtr>& ConnectionHandlers()
{
    return state().handlers;
}

void OpenConnection(const HandlerPtr& handler, const QString& host)
{
    NetworkState& s = state();
    s.cancelPendingWait = false;
    if (!handler) {
        return;
    }
    // A reference of its own keeps the handler alive if a wait takes it out of the list.
    const HandlerPtr keep = handler;
    QPointer<QTcpSocket> socket = handler->Socket();
    if (!socket) {
        return;
    }
    if (SocketStateOf(socket) != SocketState::Closed) {
        CloseSocketByProgram(socket);
        NetworkWait(
            [&] { return s.cancelPendingWait || SocketStateOf(socket) == SocketState::Closed; });
        // The socket is tested by itself because a destroyed one counts as closed and would pass
        // the state test.
        if (!socket || s.cancelPendingWait || SocketStateOf(socket) != SocketState::Closed) {
            return; // not registered, no connect made
        }
    }
    // Registered before the connect, because RelayError looks the handler up in the list.
    // Otherwise a refused connect would reach nobody and the wait would run to its time-out.
    s.handlers.append(handler);
    // Clears the mark of an earlier close; left set, it would make RelayClose take the peer's
    // close for the program's own.
    socket->setProperty(ClosingByProgram, false);
    socket->connectToHost(host, RemotePort());
    // A failed connect (refused, unreachable) closes and unregisters the handler through the
    // Error relay; nothing can come of the wait after that.
    NetworkWait([&] {
        return s.cancelPendingWait || SocketStateOf(socket) == SocketState::Connected ||
               !isRegistered(handler);
    });
    if (SocketStateOf(socket) != SocketState::Connected) {
        // After a failed connect RelayError has already closed the handler, so
        // PrepareConnectionShutdown can run twice and on a socket that never connected.
        CloseConnection(handler);
        return;
    }
    handler->ConnectionEstablished();
}

void CancelPendingWait()
{
    // Set before the wake-up, which tests the conditions at once.
    state().cancelPendingWait = true;
    WakeNetworkWaits();
}

bool CancelPendingWaitFlag()
{
    return state().cancelPendingWait;
}

void CloseConnection(const HandlerPtr& handler)
{
    if (!handler) {
        return;
    }
    const HandlerPtr keep = handler; // alive to the end, whatever the waits do to the list
    // Comes before the close, while a goodbye can still be sent.
    handler->PrepareConnectionShutdown();
    if (QPointer<QTcpSocket> socket = handler->Socket()) {
        CloseSocketByProgram(socket);
        // The result is not used: even if the close outlasts the time-out, the handler is taken
        // off the list.
        NetworkWait([&] { return SocketStateOf(socket) == SocketState::Closed; });
    }
    QList<HandlerPtr>& list = state().handlers;
    // Runs backwards so that a removal shifts only entries already visited. With A, B (no socket)
    // and C in the list, closing C removes index 2, then 1, and keeps A. The size is tested again
    // each time because a removal can run a handler's destructor.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (i < list.size() && (list.at(i) == handler || !list.at(i)->Socket())) {
            list.removeAt(i);
        }
    }
    WakeNetworkWaits();
}

// Takes over requestID whatever the result: either the element holds it or it is closed here, so a
// caller must not close it again.
bool AcceptConnectionRequest(QTcpSocket* element, qintptr requestID)
{
    QPointer<QTcpSocket> socket = element;
    if (!socket) {
        closeDescriptor(requestID);
        return false;
    }
    if (SocketStateOf(socket) != SocketState::Closed) {
        CloseSocketByProgram(socket);
        NetworkWait([&] { return SocketStateOf(socket) == SocketState::Closed; });
    }
    if (!socket || SocketStateOf(socket) != SocketState::Closed ||
        !socket->setSocketDescriptor(requestID)) {
        closeDescriptor(requestID); // the element did not take it over
        return false;
    }
    socket->setProperty(ClosingByProgram, false);
    // A socket set up from a descriptor is normally connected at once, and the wait then returns
    // without starting a loop.
    NetworkWait([&] { return SocketStateOf(socket) == SocketState::Connected; });
    return SocketStateOf(socket) == SocketState::Connected;
}

HandlerPtr FindHandler(const QTcpSocket* element)
{
    // Without this test null would match the first handler that has no socket, such as a receiver
    // after "QUIT".
    if (!element) {
        return nullptr;
    }
    for (const HandlerPtr& handler : state().handlers) {
        if (handler->Socket() == element) {
            return handler;
        }
    }
    return nullptr;
}

void HandleConnectionRequest(QTcpSocket* element, qintptr requestID)
{
    auto incoming = std::make_shared<clsIncoming>();
    // The handler owns the element from here on, so a failed accept needs no separate clean-up of
    // it.
    incoming->SetSocket(element);
    HandlerPtr handler = incoming;
    if (!AcceptConnectionRequest(incoming->Socket(), requestID)) {
        CloseConnection(handler);
        return; // the last reference goes, and with it the element
    }
    // Must come before the greeting: clsIncoming waits there for its send to complete, and that
    // event finds the handler only through the list.
    state().handlers.append(handler);
    handler->ConnectionEstablished();
}

void RelayDataArrival(QTcpSocket* element)
{
    // The local HandlerPtr keeps the handler alive during the call, even if it is unregistered
    // meanwhile.
    if (const HandlerPtr handler = FindHandler(element)) {
        handler->Socket_DataArrival(element->bytesAvailable());
    }
    WakeNetworkWaits();
}

void RelaySendProgress(QTcpSocket* element, qint64 bytesSent)
{
    if (const HandlerPtr handler = FindHandler(element)) {
        // Read before the handler runs, as the handler may destroy the element. Ten bytes leaving
        // as 6 and 4 report (6, 4) and (4, 0), and only the second report is followed by
        // Socket_SendComplete.
        const qint64 remaining = element->bytesToWrite();
        handler->Socket_SendProgress(bytesSent, remaining);
        if (remaining == 0) {
            handler->Socket_SendComplete();
        }
    }
    WakeNetworkWaits();
}

void RelayConnect(QTcpSocket* element)
{
    if (const HandlerPtr handler = FindHandler(element)) {
        handler->Socket_Connect();
    }
    WakeNetworkWaits();
}

void RelayClose(QTcpSocket* element)
{
    if (element->property(ClosingByProgram).toBool()) {
        WakeNetworkWaits();
        return;
    }
    if (const HandlerPtr handler = FindHandler(element)) {
        // The handler hears of the close while it is still registered and has its socket; only
        // then is it taken off the list.
        handler->Socket_Close();
        CloseConnection(handler);
    }
    WakeNetworkWaits();
}

void RelayError(QTcpSocket* element, QAbstractSocket::SocketError error)
{
    // The peer's close comes as the Close event that follows.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        WakeNetworkWaits();
        return;
    }
    const HandlerPtr handler = FindHandler(element);
    if (!handler) {
        WakeNetworkWaits();
        return;
    }
    // Copied now, since the handler and the close below may change or destroy the element.
    const QString description = element->errorString();
    bool cancelDisplay = false;
    handler->Socket_Error(static_cast<qint16>(error), description, static_cast<qint32>(error),
                          QStringLiteral("Tavlin"), QString(), 0, cancelDisplay);
    CloseConnection(handler);
    // Shown after the close, so an open box does not hold up the clean-up. The local reference
    // still allows the question to the handler.
    if (!cancelDisplay && !handler->OpenedByPeer()) {
        Platform::messageBox(QStringLiteral("Netzwerkfehler"), description,
                             Platform::MsgIcon::Critical);
    }
    WakeNetworkWaits();
}

bool StartListener()
{
    return StartListener(ConfiguredPort());
}

bool StartListener(quint16 port)
{
    NetworkState& s = state();
    // The old listener has to go first, or it would still hold the port itself. If listening then
    // fails, none is left.
    StopListener();
    auto* server = new Listener;
    bool listening = server->listen(QHostAddress::Any, port);
    // With the port in use a second try is pointless, and skipping it keeps that error for the
    // message. Otherwise the message reports the error of the second attempt.
    if (!listening && server->serverError() != QAbstractSocket::AddressInUseError) {
        listening = server->listen(QHostAddress::AnyIPv4, port); // a system without IPv6
    }
    if (!listening) {
        tellListenFailure(port, *server);
        delete server;
        return false;
    }
    s.listener = server;
    return true;
}

void StopListener()
{
    NetworkState& s = state();
    if (s.listener) {
        s.listener->close();
        s.listener->deleteLater(); // it may be accepting further down the stack
        s.listener = nullptr;
    }
}

bool IsListening()
{
    return state().listener && state().listener->isListening();
}

quint16 ListenerPort()
{
    return IsListening() ? state().listener->serverPort() : 0;
}

quint16 ConfiguredPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("TAVLIN_PORT").toUInt(&ok);
    // An unset or non-numeric value and one such as "70000" give the default port, while "0" is
    // accepted as it stands.
    return ok && port <= 65535 ? static_cast<quint16>(port) : NoteProtocol::Port;
}

void SetRemotePort(quint16 port)
{
    state().remotePort = port;
}

quint16 RemotePort()
{
    return state().remotePort != 0 ? state().remotePort : ConfiguredPort();
}

int NetworkWaitTimeoutMs()
{
    return state().waitTimeoutMs;
}

void SetNetworkWaitTimeoutMs(int ms)
{
    // Applies to waits started from now on; a running one keeps the time its timer was started
    // with.
    state().waitTimeoutMs = ms;
}

int IncomingIdleTimeoutMs()
{
    return state().idleTimeoutMs;
}

void SetIncomingIdleTimeoutMs(int ms)
{
    state().idleTimeoutMs = ms;
}

int CountIncomingConnections()
{
    int n = 0;
    for (const HandlerPtr& handler : state().handlers) {
        // Receivers that have given up their socket but are still listed do not count towards the
        // limit.
        if (handler->OpenedByPeer() && handler->Socket()) {
            ++n;
        }
    }
    return n;
}

bool NetworkWait(const std::function<bool()>& done)
{
    // Tested before any loop starts, because an event that has already happened will not wake this
    // wait.
    if (done()) {
        return true;
    }
    QEventLoop loop;
    ActiveWait wait{&loop, &done};
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(NetworkWaitTimeoutMs());
    activeWaits().append(&wait);
    // Waits can nest, as an event handled in this loop may start another. An outer wait returns
    // only after the inner ones have, so it can last longer than its own time-out.
    loop.exec();
    // Has to happen before the return, since the entry points to local objects.
    activeWaits().removeOne(&wait);
    // Both the time-out and a wake-up end the loop, so the condition is asked once more to tell
    // success from failure.
    return done();
}

void WakeNetworkWaits()
{
    // Walks a copy, and checks each entry against the live list before following its pointer, in
    // case the list changes on the way.
    const QList<ActiveWait*> waits = activeWaits();
    for (ActiveWait* wait : waits) {
        if (!activeWaits().contains(wait) || wait->ended) {
            continue;
        }
        if ((*wait->done)()) {
            // Keeps later wake-ups from testing this wait again before its loop has returned.
            wait->ended = true;
            wait->loop->quit();
        }
    }
}

void ResetNetworkState()
{
    NetworkState& s = state();
    StopListener();
    {
        // Released here, and with them their elements.
        const QList<HandlerPtr> handlers = std::exchange(s.handlers, {});
    }
    // A copy, because DestroySocketElement removes entries from the map. Only elements without an
    // owning handler are left by now.
    const QList<QPointer<QTcpSocket>> elements = s.elements.values();
    for (const QPointer<QTcpSocket>& element : elements) {
        DestroySocketElement(element.data());
    }
    s.elements.clear();
    s.socketIndex = 0;
    s.cancelPendingWait = false;
    s.listenFailureShown = false;
    s.remotePort = 0;
    s.waitTimeoutMs = DefaultWaitTimeoutMs;
    s.idleTimeoutMs = DefaultIdleTimeoutMs;
}
