/*
 * Transmits notes to one peer in strict alternation: one command line out, one reply line awaited.
 * The greeting has to be read first, because the version found in it decides whether send() writes
 * any note. Received bytes collect in one buffer, filled both by the socket's signal and from
 * inside the wait, and replies are taken from it line by line. The abort flag is tested before
 * commands are written, replies awaited or refusals shown, so a cancel handled during a wait ends
 * the transfer.
 */
#include "network/outgoingtransfer.h"

#include "network/protocolsender.h"
#include "network/transferhub.h"
#include "platform/cp1252.h"
#include "platform/messagebox.h"

#include <QTcpSocket>

namespace {

// A peer answers one line per command; more than one full line waiting means it is not
// speaking the protocol, and what it sends is not kept.
constexpr qsizetype MaxBuffered = NoteProtocol::MaxLineLength + 2;

} // namespace

OutgoingTransfer::OutgoingTransfer(TransferHub* hub)
    : Transfer(hub, hub ? hub->createSocket() : nullptr)
{
}

OutgoingTransfer::~OutgoingTransfer() = default;

// Gives up a note at its first command that is not answered with "OK" and goes on with the next.
// After abort() a remaining note for a current peer ends at its first command: sendCommand()
// writes nothing and checkReply() returns false, so the note is not counted.
void OutgoingTransfer::send(const QList<NoteData>& notes)
{
    m_notesToSend = notes;
    m_sentNoteCount = 0;
    m_aborted = false;
    if (!isConnected()) {
        return;
    }
    // A note no receiver of this program could take is named before anything is sent; the
    // others go.
    QList<NoteData> toSend;
    QStringList refused;
    for (const NoteData& note : std::as_const(m_notesToSend)) {
        const NoteProtocolSender::Sendability why = NoteProtocolSender::sendability(note);
        if (why == NoteProtocolSender::Sendability::Sendable) {
            toSend.append(note);
        } else {
            refused.append(QStringLiteral("Die Notiz \"") + leftCharacters(note.text, 25) +
                           QStringLiteral("...\" kann nicht versendet werden: ") +
                           NoteProtocolSender::sendabilityText(why));
        }
    }
    if (!refused.isEmpty()) {
        QString text = refused.join(QStringLiteral("\r\n"));
        if (!toSend.isEmpty()) {
            text += QStringLiteral("\r\nDie übrigen Notizen werden versendet.");
        }
        Platform::messageBox(QStringLiteral("Notiz kann nicht versendet werden"), text,
                             Platform::MsgIcon::Warning);
        if (!isConnected()) {
            return; // the connection went away while the message was shown
        }
    }
    for (const NoteData& note : std::as_const(toSend)) {
        if (m_remoteVersion != QLatin1String(NoteProtocol::ProtocolVersion)) {
            ++m_sentNoteCount; // nothing is sent for a peer of another version
            continue;
        }
        bool delivered = true;
        for (const QString& command : NoteProtocolSender::noteCommands(note)) {
            sendCommand(command);
            if (!checkReply(readReplyLine(), note)) {
                delivered = false;
                break;
            }
        }
        if (delivered) {
            ++m_sentNoteCount;
        }
    }
}

void OutgoingTransfer::abort()
{
    // Set before the waits are woken, so that the wait in readReplyLine() finds its condition
    // true.
    m_aborted = true;
    if (TransferHub* h = hub()) {
        h->wakeWaits();
    }
}

void OutgoingTransfer::onConnectionEstablished()
{
    m_remoteVersion = NoteProtocolSender::remoteProtocolVersion(readReplyLine());
}

void OutgoingTransfer::onAboutToClose()
{
    sendCommand(NoteProtocol::Command::Quit.toString());
}

void OutgoingTransfer::onReadyRead()
{
    takeReceived();
}

void OutgoingTransfer::takeReceived()
{
    QTcpSocket* s = socket();
    if (!s || s->bytesAvailable() <= 0) {
        return;
    }
    m_buffer.append(s->readAll());
    // The limit is 65,538 bytes, one longest line with its CR LF; at 65,539 everything buffered
    // goes, a complete first line included.
    if (m_buffer.size() > MaxBuffered) {
        m_buffer.clear();
    }
}

// "OK\r\n" gives 4 - 2 = 2, true; "OK\r" gives 3 - 2 = 1 and "OK" gives 2 - 2 = 0, both false.
bool OutgoingTransfer::hasReplyLine() const
{
    // The first line is complete when its CR LF is in the buffer.
    return m_buffer.size() - m_buffer.firstLineLength() >= 2;
}

void OutgoingTransfer::sendCommand(const QString& command)
{
    if (m_aborted) {
        return;
    }
    writeLine(NoteProtocol::encodeLine(command));
}

// An empty result stands for a missing socket, a lost connection, an abort or no complete line; an
// empty line from the peer looks the same to checkReply().
QString OutgoingTransfer::readReplyLine()
{
    if (!socket()) {
        return {};
    }
    if (!isConnected()) {
        m_buffer.clear();
        return {};
    }
    if (m_aborted) {
        return {};
    }
    // A closed connection can bring no more data, and after abort() no reply is awaited.
    if (TransferHub* h = hub()) {
        h->waitUntil([this] {
            // Bytes are taken before the connection is tested, so a reply that came just before
            // the close still counts.
            takeReceived();
            return hasReplyLine() || m_aborted || !isConnected();
        });
    }
    std::optional<QByteArray> line = m_buffer.takeLine();
    if (!line) {
        // An unfinished rest must not become the front of the next reply.
        m_buffer.clear();
        return {};
    }
    return Cp1252::decode(*line);
}

bool OutgoingTransfer::checkReply(const QString& line, const NoteData& note)
{
    // Tested first because an abort makes readReplyLine() return an empty line, which would
    // otherwise be reported as a computer that does not answer.
    if (m_aborted) {
        return false;
    }
    const QString word = NoteProtocolSender::commandWord(line);
    if (word == NoteProtocol::Ok) {
        return true;
    }
    const QString quoted = u'"' + leftCharacters(note.text, 25) + QStringLiteral("...\"");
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
                             NoteProtocolSender::parameters(line),
                         Platform::MsgIcon::Critical);
    return false;
}
