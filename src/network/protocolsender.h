#pragma once

#include "network/protocol.h"
#include "notes/notedata.h"

#include <QString>
#include <QStringList>

// The sending end's share of the protocol, without the socket: reading the receiver's greeting
// and replies, and the command lines that carry one note. OutgoingTransfer sends each
// command (NoteProtocol::encodeLine), awaits one reply line (a NoteProtocol::LineBuffer
// collects them) and goes on while the reply's first word is "OK".
namespace NoteProtocolSender {

// The text before the first space; failing a space, the text before the first CR LF; failing
// both, the whole line.
QString commandWord(const QString& line);
// The text after the first space, up to the first CR LF after it; empty without a space.
QString parameters(const QString& line);

// The peer's protocol version from its greeting: empty unless the first word is "OK"; the word
// after "PROTOCOL_VERSION " when the line has one; "1.0.0" for a bare "OK" greeting.
QString remoteProtocolVersion(const QString& greeting);

// Whether a reply counts as success: its first word is "OK".
bool isOkReply(const QString& reply);

// The commands for one note, each without CR LF: "NOTE_NEW", one "NOTE_TEXT " + line per line
// of the text (split at every CR LF; an empty text gives none, an empty line is "NOTE_TEXT "),
// the five font commands, "NOTE_COLOR" and "NOTE_FINISHED".
QStringList noteCommands(const NoteData& note);

// Whether a receiver that runs this program can take the note as it would be sent in the given
// encoding: every command line within NoteProtocol::MaxLineLength bytes and the whole text
// within NoteProtocol::MaxNoteLength characters, as the receiver counts them.
enum class Sendability { Sendable, LineTooLong, NoteTooLong };
Sendability sendability(const NoteData& note,
                        NoteProtocol::TextEncoding encoding = NoteProtocol::TextEncoding::Cp1252);

// Whether any of the notes holds a character Windows-1252 lacks: only then is UTF-8 asked for.
bool needsUtf8(const QList<NoteData>& notes);
// Why a note cannot go in the given encoding, as a German sentence for the user; empty for a
// sendable note.
QString sendabilityText(Sendability sendability,
                        NoteProtocol::TextEncoding encoding = NoteProtocol::TextEncoding::Cp1252);

} // namespace NoteProtocolSender
