#include "network/incomingtransfer.h"

#include "network/transferhub.h"
#include "platform/cp1252.h"

#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// How much of a connection's data is taken in ahead of the line being carried out. A peer
// that sends on without reading its replies waits for the time-out at every reply; what it
// sends meanwhile stays with the system (and slows the peer down) instead of piling up here.
constexpr qsizetype ReadAhead = NoteProtocol::MaxLineLength + 2;

} // namespace

IncomingTransfer::IncomingTransfer(TransferHub* hub, QTcpSocket* socket)
    : Transfer(hub, socket), m_idleTimer(new QTimer)
{
    m_idleTimer->setSingleShot(true);
    QObject::connect(m_idleTimer, &QTimer::timeout, m_idleTimer, [this] { onIdleTimeout(); });
    m_accepted.start();
    m_lastActivity.start();
}

IncomingTransfer::~IncomingTransfer()
{
    // The timer may be the one whose signal is running right now.
    QObject::disconnect(m_idleTimer, nullptr, nullptr, nullptr);
    m_idleTimer->stop();
    m_idleTimer->deleteLater();
}

void IncomingTransfer::onConnectionEstablished()
{
    if (QTcpSocket* s = socket()) {
        s->setReadBufferSize(ReadAhead);
    }
    restartIdleTimer();
    writeLine(m_receiver.greeting());
    // Lines that came with or right after the greeting.
    workOff();
}

void IncomingTransfer::onReadyRead()
{
    restartIdleTimer();
    workOff();
}

void IncomingTransfer::onDisconnected()
{
    m_receiver.connectionLost();
}

void IncomingTransfer::onErrorOccurred(QAbstractSocket::SocketError, const QString&)
{
    m_receiver.connectionLost();
}

void IncomingTransfer::workOff()
{
    for (;;) {
        // Data that arrived while a reply was leaving raises no second readyRead. More is
        // taken only once the buffer is short of a whole line: a longer one is refused, and the
        // lines before it are carried out first.
        if (QTcpSocket* s = socket();
            s && s->bytesAvailable() > 0 && m_receiver.bufferedBytes() < ReadAhead) {
            m_receiver.receive(s->readAll());
        }
        std::optional<NoteProtocolReceiver::Step> step = m_receiver.nextStep();
        if (!step) {
            return;
        }
        if (!step->line.isEmpty()) {
            ++m_completedCommands;
            m_lastActivity.restart();
        }
        if (step->finishedNote) {
            const std::optional<QString> refusal =
                hub() && socket()
                    ? hub()->refusalFor(socket()->peerAddress(), Cp1252::decode(step->line))
                    : std::nullopt;
            if (refusal) {
                // Not from a computer this desktop takes notes from: the sender is told why.
                step->finishedNote.reset();
                step->reply = *refusal;
            } else {
                // On the desktop and stored before the "OK".
                const bool stored = hub() && hub()->deliverNote(*step->finishedNote);
                m_receiver.noteDelivered(*step, stored);
            }
        }
        if (step->failure) {
            discardReceived();
        }
        if (step->hasReply()) {
            writeLine(step->wireReply());
        }
        if (step->close) {
            endConnection();
            return;
        }
    }
}

void IncomingTransfer::discardReceived()
{
    // A failed line takes everything received behind it along, as much as has arrived, not only
    // the part of it taken in so far: what the system still holds for the connection goes too.
    QTcpSocket* s = socket();
    if (!s) {
        return;
    }
    s->readAll();
#ifdef Q_OS_UNIX
    const qintptr descriptor = s->socketDescriptor();
    if (descriptor >= 0) {
        char chunk[16384];
        // Bounded, so that a peer that sends without pause cannot hold the program here.
        for (qsizetype dropped = 0; dropped < 64 * NoteProtocol::MaxLineLength;) {
            const ssize_t n =
                ::recv(static_cast<int>(descriptor), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            dropped += n;
        }
    }
#endif
}

void IncomingTransfer::endConnection()
{
    m_idleTimer->stop();
    if (TransferHub* h = hub()) {
        h->closeSocket(socket());
    }
    destroySocket();
}

void IncomingTransfer::restartIdleTimer()
{
    if (socket() && hub()) {
        m_idleTimer->start(hub()->idleTimeoutMs());
    }
}

void IncomingTransfer::onIdleTimeout()
{
    TransferHub* h = hub();
    if (!h) {
        return;
    }
    // Only a live transfer can be timed out; the shared pointer keeps it alive meanwhile.
    if (const TransferPtr self = h->findTransfer(socket())) {
        m_receiver.connectionLost();
        h->closeConnection(self);
    }
}
