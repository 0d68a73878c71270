#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// The note transfer protocol: lines of Windows-1252 text ended by CR LF over TCP port 5998.
// What both ends share: the port, the greeting, the command words, the reply shapes, the line
// buffer and the numeric rule. The receiver's interpreter is in protocolreceiver.h, the
// sender's side in protocolsender.h; neither owns a socket.
//
// Text beyond Windows-1252. Every version of the program reads Windows-1252, so a character the
// code page lacks (an emoji, a check mark) used to reach the receiver as "?". A sender of this
// version that has such a character to send asks for UTF-8 right after the greeting, with the
// line "UTF8" (bytes 55 54 46 38 0D 0A), before its first "NOTE_NEW":
//
//     < OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY
//     > UTF8
//     < OK                                  a receiver of this version
//     < ERROR Unknown command: UTF8         any older receiver
//
// After "OK" both ends write and read that connection's lines as UTF-8 (the receiver decodes
// every line after the "UTF8" line; its replies, which quote received lines, go as UTF-8 too).
// After the refusal, or when no reply comes in time, the transfer goes on in Windows-1252 exactly
// as without the command. The greeting and every reply keep their bytes. A receiver of this
// version answers "OK" to "UTF8" whenever it comes (again, or in the middle of a note: the note
// stays, and lines after the command are read as UTF-8); a parameter after it is ignored. A
// sender with nothing beyond Windows-1252 to send does not ask, so its exchange is the one every
// version has always had.
namespace NoteProtocol {

inline constexpr quint16 Port = 5998;
inline constexpr const char* ProtocolVersion = "1.0.0";

// "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY", without CR LF.
QString greetingLine();

// The longest line the receiver takes (without its CR LF). A peer that goes on sending without
// CR LF would otherwise make the buffer grow as long as the connection lasts.
inline constexpr qsizetype MaxLineLength = 64 * 1024;

// The longest note text the receiver builds, in characters. Many lines below the line limit would
// otherwise let a peer grow one note without end.
inline constexpr qsizetype MaxNoteLength = 4 * 1024 * 1024;

namespace Command {
inline constexpr QStringView NoteNew = u"NOTE_NEW";
inline constexpr QStringView NoteText = u"NOTE_TEXT";
inline constexpr QStringView NoteFontSize = u"NOTE_FONT_SIZE";
inline constexpr QStringView NoteFontBold = u"NOTE_FONT_BOLD";
inline constexpr QStringView NoteFontItalic = u"NOTE_FONT_ITALIC";
inline constexpr QStringView NoteFontUnderlined = u"NOTE_FONT_UNDERLINED";
inline constexpr QStringView NoteFontAlignment = u"NOTE_FONT_ALIGNMENT";
inline constexpr QStringView NoteColor = u"NOTE_COLOR";
inline constexpr QStringView NoteFinished = u"NOTE_FINISHED";
inline constexpr QStringView Quit = u"QUIT";
// The sender's request to carry the text lines of this connection as UTF-8 (see above).
inline constexpr QStringView Utf8 = u"UTF8";
} // namespace Command

inline constexpr QStringView Ok = u"OK";

// How a connection's text lines go on the wire: Windows-1252 unless both ends agreed on UTF-8.
enum class TextEncoding { Cp1252, Utf8 };

// One line as it goes on the wire, followed by CR LF: Windows-1252 ("?" for what the code page
// cannot hold), or UTF-8.
QByteArray encodeLine(QStringView line, TextEncoding encoding = TextEncoding::Cp1252);
// A line as received (without CR LF) as text: every byte one Windows-1252 character, or UTF-8
// (a byte sequence that is not UTF-8 becomes U+FFFD).
QString decodeLine(QByteArrayView line, TextEncoding encoding = TextEncoding::Cp1252);

// Numeric text as the receiver takes it: spaces around it are ignored; then an optional sign,
// decimal digits with an optional fraction after "." (at least one digit in all). The value is
// rounded to the nearest integer, halves to the even one, exactly (no floating point). Other
// notations (exponents, digit grouping, a decimal comma) are not numeric.
struct Number {
    enum class Kind { NotNumeric, OutOfRange, Value };
    Kind kind = Kind::NotNumeric;
    qint32 value = 0; // for Kind::Value
};
Number parseNumber(QStringView text);

// Bytes received but not yet taken as lines. Complete lines come out one at a time, in arrival
// order, without their CR LF; a single CR or LF is ordinary text. Searching is incremental, so a
// long line arriving in many small pieces costs no more than the bytes themselves.
class LineBuffer {
public:
    void append(QByteArrayView bytes);
    // The first complete line, removed from the buffer; none while no CR LF is there.
    std::optional<QByteArray> takeLine();
    // The length of the first line so far, complete or not (a CR at the very end, which may be
    // the start of CR LF, not counted).
    qsizetype firstLineLength() const;
    // The first bytes of the buffer, at most n.
    QByteArray peek(qsizetype n) const;
    qsizetype size() const { return m_data.size() - m_start; }
    bool isEmpty() const { return size() == 0; }
    void clear();

private:
    qsizetype findLineEnd() const;

    QByteArray m_data;
    qsizetype m_start = 0;           // bytes before this are taken
    mutable qsizetype m_scanned = 0; // no CR LF starts between m_start and here
};

} // namespace NoteProtocol
