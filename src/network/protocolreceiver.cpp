/*
 * Interprets the receiving side of the note transfer as a state machine that owns no socket: bytes
 * go in, and steps come out with a reply, perhaps a finished note, and perhaps the request to
 * close. greeting() has to be called first, since no line is carried out before it. After that
 * receive() stores bytes and nextStep() carries out one line at a time, building a single note
 * until it is finished, replaced or dropped. Execution errors pass through failed(), which also
 * discards the buffered input; refused parameters and unknown commands leave buffer and note
 * alone.
 */
#include "network/protocolreceiver.h"

namespace {

// How much of an overlong line its refusal quotes.
constexpr qsizetype QuotedPrefix = 64;

QString invalidParameter(const QString& line)
{
    return QStringLiteral("ERROR Invalid parameter: ") + line;
}

QString unknownCommand(const QString& line)
{
    return QStringLiteral("ERROR Unknown command: ") + line;
}

} // namespace

// The text lands in the middle of the reply built by failed(), which adds the full stop itself.
QString NoteProtocolReceiver::failureDescription(Failure failure)
{
    switch (failure) {
    case Failure::NoNote:
        return QStringLiteral("No note under construction");
    case Failure::NumberRange:
        return QStringLiteral("Number outside the 32-bit range");
    case Failure::LineTooLong:
        return QStringLiteral("Line longer than %1 bytes").arg(NoteProtocol::MaxLineLength);
    case Failure::NoteTooLong:
        return QStringLiteral("Note longer than %1 characters").arg(NoteProtocol::MaxNoteLength);
    case Failure::NotStored:
        return QStringLiteral("Note could not be stored");
    }
    return {};
}

// Uses the encoding stored in the step, so a later switch of the receiver does not affect a reply
// still to be sent.
QByteArray NoteProtocolReceiver::Step::wireReply() const
{
    return hasReply() ? NoteProtocol::encodeLine(reply, encoding) : QByteArray();
}

// Call this before sending wireReply(): the step of a finished note already says "OK", and a
// failed store replaces that with an error.
void NoteProtocolReceiver::noteDelivered(Step& step, bool stored)
{
    step.noteStored = stored;
    if (!stored && step.finishedNote) {
        step = failed(std::move(step), Failure::NotStored, step.text());
    }
}

QString NoteProtocolReceiver::commandWord(const QString& line)
{
    const qsizetype space = line.indexOf(u' ');
    return space < 0 ? line : line.left(space);
}

// Only the first space separates, so further spaces belong to the parameter and note text keeps
// its indentation. A line without a space comes back whole, which makes a bare "NOTE_COLOR" fail
// as not numeric.
QString NoteProtocolReceiver::parameters(const QString& line)
{
    const qsizetype space = line.indexOf(u' ');
    return space < 0 ? line : line.mid(space + 1);
}

// Bytes received before this call are kept and wait for it. A closed receiver stays closed.
QByteArray NoteProtocolReceiver::greeting()
{
    if (m_state == State::Greeting) {
        m_state = State::Idle;
    }
    return NoteProtocol::encodeLine(NoteProtocol::greetingLine());
}

void NoteProtocolReceiver::receive(QByteArrayView bytes)
{
    if (m_state != State::Closed) {
        m_buffer.append(bytes);
    }
}

// An unfinished note is discarded, and the closed state makes receive() ignore whatever still
// arrives.
void NoteProtocolReceiver::connectionLost()
{
    m_note.reset();
    m_buffer.clear();
    m_state = State::Closed;
}

std::optional<NoteProtocolReceiver::Step> NoteProtocolReceiver::nextStep()
{
    if (m_state == State::Greeting || m_state == State::Closed) {
        return std::nullopt;
    }
    // The limit holds for a line however it arrived: whole or in pieces, finished or not.
    if (m_buffer.firstLineLength() > NoteProtocol::MaxLineLength) {
        // A line of exactly 65536 bytes passes, one of 65537 is refused.
        return tooLong();
    }
    std::optional<QByteArray> line = m_buffer.takeLine();
    if (!line) {
        return std::nullopt;
    }
    Step step = carryOut(std::move(*line));
    step.encoding = m_encoding;
    return step;
}

// Carries out every complete line before returning, so a noteDelivered() failure on one of these
// steps comes too late to stop the lines behind it. Taking steps singly with nextStep() lets that
// failure discard them.
QList<NoteProtocolReceiver::Step> NoteProtocolReceiver::feed(QByteArrayView bytes)
{
    receive(bytes);
    QList<Step> steps;
    while (std::optional<Step> step = nextStep()) {
        steps.append(std::move(*step));
    }
    return steps;
}

NoteProtocolReceiver::Step NoteProtocolReceiver::failed(Step step, Failure failure,
                                                        const QString& quoted)
{
    // The number in brackets is the enum value, so reordering Failure changes what peers receive.
    step.reply = QStringLiteral("ERROR Error during command execution: [") +
                 QString::number(static_cast<int>(failure)) + QStringLiteral("] ") +
                 failureDescription(failure) + QStringLiteral(". Offending command: ") + quoted;
    step.failure = failure;
    // Whatever came behind the failed line is lost; the note stays as it was.
    m_buffer.clear();
    return step;
}

NoteProtocolReceiver::Step NoteProtocolReceiver::tooLong()
{
    Step step;
    // Copy the prefix now, because failed() empties the buffer.
    step.line = m_buffer.peek(QuotedPrefix);
    step.close = true;
    step.encoding = m_encoding;
    const QString quoted = step.text() + QStringLiteral("...");
    step = failed(std::move(step), Failure::LineTooLong, quoted);
    m_note.reset();
    m_state = State::Closed;
    return step;
}

NoteProtocolReceiver::Step NoteProtocolReceiver::carryOut(QByteArray lineBytes)
{
    using namespace NoteProtocol;
    Step step;
    step.line = std::move(lineBytes);
    if (step.line.isEmpty()) {
        return step; // an empty line is ignored without a reply
    }
    const QString line = NoteProtocol::decodeLine(step.line, m_encoding);
    const QString word = commandWord(line);
    const QString parameter = parameters(line);
    const QString ok = Ok.toString();

    if (word == Command::NoteNew) {
        // A note still under construction is replaced without being delivered.
        m_note = NoteData(); // empty text and the defaults of a new note window
        m_state = State::Building;
        step.reply = ok;
        return step;
    }
    if (word == Command::Quit) {
        m_note.reset();
        m_buffer.clear(); // nothing after "QUIT" is carried out: there is no one to answer
        m_state = State::Closed;
        step.reply = ok;
        step.close = true;
        return step;
    }
    // This line itself was decoded with the previous encoding. nextStep() stamps its reply with
    // the new one, which makes no difference to the bytes of "OK".
    if (word == Command::Utf8) {
        // From the next line on, this connection's text is UTF-8; a note under construction
        // stays as it is.
        m_encoding = TextEncoding::Utf8;
        step.reply = ok;
        return step;
    }
    if (word == Command::NoteText) {
        if (!m_note) {
            return failed(std::move(step), Failure::NoNote, line);
        }
        // The 2 is the CR LF joining the lines: 5 characters so far and a parameter of 3 make 10.
        // Checking before appending keeps the note from ever exceeding the limit.
        const qsizetype grown =
            m_note->text.size() + (m_note->text.isEmpty() ? 0 : 2) + parameter.size();
        if (grown > MaxNoteLength) {
            // The note is dropped: what follows of it finds no note under construction.
            m_note.reset();
            m_state = State::Idle;
            return failed(std::move(step), Failure::NoteTooLong,
                          line.left(QuotedPrefix) + QStringLiteral("..."));
        }
        if (m_note->text.isEmpty()) {
            m_note->text = parameter;
        } else {
            m_note->text += QStringLiteral("\r\n") + parameter;
        }
        step.reply = ok;
        return step;
    }
    if (word == Command::NoteFinished) {
        if (!m_note) {
            return failed(std::move(step), Failure::NoNote, line);
        }
        m_note->creationTime = m_stamps.now();
        step.finishedNote = std::move(m_note);
        // A moved-from optional still counts as holding a value; without the reset, later commands
        // would find a note here.
        m_note.reset();
        m_state = State::Idle;
        step.reply = ok;
        return step;
    }

    // The numeric commands: not numeric or outside the command's range is an invalid
    // parameter; a value beyond 32 bits and a missing note fail as execution errors.
    struct Numeric {
        QStringView word;
        qint32 min;
        qint32 max;
        void (*apply)(NoteData&, qint32);
    };
    static const Numeric numeric[] = {
        {Command::NoteFontSize, MinFontSize, MaxFontSize,
         [](NoteData& d, qint32 v) { d.fontSize = v; }},
        {Command::NoteFontBold, 0, 1, [](NoteData& d, qint32 v) { d.bold = v != 0; }},
        {Command::NoteFontItalic, 0, 1, [](NoteData& d, qint32 v) { d.italic = v != 0; }},
        {Command::NoteFontUnderlined, 0, 1, [](NoteData& d, qint32 v) { d.underlined = v != 0; }},
        {Command::NoteFontAlignment, 0, 2, [](NoteData& d, qint32 v) { d.alignment = v; }},
        {Command::NoteColor, 0, 0, [](NoteData& d, qint32 v) { d.color = v; }},
    };
    for (const Numeric& cmd : numeric) {
        if (word != cmd.word) {
            continue;
        }
        // The range applies to the rounded value: "NOTE_FONT_BOLD 0.5" becomes 0 and is accepted,
        // "NOTE_FONT_BOLD 1.5" becomes 2 and is refused.
        const Number n = parseNumber(parameter);
        if (n.kind == Number::Kind::NotNumeric) {
            step.reply = invalidParameter(line);
            return step;
        }
        if (n.kind == Number::Kind::OutOfRange) {
            return failed(std::move(step), Failure::NumberRange, line);
        }
        // Colours are checked by lookup, so the 0, 0 in the colour row of the table is not a range
        // and goes unread.
        const bool fits = cmd.word == Command::NoteColor ? ::NoteColor::indexOf(n.value) >= 0
                                                         : n.value >= cmd.min && n.value <= cmd.max;
        if (!fits) {
            step.reply = invalidParameter(line);
            return step;
        }
        // Checked last, so a bad parameter is reported as such even without a note, and the lines
        // behind it survive.
        if (!m_note) {
            return failed(std::move(step), Failure::NoNote, line);
        }
        cmd.apply(*m_note, n.value);
        step.reply = ok;
        return step;
    }

    // The connection stays open and the note is kept, so a sender may try a command unknown here
    // and carry on.
    step.reply = unknownCommand(line);
    return step;
}
