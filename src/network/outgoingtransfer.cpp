#include "network/outgoingtransfer.h"

#include "network/protocolsender.h"
#include "network/socketerror.h"
#include "platform/cp1252.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A peer answers one line per command; more than one full line waiting means it is not
// speaking the protocol, and what it sends is not kept.
constexpr qsizetype MaxBuffered = NoteProtocol::MaxLineLength + 2;

// The box of a note the receiver did not take: why, in the words the user has always read. The
// note's beginning and the receiver's words go in with one arg() call: a note that itself reads
// "%2" keeps it.
QString failureText(const QString& reply, const NoteData& note)
{
    const QString word = NoteProtocolSender::commandWord(reply);
    const QString start = leftCharacters(note.text, 25);
    const QString received = NoteProtocolSender::parameters(reply);
    if (word == QLatin1String("ERROR")) {
        return QCoreApplication::translate("OutgoingTransfer",
                                           "Beim Versenden der Notiz \"%1...\" ist ein Fehler "
                                           "aufgetreten.\r\nDer Ziel-Computer sendete die "
                                           "Fehlermeldung: %2")
            .arg(start, received);
    }
    if (reply.isEmpty()) {
        return QCoreApplication::translate("OutgoingTransfer",
                                           "Der Ziel-Computer antwortet nicht.\r\nDer "
                                           "Ziel-Computer sendete die Fehlermeldung: %1")
            .arg(received);
    }
    return QCoreApplication::translate("OutgoingTransfer",
                                       "Beim Versenden der Notiz \"%1...\" ist ein unerwarteter "
                                       "Fehler aufgetreten.\r\nDer Ziel-Computer sendete die "
                                       "Fehlermeldung: %2")
        .arg(start, received);
}

} // namespace

OutgoingTransfer::OutgoingTransfer(QObject* parent)
    : RecipientTransfer(parent), m_socket(new QTcpSocket(this)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer); // the full wait time-out, not up to 5 % less
    connect(m_timer, &QTimer::timeout, this, &OutgoingTransfer::onTimeout);
    connect(m_socket, &QTcpSocket::connected, this, &OutgoingTransfer::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &OutgoingTransfer::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &OutgoingTransfer::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &OutgoingTransfer::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &OutgoingTransfer::onErrorOccurred);
}

OutgoingTransfer::~OutgoingTransfer()
{
    // The socket goes with the transfer; whatever it signals on the way is not for us.
    m_state = State::Done;
    m_socket->disconnect(this);
    m_socket->abort();
}

bool OutgoingTransfer::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QString OutgoingTransfer::remoteAddress() const
{
    // The address the connection reached; while it is being made, the name as given.
    if (isConnected()) {
        return m_socket->peerAddress().toString();
    }
    return m_lastAddress.isEmpty() ? m_host : m_lastAddress;
}

void OutgoingTransfer::start(const QString& host, const QList<NoteData>& notes)
{
    if (m_state != State::Idle) {
        return;
    }
    m_host = host;
    m_notes = notes;
    m_state = State::Connecting;
    Q_EMIT stepChanged(1);
    if (m_state != State::Connecting) {
        return; // aborted by a receiver of the signal
    }
    restartTimer();
    m_socket->connectToHost(host, m_port);
}

void OutgoingTransfer::abort()
{
    m_aborted = true;
    if (m_state == State::Done) {
        return;
    }
    m_state = State::Done;
    m_awaitingReply = false;
    m_timer->stop();
    m_socket->abort(); // no "QUIT": nothing more goes to the peer
}

void OutgoingTransfer::restartTimer()
{
    m_timer->start(m_waitTimeoutMs);
}

void OutgoingTransfer::onConnected()
{
    if (m_state != State::Connecting) {
        return;
    }
    m_lastAddress = m_socket->peerAddress().toString();
    m_state = State::Greeting;
    m_awaitingReply = true;
    restartTimer();
    takeReplies(); // the greeting may have come with the connection
}

void OutgoingTransfer::onReadyRead()
{
    if (m_state == State::Done) {
        return;
    }
    m_buffer.append(m_socket->readAll());
    if (m_buffer.size() > MaxBuffered) {
        m_buffer.clear();
    }
    takeReplies();
}

void OutgoingTransfer::onBytesWritten()
{
    // A long line that leaves bit by bit is no silence: its reply is awaited from when it is out.
    if (((m_state == State::Sending || m_state == State::Negotiating) && m_awaitingReply) ||
        m_state == State::Closing) {
        restartTimer();
    }
}

void OutgoingTransfer::onDisconnected()
{
    switch (m_state) {
    case State::Connecting:
    case State::Greeting:
        // Gone before it greeted (a receiver with no room left closes at once).
        finish(Result::NotConnected);
        break;
    case State::Negotiating:
        // Gone before it answered "UTF8": every note fails as a lost connection does.
        m_awaitingReply = false;
        beginSending();
        break;
    case State::Sending:
        connectionLost();
        break;
    case State::Closing:
        finish(Result::Completed);
        break;
    case State::Confirming: // the user's answer decides; the notes then meet the lost connection
    case State::Idle:
    case State::Done:
        break;
    }
}

void OutgoingTransfer::onErrorOccurred(QAbstractSocket::SocketError error)
{
    if (m_state == State::Idle || m_state == State::Done) {
        return;
    }
    // A close by the peer comes as the disconnected signal that follows.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        return;
    }
    const State state = m_state;
    Q_EMIT networkError(socketErrorText(error));
    if (m_state != state) {
        return; // aborted by a receiver of the signal
    }
    switch (m_state) {
    case State::Connecting:
    case State::Greeting:
        m_socket->abort();
        finish(Result::NotConnected);
        break;
    case State::Negotiating:
        m_socket->abort();
        m_awaitingReply = false;
        beginSending();
        break;
    case State::Sending:
        m_socket->abort();
        connectionLost();
        break;
    case State::Confirming:
        m_socket->abort(); // the user's answer decides
        break;
    case State::Closing:
        m_socket->abort();
        finish(Result::Completed);
        break;
    case State::Idle:
    case State::Done:
        break;
    }
}

void OutgoingTransfer::onTimeout()
{
    switch (m_state) {
    case State::Connecting:
        m_socket->abort();
        finish(Result::NotConnected);
        break;
    case State::Greeting:
        // Connected, but no greeting: no version, so nothing is sent.
        m_awaitingReply = false;
        m_buffer.clear();
        m_remoteVersion.clear();
        beginSending();
        break;
    case State::Negotiating:
        // No answer to "UTF8": the notes go in Windows-1252, as to any older receiver.
        m_awaitingReply = false;
        m_buffer.clear();
        beginSending();
        break;
    case State::Sending:
        if (m_awaitingReply) {
            m_awaitingReply = false;
            m_buffer.clear();
            giveUpNote(QString());
            nextNote();
        }
        break;
    case State::Closing:
        m_socket->abort();
        finish(Result::Completed);
        break;
    case State::Confirming:
    case State::Idle:
    case State::Done:
        break;
    }
}

void OutgoingTransfer::takeReplies()
{
    if (m_takingReplies) {
        return; // the loop further down the stack goes on with what is there
    }
    m_takingReplies = true;
    while (m_awaitingReply && (m_state == State::Greeting || m_state == State::Negotiating ||
                               m_state == State::Sending)) {
        std::optional<QByteArray> line = m_buffer.takeLine();
        if (!line) {
            break;
        }
        m_awaitingReply = false;
        takeReply(NoteProtocol::decodeLine(*line, m_encoding));
    }
    m_takingReplies = false;
}

void OutgoingTransfer::takeReply(const QString& line)
{
    if (m_state == State::Greeting) {
        m_remoteVersion = NoteProtocolSender::remoteProtocolVersion(line);
        negotiateOrBeginSending();
        return;
    }
    if (m_state == State::Negotiating) {
        // "OK" from a receiver of this version; any other reply (an older receiver's
        // "ERROR Unknown command: UTF8") leaves the connection in Windows-1252.
        if (NoteProtocolSender::isOkReply(line)) {
            m_encoding = NoteProtocol::TextEncoding::Utf8;
        }
        beginSending();
        return;
    }
    if (!NoteProtocolSender::isOkReply(line)) {
        giveUpNote(line);
        nextNote();
        return;
    }
    if (++m_commandIndex < m_commands.size()) {
        sendCommand(m_commands.at(m_commandIndex));
        return;
    }
    ++m_sentNoteCount;
    ++m_noteIndex;
    Q_EMIT progress(m_sentNoteCount, notesToSend());
    nextNote();
}

void OutgoingTransfer::negotiateOrBeginSending()
{
    // Only a peer of this protocol version gets commands, and only a note that would lose
    // characters in Windows-1252 is worth the question.
    if (m_remoteVersion == QLatin1String(NoteProtocol::ProtocolVersion) && isConnected() &&
        NoteProtocolSender::needsUtf8(m_notes)) {
        m_state = State::Negotiating;
        sendCommand(NoteProtocol::Command::Utf8.toString());
        return;
    }
    beginSending();
}

void OutgoingTransfer::beginSending()
{
    m_state = State::Sending;
    m_notesToSend = m_notes;
    Q_EMIT stepChanged(2);
    if (m_state != State::Sending) {
        return;
    }
    // A note no receiver of this program could take is named before anything is sent; the
    // others go.
    QStringList refused;
    for (const NoteData& note : std::as_const(m_notesToSend)) {
        const NoteProtocolSender::Sendability why =
            NoteProtocolSender::sendability(note, m_encoding);
        if (why == NoteProtocolSender::Sendability::Sendable) {
            m_sendable.append(note);
        } else {
            // One arg() call: a note that reads "%2" keeps it.
            refused.append(tr("Die Notiz \"%1...\" kann nicht versendet werden: %2")
                               .arg(leftCharacters(note.text, 25),
                                    NoteProtocolSender::sendabilityText(why, m_encoding)));
        }
    }
    Q_EMIT progress(0, notesToSend());
    if (m_state != State::Sending) {
        return;
    }
    if (!refused.isEmpty()) {
        QString text = refused.join(QStringLiteral("\r\n"));
        if (!m_sendable.isEmpty()) {
            text += QStringLiteral("\r\n") + tr("Die übrigen Notizen werden versendet.");
        }
        Q_EMIT notesUnsendable(text);
        if (m_state != State::Sending) {
            return;
        }
    }
    if (asksBeforeCharacterLoss() && m_encoding == NoteProtocol::TextEncoding::Cp1252 &&
        m_remoteVersion == QLatin1String(NoteProtocol::ProtocolVersion) && isConnected()) {
        QStringList texts;
        for (const NoteData& note : std::as_const(m_sendable)) {
            texts.append(note.text);
        }
        const QString lost = Cp1252::lossSummary(texts);
        if (!lost.isEmpty()) {
            m_state = State::Confirming;
            m_timer->stop(); // the user takes the time he needs
            // One arg() call: a note that reads "%2" keeps it.
            Q_EMIT characterLossAhead(
                tr("Zeichen gehen verloren"),
                tr("Der Ziel-Computer %1 nimmt Notizen nur im Zeichensatz Windows-1252 an "
                   "(etwa eine ältere Tavlin-Version). In diesen Notizen wird jedes Zeichen, "
                   "das darin fehlt, durch \"?\" ersetzt:\r\n%2\r\nSollen die Notizen "
                   "trotzdem an diesen Computer versendet werden? Bei \"Nein\" erhält er keine "
                   "davon.")
                    .arg(remoteAddress(), lost));
            return;
        }
    }
    sendNotes();
}

void OutgoingTransfer::continueDespiteLoss(bool goOn)
{
    if (m_state != State::Confirming) {
        return;
    }
    m_state = State::Sending;
    if (goOn) {
        sendNotes();
        return;
    }
    // None of the notes goes to this recipient.
    m_noteIndex = m_sendable.size();
    closeDown();
}

void OutgoingTransfer::sendNotes()
{
    if (m_state != State::Sending) {
        return;
    }
    if (m_remoteVersion != QLatin1String(NoteProtocol::ProtocolVersion)) {
        // Nothing is sent to a peer of another version; its notes count as sent.
        m_sentNoteCount = static_cast<int>(m_sendable.size());
        m_noteIndex = m_sendable.size();
        Q_EMIT progress(m_sentNoteCount, notesToSend());
    }
    nextNote();
}

void OutgoingTransfer::nextNote()
{
    if (m_state != State::Sending) {
        return;
    }
    if (m_noteIndex >= m_sendable.size()) {
        closeDown();
        return;
    }
    if (!isConnected()) {
        connectionLost();
        return;
    }
    m_commands = NoteProtocolSender::noteCommands(m_sendable.at(m_noteIndex));
    m_commandIndex = 0;
    sendCommand(m_commands.first());
}

void OutgoingTransfer::sendCommand(const QString& command)
{
    m_socket->write(NoteProtocol::encodeLine(command, m_encoding));
    // Handed to the system now rather than on the next pass of the event loop.
    m_socket->flush();
    m_awaitingReply = true;
    restartTimer();
    takeReplies(); // a line the peer sent ahead of time answers it
}

void OutgoingTransfer::giveUpNote(const QString& reply)
{
    const NoteData& note = m_sendable.at(m_noteIndex);
    ++m_noteIndex;
    Q_EMIT noteFailed(tr("Fehler beim Versenden der Notiz"), failureText(reply, note));
}

void OutgoingTransfer::connectionLost()
{
    // No reply can come any more: every note not yet through is given up, each one told.
    m_awaitingReply = false;
    m_buffer.clear();
    while (m_state == State::Sending && m_noteIndex < m_sendable.size()) {
        giveUpNote(QString());
    }
    closeDown();
}

void OutgoingTransfer::closeDown()
{
    if (m_state != State::Sending) {
        return;
    }
    m_state = State::Closing;
    m_awaitingReply = false;
    Q_EMIT stepChanged(3);
    if (m_state != State::Closing) {
        return;
    }
    if (isConnected()) {
        m_socket->write(NoteProtocol::encodeLine(NoteProtocol::Command::Quit));
        // The reply to "QUIT" is not read: the connection closes once the line has left.
        m_socket->disconnectFromHost();
    }
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        finish(Result::Completed);
    } else {
        restartTimer();
    }
}

void OutgoingTransfer::finish(Result result)
{
    if (m_state == State::Done) {
        return;
    }
    m_state = State::Done;
    m_awaitingReply = false;
    m_timer->stop();
    Q_EMIT finished(result);
}
