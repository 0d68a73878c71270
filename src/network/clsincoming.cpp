#include "network/clsincoming.h"

#include "notes/basnotes.h"

#include <QTimer>

namespace {

// How much of a connection's data is taken in ahead of the line being carried out. A peer
// that sends on without reading its replies waits for the time-out at every reply; what it
// sends meanwhile stays with the system (and slows the peer down) instead of piling up here.
constexpr qsizetype ReadAhead = NoteProtocol::MaxLineLength + 2;

} // namespace

clsIncoming::clsIncoming() : m_idleTimer(new QTimer)
{
    m_idleTimer->setSingleShot(true);
    QObject::connect(m_idleTimer, &QTimer::timeout, m_idleTimer, [this] { IdleTimeout(); });
}

clsIncoming::~clsIncoming()
{
    // The timer may be the one whose signal is running right now.
    QObject::disconnect(m_idleTimer, nullptr, nullptr, nullptr);
    m_idleTimer->stop();
    m_idleTimer->deleteLater();
}

void clsIncoming::ConnectionEstablished()
{
    if (QTcpSocket* socket = Socket()) {
        socket->setReadBufferSize(ReadAhead);
    }
    RestartIdleTimer();
    SendLine(m_receiver.greeting());
    // Lines that came with or right after the greeting.
    WorkOff();
}

void clsIncoming::Socket_DataArrival(qint64)
{
    RestartIdleTimer();
    WorkOff();
}

void clsIncoming::Socket_SendComplete()
{
    m_sendWait = false;
}

void clsIncoming::Socket_Close()
{
    m_receiver.connectionLost();
}

void clsIncoming::Socket_Error(qint16, const QString&, qint32, const QString&, const QString&,
                               qint32, bool&)
{
    m_receiver.connectionLost();
}

void clsIncoming::SendLine(const QByteArray& wireLine)
{
    QTcpSocket* socket = Socket();
    if (!socket || SocketStateOf(socket) != SocketState::Connected) {
        return;
    }
    m_sendWait = true;
    socket->write(wireLine);
    socket->flush(); // hands the line to the system now; the send completes at once
    // A connection that went away meanwhile completes no send.
    NetworkWait(
        [this] { return !m_sendWait || SocketStateOf(Socket()) != SocketState::Connected; });
}

void clsIncoming::WorkOff()
{
    for (;;) {
        // Data that arrived while a reply was leaving raises no second arrival event. More is
        // taken only once the buffer is short of a whole line: a longer one is refused, and the
        // lines before it are carried out first.
        if (QTcpSocket* socket = Socket();
            socket && socket->bytesAvailable() > 0 && m_receiver.bufferedBytes() < ReadAhead) {
            m_receiver.receive(socket->readAll());
        }
        std::optional<NoteProtocolReceiver::Step> step = m_receiver.nextStep();
        if (!step) {
            return;
        }
        if (step->finishedNote) {
            AddReceivedNote(*step->finishedNote); // on the desktop and stored before the "OK"
        }
        if (step->hasReply()) {
            SendLine(step->wireReply());
        }
        if (step->close) {
            EndConnection();
            return;
        }
    }
}

void clsIncoming::EndConnection()
{
    m_idleTimer->stop();
    CloseSocketByProgram(Socket());
    DestroySocket();
}

void clsIncoming::RestartIdleTimer()
{
    if (Socket()) {
        m_idleTimer->start(IncomingIdleTimeoutMs());
    }
}

void clsIncoming::IdleTimeout()
{
    // Only a registered connection can be timed out; the list keeps it alive meanwhile.
    if (const HandlerPtr self = FindHandler(Socket())) {
        m_receiver.connectionLost();
        CloseConnection(self);
    }
}
