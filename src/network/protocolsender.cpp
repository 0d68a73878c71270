/*
 * Reads the lines a receiver answers with and builds and measures the command lines that carry a
 * note. The functions keep no state. remoteProtocolVersion() and isOkReply() judge a line by its
 * commandWord(), and sendability() measures the very lines noteCommands() builds, so a change to
 * how a note is split carries over to the check. The encoding passed in decides how lengths are
 * counted and how sendabilityText() words the limit.
 */
#include "network/protocolsender.h"

#include "platform/cp1252.h"

#include <QCoreApplication>
#include <algorithm>

namespace NoteProtocolSender {

// The space is looked for first, so "ERROR Error..." gives "ERROR"; only a line without one, such
// as "OK\r\n", is cut at its CR LF.
QString commandWord(const QString& line)
{
    qsizetype end = line.indexOf(u' ');
    if (end < 0) {
        end = line.indexOf(QStringLiteral("\r\n"));
    }
    return end < 0 ? line : line.left(end);
}

QString parameters(const QString& line)
{
    const qsizetype space = line.indexOf(u' ');
    if (space < 0) {
        return {};
    }
    // Only the first space separates, so further spaces stay in the parameter. For "NOTE_TEXT
    // ab\r\n" space is 9 and end is 12, which leaves 12 - 9 - 1 = 2 characters, "ab".
    const qsizetype end = line.indexOf(QStringLiteral("\r\n"), space + 1);
    return end < 0 ? line.mid(space + 1) : line.mid(space + 1, end - space - 1);
}

QString remoteProtocolVersion(const QString& greeting)
{
    if (commandWord(greeting) != NoteProtocol::Ok) {
        return {};
    }
    const QString marker = QStringLiteral("PROTOCOL_VERSION");
    const qsizetype at = greeting.indexOf(marker);
    if (at < 0) {
        return QLatin1String(NoteProtocol::ProtocolVersion);
    }
    // The marker and the one character after it (the space) are passed over.
    QString version = greeting.mid(at + marker.size() + 1);
    // The version ends at the next space, so a greeting may carry further words after it. With
    // nothing behind the marker the result is empty, as for a greeting that is not "OK".
    const qsizetype space = version.indexOf(u' ');
    if (space >= 0) {
        version.truncate(space);
    }
    return version;
}

bool isOkReply(const QString& reply)
{
    // The whole first word is compared, so "OKAY" is no success.
    return commandWord(reply) == NoteProtocol::Ok;
}

QStringList noteCommands(const NoteData& note)
{
    using namespace NoteProtocol;
    auto with = [](QStringView word, const QString& parameter) {
        return word.toString() + u' ' + parameter;
    };
    auto flag = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };

    QStringList commands;
    commands << Command::NoteNew.toString();
    if (!note.text.isEmpty()) {
        // Only CR LF splits; a lone line feed stays inside its piece. The text "a\r\n" gives
        // "NOTE_TEXT a" and "NOTE_TEXT " with nothing behind the space, which keeps the trailing
        // line break.
        for (const QString& piece : note.text.split(QStringLiteral("\r\n"))) {
            commands << with(Command::NoteText, piece);
        }
    }
    commands << with(Command::NoteFontSize, QString::number(note.fontSize))
             << with(Command::NoteFontBold, flag(note.bold))
             << with(Command::NoteFontItalic, flag(note.italic))
             << with(Command::NoteFontUnderlined, flag(note.underlined))
             << with(Command::NoteFontAlignment, QString::number(note.alignment))
             << with(Command::NoteColor, QString::number(note.color))
             << Command::NoteFinished.toString();
    return commands;
}

Sendability sendability(const NoteData& note, NoteProtocol::TextEncoding encoding)
{
    const bool utf8 = encoding == NoteProtocol::TextEncoding::Utf8;
    qsizetype textLength = 0;
    bool first = true;
    for (const QString& command : noteCommands(note)) {
        // The line in bytes, as the receiver limits it (without CR LF).
        const qsizetype bytes = NoteProtocol::encodeLine(command, encoding).size() - 2;
        // The first overlong line decides, so a note that breaks both limits is reported as
        // LineTooLong.
        if (bytes > NoteProtocol::MaxLineLength) {
            return Sendability::LineTooLong;
        }
        if (command.startsWith(NoteProtocol::Command::NoteText)) {
            // In characters (UTF-16 units) as the receiver decodes them: one per byte in
            // Windows-1252, the text's own length in UTF-8.
            const qsizetype prefix = NoteProtocol::Command::NoteText.size() + 1;
            const qsizetype piece = utf8 ? command.size() - prefix : bytes - prefix;
            // Adds back the CR LF that the splitting took out, for each piece but the first:
            // "ab\r\ncd" counts 2 + 2 + 2 = 6.
            textLength += piece + (first ? 0 : 2);
            first = false;
        }
    }
    return textLength > NoteProtocol::MaxNoteLength ? Sendability::NoteTooLong
                                                    : Sendability::Sendable;
}

bool needsUtf8(const QList<NoteData>& notes)
{
    // One such note is enough to ask for UTF-8 for the whole list; an empty list needs none.
    return std::any_of(notes.begin(), notes.end(),
                       [](const NoteData& note) { return !Cp1252::canEncode(note.text); });
}

QString sendabilityText(Sendability sendability, NoteProtocol::TextEncoding encoding)
{
    switch (sendability) {
    case Sendability::Sendable:
        break;
    case Sendability::LineTooLong:
        if (encoding == NoteProtocol::TextEncoding::Utf8) {
            // The limit is in bytes: in UTF-8 an umlaut takes two, an emoji four.
            return QCoreApplication::translate("NoteProtocolSender",
                                               "Eine ihrer Zeilen ist länger als %1 Byte (ein "
                                               "Umlaut zählt zwei, ein Emoji vier).")
                .arg(NoteProtocol::MaxLineLength - 10);
        }
        return QCoreApplication::translate("NoteProtocolSender",
                                           "Eine ihrer Zeilen ist länger als %1 Zeichen.")
            .arg(NoteProtocol::MaxLineLength - 10);
    case Sendability::NoteTooLong:
        return QCoreApplication::translate("NoteProtocolSender",
                                           "Ihr Text ist länger als %1 Zeichen.")
            .arg(NoteProtocol::MaxNoteLength);
    }
    return QString();
}

} // namespace NoteProtocolSender
