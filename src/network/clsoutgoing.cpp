#include "network/clsoutgoing.h"

#include "network/protocolsender.h"
#include "platform/cp1252.h"
#include "platform/messagebox.h"

namespace {

// A peer answers one line per command; more than one full line waiting means it is not
// speaking the protocol, and what it sends is not kept.
constexpr qsizetype MaxBuffered = NoteProtocol::MaxLineLength + 2;

} // namespace

clsOutgoing::clsOutgoing()
{
    SetSocket(CreateSocketElement());
}

clsOutgoing::~clsOutgoing() = default;

void clsOutgoing::Send(const QList<NoteData>& notesToSend)
{
    NotesToSend = notesToSend;
    m_processed = 0;
    m_abort = false;
    if (SocketStateOf(Socket()) != SocketState::Connected) {
        return;
    }
    const QList<NoteData> notes = NotesToSend;
    for (const NoteData& note : notes) {
        if (m_remoteVersion != QLatin1String(NoteProtocol::ProtocolVersion)) {
            ++m_processed; // nothing is sent for a peer of another version
            continue;
        }
        bool delivered = true;
        for (const QString& command : NoteProtocolSender::NoteCommands(note)) {
            SendCommand(command);
            if (!CheckReply(ReadReplyLine(), note)) {
                delivered = false;
                break;
            }
        }
        if (delivered) {
            ++m_processed;
        }
    }
}

void clsOutgoing::Abort()
{
    m_abort = true;
    WakeNetworkWaits();
}

void clsOutgoing::ConnectionEstablished()
{
    m_remoteVersion = NoteProtocolSender::RemoteProtocolVersion(ReadReplyLine());
}

void clsOutgoing::PrepareConnectionShutdown()
{
    SendCommand(NoteProtocol::Command::Quit.toString());
}

void clsOutgoing::Socket_DataArrival(qint64)
{
    TakeReceived();
}

void clsOutgoing::Socket_SendComplete()
{
    m_sendWait = false;
}

void clsOutgoing::TakeReceived()
{
    QTcpSocket* socket = Socket();
    if (!socket || socket->bytesAvailable() <= 0) {
        return;
    }
    m_buffer.append(socket->readAll());
    if (m_buffer.size() > MaxBuffered) {
        m_buffer.clear();
    }
}

bool clsOutgoing::HasReplyLine() const
{
    // The first line is complete when its CR LF is in the buffer.
    return m_buffer.size() - m_buffer.firstLineLength() >= 2;
}

void clsOutgoing::SendCommand(const QString& command)
{
    QTcpSocket* socket = Socket();
    if (!socket || SocketStateOf(socket) != SocketState::Connected || m_abort) {
        return;
    }
    m_sendWait = true;
    socket->write(NoteProtocol::EncodeLine(command));
    socket->flush(); // hands the line to the system now; the send completes at once
    // A connection that went away meanwhile completes no send.
    NetworkWait(
        [this] { return !m_sendWait || SocketStateOf(Socket()) != SocketState::Connected; });
}

QString clsOutgoing::ReadReplyLine()
{
    if (!Socket()) {
        return {};
    }
    if (SocketStateOf(Socket()) != SocketState::Connected) {
        m_buffer.clear();
        return {};
    }
    if (m_abort) {
        return {};
    }
    // A closed connection can bring no more data, and after Abort no reply is awaited.
    NetworkWait([this] {
        TakeReceived();
        return HasReplyLine() || m_abort || SocketStateOf(Socket()) != SocketState::Connected;
    });
    std::optional<QByteArray> line = m_buffer.takeLine();
    if (!line) {
        m_buffer.clear();
        return {};
    }
    return Cp1252::decode(*line);
}

bool clsOutgoing::CheckReply(const QString& line, const NoteData& note)
{
    if (m_abort) {
        return false;
    }
    const QString word = NoteProtocolSender::GetCommandWord(line);
    if (word == NoteProtocol::Ok) {
        return true;
    }
    const QString quoted = u'"' + note.text.left(25) + QStringLiteral("...\"");
    QString first;
    if (word == QLatin1String("ERROR")) {
        first = QStringLiteral("Beim Versenden der Notiz ") + quoted +
                QStringLiteral(" ist ein Fehler aufgetreten.");
    } else if (line.isEmpty()) {
        first = QStringLiteral("Der Ziel-Computer antwortet nicht.");
    } else {
        first = QStringLiteral("Beim Versenden der Notiz ") + quoted +
                QStringLiteral(" ist ein unerwarteter Fehler aufgetreten.");
    }
    Platform::messageBox(QStringLiteral("Fehler beim Versenden der Notiz"),
                         first +
                             QStringLiteral("\r\nDer Ziel-Computer sendete die Fehlermeldung: ") +
                             NoteProtocolSender::GetParameters(line),
                         Platform::MsgIcon::Critical);
    return false;
}
