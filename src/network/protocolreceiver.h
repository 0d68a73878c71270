#pragma once

#include "network/protocol.h"
#include "notes/notedata.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The receiving end of one connection, without the socket: bytes go in, in any split; what
// comes out, one complete line at a time, is the reply to send, a finished note, and whether
// the connection is to be closed.
//
// The owner (IncomingTransfer) drives it like this:
//
//     QByteArray greeting = receiver.greeting();          // on accept, before reading
//     ...send greeting...
//     receiver.receive(socket->readAll());                // on every data arrival
//     while (auto step = receiver.nextStep()) {
//         if (step->finishedNote)                         // stored first,
//             receiver.noteDelivered(*step, deliver(*step->finishedNote));
//         if (step->hasReply()) send(step->wireReply());  // then "OK" goes out
//         if (step->close) { close the socket; break; }
//     }
//     receiver.connectionLost();                          // peer closed, socket error
//
// Each line is taken out of the buffer before it is carried out, so the owner may stop after any
// step (while a reply has not left yet) and go on with whatever is left on its next signal.
class NoteProtocolReceiver {
public:
    enum class State {
        Greeting, // accepted, greeting not yet sent
        Idle,     // no note under construction
        Building, // a note under construction
        Closed,   // "QUIT" answered, the peer gone, or an overlong line refused
    };

    // The execution failures of a command: number and description go into the reply
    // "ERROR Error during command execution: [number] description. Offending command: line".
    enum class Failure {
        NoNote = 1,      // a note command while no "NOTE_NEW" has started a note
        NumberRange = 2, // a numeric parameter outside the 32-bit range
        LineTooLong = 3, // a line longer than NoteProtocol::MaxLineLength
        NoteTooLong = 4, // a note text that would grow past NoteProtocol::MaxNoteLength
        NotStored = 5,   // the finished note could not be stored on the receiving computer
    };
    static QString failureDescription(Failure failure);

    struct Step {
        // The line as received, without CR LF (for an overlong line only its first bytes).
        QByteArray line;
        // The reply, without CR LF; null for a line that gets none (an empty line).
        QString reply;
        // A note finished by "NOTE_FINISHED", stamped with the receiver's creation time. Hand it
        // to the note collection and the store before the reply is sent.
        std::optional<NoteData> finishedNote;
        // Close the connection once the reply has left ("QUIT", an overlong line).
        bool close = false;
        // Set when the line failed while it was carried out: the buffer was emptied.
        std::optional<Failure> failure;
        // Whether the note collection stored finishedNote (noteDelivered); none before that.
        std::optional<bool> noteStored;
        // How the line was read and the reply goes out: the connection's encoding after the
        // line was carried out ("UTF8" is answered in UTF-8; the "OK" is the same bytes).
        NoteProtocol::TextEncoding encoding = NoteProtocol::TextEncoding::Cp1252;

        bool hasReply() const { return !reply.isNull(); }
        // The reply as it goes on the wire (in the connection's encoding, with CR LF); empty
        // without a reply.
        QByteArray wireReply() const;
        // The line as text, read as it was carried out.
        QString text() const { return NoteProtocol::decodeLine(line, encoding); }
    };

    State state() const { return m_state; }
    // Windows-1252 until the sender asked for UTF-8 with "UTF8" (see protocol.h).
    NoteProtocol::TextEncoding textEncoding() const { return m_encoding; }

    // The greeting line with CR LF; moves from Greeting to Idle. Lines received before it wait.
    QByteArray greeting();

    // Appends received bytes to the buffer; ignored once closed.
    void receive(QByteArrayView bytes);

    // Takes the next complete line from the buffer and carries it out; none while no complete
    // line is buffered (or before the greeting, or once closed). An unfinished line that has
    // grown past the limit is answered at once, and the connection is to be closed.
    std::optional<Step> nextStep();

    // What became of a step's finished note: stored is whether the note collection kept it in
    // the store. "OK" means stored: a note the store refused is answered with the execution-error
    // reply, so the person who sent it is told (the note stays on the receiving desktop).
    void noteDelivered(Step& step, bool stored);

    // The peer closed the connection or the socket failed: an unfinished note is dropped.
    void connectionLost();

    // receive() and then every step it makes possible (tests, simple owners).
    QList<Step> feed(QByteArrayView bytes);

    const std::optional<NoteData>& noteUnderConstruction() const { return m_note; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

    // The text before the first space; the whole line if it has none.
    static QString commandWord(const QString& line);
    // The text after the first space; the whole line if it has none.
    static QString parameters(const QString& line);

private:
    Step carryOut(QByteArray lineBytes);
    Step failed(Step step, Failure failure, const QString& quoted);
    Step tooLong();

    State m_state = State::Greeting;
    NoteProtocol::LineBuffer m_buffer;
    std::optional<NoteData> m_note;
    Platform::CreationTimeStamps m_stamps;
    NoteProtocol::TextEncoding m_encoding = NoteProtocol::TextEncoding::Cp1252;
};
