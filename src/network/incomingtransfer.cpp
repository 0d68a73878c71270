#include "network/incomingtransfer.h"

#include "network/transferhub.h"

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

IncomingTransfer::IncomingTransfer(QTcpSocket* socket, TransferHub* hub)
    : QObject(hub), m_hub(hub), m_socket(socket), m_idleTimer(new QTimer(this)),
      m_writeTimer(new QTimer(this))
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(ReadAhead);
    m_idleTimer->setSingleShot(true);
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_idleTimer, &QTimer::timeout, this, &IncomingTransfer::onIdleTimeout);
    connect(m_writeTimer, &QTimer::timeout, this, [this] {
        if (m_ending) {
            // The last reply did not leave in time: the connection goes without it.
            if (m_socket) {
                m_socket->abort();
            }
            finish();
            return;
        }
        m_writeWaitOver = true;
        workOff();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        // Only the time is noted: restarting the timer for every line would unregister and
        // register it with the event loop each time. The timer, once it runs out, looks how long
        // the connection has really been silent (onIdleTimeout).
        m_lastReceived.restart();
        workOff();
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, &IncomingTransfer::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &IncomingTransfer::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &IncomingTransfer::onErrorOccurred);
    m_accepted.start();
    m_lastActivity.start();
    m_lastReceived.start();
}

IncomingTransfer::~IncomingTransfer()
{
    m_finished = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void IncomingTransfer::start()
{
    restartIdleTimer();
    writeReply(m_receiver.greeting());
    // Lines that came with or right after the greeting.
    workOff();
}

void IncomingTransfer::close()
{
    if (!isOpen()) {
        return;
    }
    m_receiver.connectionLost();
    endConnection();
}

void IncomingTransfer::workOff()
{
    if (m_working) {
        return; // the loop further down the stack goes on with what is there
    }
    m_working = true;
    // While a finished note waits for its commit, its reply and every line behind it wait too.
    while (!m_ending && !m_finished && m_socket && !m_storingStep) {
        // The previous reply has not left yet: the next line waits for it, for the wait time-out
        // at most.
        if (m_socket->bytesToWrite() > 0 && !m_writeWaitOver) {
            if (!m_writeTimer->isActive()) {
                m_writeTimer->start(m_hub ? m_hub->waitTimeoutMs()
                                          : TransferHub::DefaultWaitTimeoutMs);
            }
            break;
        }
        // More is taken only once the buffer is short of a whole line: a longer one is refused,
        // and the lines before it are carried out first.
        if (m_socket->bytesAvailable() > 0 && m_receiver.bufferedBytes() < ReadAhead) {
            m_receiver.receive(m_socket->readAll());
        }
        std::optional<NoteProtocolReceiver::Step> step = m_receiver.nextStep();
        if (!step) {
            break;
        }
        m_writeWaitOver = false;
        m_writeTimer->stop();
        if (!step->line.isEmpty()) {
            ++m_completedCommands;
            m_lastActivity.restart();
        }
        if (step->finishedNote) {
            const std::optional<QString> refusal =
                m_hub ? m_hub->refusalFor(m_socket->peerAddress(), step->text()) : std::nullopt;
            if (refusal) {
                // Not from a computer this desktop takes notes from: the sender is told why.
                step->finishedNote.reset();
                step->reply = *refusal;
            } else {
                // On the desktop and stored before the "OK": the reply goes out once the store
                // says so (onNoteStored), perhaps only after this pass of the event loop.
                m_storingStep = std::move(*step);
                const NoteData note = *m_storingStep->finishedNote;
                const QPointer<IncomingTransfer> self(this);
                const auto stored = [self](bool ok) {
                    if (self) {
                        self->onNoteStored(ok);
                    }
                };
                if (m_hub) {
                    m_hub->deliverNote(note, stored);
                } else {
                    stored(false);
                }
                continue; // stops here unless the store answered already
            }
        }
        completeStep(*step);
    }
    m_working = false;
}

void IncomingTransfer::onNoteStored(bool stored)
{
    if (!m_storingStep) {
        return;
    }
    NoteProtocolReceiver::Step step = std::move(*m_storingStep);
    m_storingStep.reset();
    m_receiver.noteDelivered(step, stored);
    completeStep(step);
    workOff(); // the lines behind the note (a no-op when the loop is further down the stack)
}

void IncomingTransfer::completeStep(const NoteProtocolReceiver::Step& step)
{
    if (!m_socket || m_finished) {
        return; // the delivery ended the connection, or the peer left meanwhile
    }
    if (step.failure) {
        discardReceived();
    }
    if (step.hasReply()) {
        writeReply(step.wireReply());
    }
    if (step.close) {
        endConnection();
    }
}

void IncomingTransfer::writeReply(const QByteArray& wireReply)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
#ifdef Q_OS_UNIX
    // While nothing of an earlier reply waits, the reply goes to the system directly: handed to
    // QTcpSocket, it switches the socket's write notifier on and off again, and each switch wakes
    // the event loop once more, as many system calls as the line itself costs. What the system
    // does not take goes the ordinary way, and the next line waits for it to leave.
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0 && m_socket->bytesToWrite() == 0) {
        const ssize_t sent =
            ::send(static_cast<int>(descriptor), wireReply.constData(),
                   static_cast<size_t>(wireReply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == wireReply.size()) {
            return;
        }
        if (sent > 0) {
            m_socket->write(wireReply.mid(sent));
            m_socket->flush();
            return;
        }
    }
#endif
    m_socket->write(wireReply);
    // Handed to the system now rather than on the next pass of the event loop.
    m_socket->flush();
}

void IncomingTransfer::discardReceived()
{
    // A failed line takes everything received behind it along, as much as has arrived, not only
    // the part of it taken in so far: what the system still holds for the connection goes too.
    m_socket->readAll();
#ifdef Q_OS_UNIX
    // QTcpSocket reads from the system only in its read notifier, and no further than its read
    // buffer (ReadAhead): there is no call that takes, without waiting, what the system already
    // holds for the connection. So that is drained here directly; the suite's
    // aFailedLineDiscardsTheWholeDelivery fails without it.
    const qintptr descriptor = m_socket->socketDescriptor();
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
    m_ending = true;
    m_idleTimer->stop();
    m_writeTimer->stop();
    if (!m_socket) {
        finish();
        return;
    }
    // Closes once the last reply has left; disconnected() follows.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        finish();
    } else {
        m_writeTimer->start(m_hub ? m_hub->waitTimeoutMs() : TransferHub::DefaultWaitTimeoutMs);
    }
}

void IncomingTransfer::onBytesWritten()
{
    if (m_socket && m_socket->bytesToWrite() == 0 && !m_ending) {
        m_writeTimer->stop();
        workOff(); // the lines that waited for the reply to leave
    }
}

void IncomingTransfer::onDisconnected()
{
    m_receiver.connectionLost();
    finish();
}

void IncomingTransfer::onErrorOccurred(QAbstractSocket::SocketError error)
{
    // Never shown: a remote peer must not be able to fill the screen with boxes. A close by the
    // peer comes as the disconnected signal that follows.
    m_receiver.connectionLost();
    if (error != QAbstractSocket::RemoteHostClosedError) {
        m_ending = true;
        if (m_socket) {
            m_socket->abort();
        }
        finish();
    }
}

int IncomingTransfer::idleTimeoutMs() const
{
    return m_hub ? m_hub->idleTimeoutMs() : TransferHub::DefaultIdleTimeoutMs;
}

void IncomingTransfer::restartIdleTimer()
{
    m_lastReceived.restart();
    if (isOpen()) {
        m_idleTimer->start(idleTimeoutMs());
    }
}

void IncomingTransfer::onIdleTimeout()
{
    if (!isOpen()) {
        return;
    }
    // Something came meanwhile: the wait goes on from then.
    const qint64 left = idleTimeoutMs() - m_lastReceived.elapsed();
    if (left > 0) {
        m_idleTimer->start(static_cast<int>(left));
        return;
    }
    close();
}

void IncomingTransfer::finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_ending = true;
    m_idleTimer->stop();
    m_writeTimer->stop();
    Q_EMIT finished();
}
