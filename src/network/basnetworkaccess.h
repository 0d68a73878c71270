#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QtGlobal>
#include <functional>
#include <memory>

// All network traffic of the program: the listener for incoming notes, one socket element per
// connection (the socket array sckSend with its running index SocketIndex), the list of live
// connection handlers, the relays that hand every socket event to the handler owning the
// socket, and the waits that make connecting, sending and closing look synchronous to their
// callers. Everything runs on the user-interface thread; every wait is a local event loop that
// ends on a socket event or after the network time-out (15 seconds).

// Socket states as the handlers test them.
namespace SocketState {
inline constexpr int Closed = 0;
inline constexpr int Connected = 7;
} // namespace SocketState

// The state number of a socket element: 0 closed, 7 connected, other numbers in between; no
// socket counts as closed.
int SocketStateOf(const QTcpSocket* socket);

// The members through which socket events reach the connection that owns the socket. A handler
// owns its socket element: destroying the handler destroys the element.
class ConnectionHandler {
public:
    virtual ~ConnectionHandler();
    ConnectionHandler(const ConnectionHandler&) = delete;
    ConnectionHandler& operator=(const ConnectionHandler&) = delete;

    // The handler's socket element, or none (after "QUIT" on an incoming connection).
    QTcpSocket* Socket() const { return m_socket.data(); }
    void SetSocket(QTcpSocket* socket) { m_socket = socket; }

    virtual void ConnectionEstablished() = 0;
    virtual void Socket_DataArrival(qint64 bytesTotal) = 0;
    virtual void Socket_SendComplete() = 0;
    virtual void Socket_SendProgress(qint64 bytesSent, qint64 bytesRemaining);
    virtual void Socket_Connect();
    virtual void Socket_Close();
    virtual void Socket_Error(qint16 Number, const QString& Description, qint32 Scode,
                              const QString& Source, const QString& HelpFile, qint32 HelpContext,
                              bool& CancelDisplay);
    // Called just before the program closes the connection; only outgoing connections say
    // goodbye.
    virtual void PrepareConnectionShutdown() {}
    // Whether another computer opened this connection. Socket errors on such connections are
    // never shown to the user: a remote peer must not be able to fill the screen with boxes.
    virtual bool OpenedByPeer() const = 0;

protected:
    ConnectionHandler() = default;
    // Destroys the socket element and clears Socket.
    void DestroySocket();

private:
    QPointer<QTcpSocket> m_socket;
};

using HandlerPtr = std::shared_ptr<ConnectionHandler>;

// frmStart's socket bookkeeping: the highest element index handed out in this run, and the
// live elements by index (the listener is not among them; it is a server of its own).
qint32& SocketIndex();
const QMap<int, QPointer<QTcpSocket>>& sckSend();
// Raises SocketIndex by one and creates the element with that index, its events relayed.
QTcpSocket* CreateSocketElement();
// Destroys an element (its events are no longer relayed); null is ignored.
void DestroySocketElement(QTcpSocket* socket);
// Closes an element as the program's own act: no Close event is relayed for it.
void CloseSocketByProgram(QTcpSocket* socket);
// The index of an element, -1 for a socket that is not one.
int SocketElementIndex(const QTcpSocket* socket);

// The live handlers, in the order they were registered. Every walk reads it afresh, since it
// may change during any wait.
QList<HandlerPtr>& ConnectionHandlers();

// Connects an outgoing handler's socket to host and waits for the connection (up to the
// time-out, or until CancelPendingWait). Afterwards the caller reads the state of the handler's
// socket (7 = connected); when connected, the handler's ConnectionEstablished has run.
void OpenConnection(const HandlerPtr& handler, const QString& host);
// Makes a running OpenConnection give up at its next check.
void CancelPendingWait();
bool CancelPendingWaitFlag();
// Says goodbye (PrepareConnectionShutdown), closes the socket, waits for it to close and takes
// the handler, and every handler without a socket, out of ConnectionHandlers. None is ignored.
void CloseConnection(const HandlerPtr& handler);
// Takes the requested connection over on the element; true when it is connected.
bool AcceptConnectionRequest(QTcpSocket* element, qintptr requestID);
// The first registered handler whose socket is that very element, or none.
HandlerPtr FindHandler(const QTcpSocket* element);
// Creates a clsIncoming for the element, accepts, registers it and greets.
void HandleConnectionRequest(QTcpSocket* element, qintptr requestID);

// The relays of the socket events of one element (the element's signals call them; tests may
// call them to raise an event).
void RelayDataArrival(QTcpSocket* element);
void RelaySendProgress(QTcpSocket* element, qint64 bytesSent);
void RelayConnect(QTcpSocket* element);
void RelayClose(QTcpSocket* element);
void RelayError(QTcpSocket* element, QAbstractSocket::SocketError error);

// The listener: all interfaces, port TAVLIN_PORT or 5998. A failure to listen is told to the
// user once per run; the program keeps running without receiving. StartListener(port) listens
// on the given port (0: any free one; tests).
bool StartListener();
bool StartListener(quint16 port);
void StopListener();
bool IsListening();
// The port the listener is bound to (0 when it is not listening).
quint16 ListenerPort();

// The port notes go to and the listener's default: TAVLIN_PORT when set (tests), else 5998.
quint16 ConfiguredPort();
// The port OpenConnection connects to; 0 brings back ConfiguredPort (tests).
void SetRemotePort(quint16 port);
quint16 RemotePort();

// Limits, each injectable for tests.
inline constexpr int DefaultWaitTimeoutMs = 15000;
inline constexpr int DefaultIdleTimeoutMs = 10 * 60 * 1000;
inline constexpr int MaxIncomingConnections = 64;
int NetworkWaitTimeoutMs();
void SetNetworkWaitTimeoutMs(int ms);
// An incoming connection that stays silent this long is closed.
int IncomingIdleTimeoutMs();
void SetIncomingIdleTimeoutMs(int ms);
// Incoming connections with a socket; further connection requests are closed at once.
int CountIncomingConnections();

// Runs a local event loop until done() holds or the network time-out has passed, whichever
// comes first; done() is tested first, and again after every socket event. Returns done().
bool NetworkWait(const std::function<bool()>& done);
// Makes every running NetworkWait test its condition again (after a flag changed).
void WakeNetworkWaits();

// Closes every connection and the listener and starts anew: no handlers, no elements,
// SocketIndex 0, the flag clear, the limits and the port at their defaults (tests).
void ResetNetworkState();
