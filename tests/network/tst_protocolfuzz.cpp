// Random and mutated byte streams against the receiver's interpreter, in bounded time with fixed
// seeds. Whatever arrives, in whatever split: no crash, every reply has one of the protocol's
// shapes and quotes the line it answers, the buffer stays bounded, only valid notes come out, and
// the split does not change the outcome.
#include "network/protocol.h"
#include "network/protocolreceiver.h"
#include "network/protocolsender.h"
#include "platform/cp1252.h"
#include "support/coretestenv.h"

#include <QRandomGenerator>
#include <QtTest>

using Receiver = NoteProtocolReceiver;
using Step = NoteProtocolReceiver::Step;

namespace {

// Command words for random lines. The lower-case "note_new" probes how the receiver treats case,
// and the empty word yields either an empty line or, with a parameter, a line that starts with a
// space.
const char* const Words[] = {"NOTE_NEW",
                             "NOTE_TEXT",
                             "NOTE_FONT_SIZE",
                             "NOTE_FONT_BOLD",
                             "NOTE_FONT_ITALIC",
                             "NOTE_FONT_UNDERLINED",
                             "NOTE_FONT_ALIGNMENT",
                             "NOTE_COLOR",
                             "NOTE_FINISHED",
                             "QUIT",
                             "UTF8",
                             "note_new",
                             ""};
// Parameters at the edges of what a command may take: fractions, numbers beyond a 32-bit int,
// padding, an exponent, plain text and nothing at all. The escaped ones are bytes above 0x7F,
// among them whole UTF-8 sequences and a three-byte one that lacks its last byte, so both readings
// of a line's text are exercised.
const char* const Parameters[] = {
    "0",        "1",          "2",          "12",           "7",        "25.5",  "-0.5",
    "65535",    "255",        "16776960",   "65280",        "16711680", "abc",   " 8 ",
    "1e3",      "",           "9999999999", "2147483647.5", "\x80\xFF", "x y z", "\xF0\x9F\x98\x80",
    "\xE2\x9C", "K\xC3\xA4se"};

QByteArray randomToken(QRandomGenerator& rng)
{
    // Cases 3 and 4 both fall to the default, so two tokens in five are command lines. The others
    // are raw bytes, a full line end or half of one.
    switch (rng.bounded(5)) {
    case 0: {
        QByteArray raw(rng.bounded(1, 12), Qt::Uninitialized);
        for (char& c : raw) {
            c = char(rng.bounded(256));
        }
        return raw;
    }
    case 1:
        return "\r\n";
    case 2:
        return QByteArray(rng.bounded(2) ? "\r" : "\n");
    default: {
        QByteArray line = Words[rng.bounded(int(std::size(Words)))];
        // Two lines in three get a parameter. The empty parameter leaves a trailing space after
        // the word, which is a different line from the word alone.
        if (rng.bounded(3)) {
            line += ' ';
            line += Parameters[rng.bounded(int(std::size(Parameters)))];
        }
        return line + "\r\n";
    }
    }
}

// Joins 1 to 39 tokens with nothing between them, so raw bytes run into the command after them and
// the stream may stop in the middle of a line.
QByteArray randomStream(QRandomGenerator& rng)
{
    QByteArray s;
    const int tokens = rng.bounded(1, 40);
    for (int i = 0; i < tokens; ++i) {
        s += randomToken(rng);
    }
    return s;
}

QByteArray mutate(QRandomGenerator& rng, QByteArray bytes)
{
    const int edits = rng.bounded(1, 6);
    // An edit may remove the last byte, and the next one needs a valid position, hence the check
    // for an empty array on every turn.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const int at = rng.bounded(int(bytes.size()));
        switch (rng.bounded(6)) {
        case 0:
            // Flips a single bit: with bit 5, 'N' (0x4E) becomes 'n' (0x6E).
            bytes[at] = char(bytes[at] ^ (1 << rng.bounded(8)));
            break;
        case 1:
            bytes[at] = char(rng.bounded(256));
            break;
        case 2:
            bytes.insert(at, "\r\n");
            break;
        case 3:
            bytes.remove(at, rng.bounded(1, 6));
            break;
        case 4: { // repeat a piece
            const QByteArray piece = bytes.mid(at, rng.bounded(1, 30));
            bytes.insert(rng.bounded(int(bytes.size())), piece);
            break;
        }
        case 5:
            // Lowers the byte as a Latin-1 character. Without the cast to uchar, a byte such as
            // 0xC4 would be sign-extended where char is signed and be looked up as a huge code
            // point.
            bytes[at] = char(QChar::toLower(uint(uchar(bytes[at]))));
            break;
        }
    }
    return bytes;
}

NoteData randomNote(QRandomGenerator& rng)
{
    // CR and LF are drawn separately, so a text can hold lone ones as well as pairs. The euro sign
    // and 0x00E4 exist in Windows-1252, while 0x2713 and 0x4E2D do not, so a note sent in that
    // encoding can lose characters.
    static const char16_t pool[] = {u'a',   u'Z',   u' ',   u'\r',  u'\n',  u'\t',
                                    0x20AC, 0x00E4, 0x0000, 0x0081, 0x2713, 0x4E2D};
    NoteData d;
    const int n = rng.bounded(0, 30);
    for (int i = 0; i < n; ++i) {
        d.text.append(QChar(pool[rng.bounded(int(std::size(pool)))]));
    }
    d.color = NoteColor::Palette[rng.bounded(4)];
    // The upper bound of bounded() is exclusive; the + 1 lets the largest size occur.
    d.fontSize = rng.bounded(MinFontSize, MaxFontSize + 1);
    d.bold = rng.bounded(2);
    d.italic = rng.bounded(2);
    d.underlined = rng.bounded(2);
    d.alignment = rng.bounded(3);
    return d;
}

// What one drive() produced: the steps of all deliveries in order, with firstFailure as an index
// into them, or -1 if no step failed.
struct Run {
    QList<Step> steps;
    int firstFailure = -1; // index of the first step that emptied the buffer
};

// Feeds the stream in pieces cut at random (or whole for maxPiece 0) and checks what must hold
// after every delivery.
Run drive(const QByteArray& stream, QRandomGenerator& rng, int maxPiece)
{
    Receiver r;
    r.greeting();
    Run run;
    qsizetype at = 0;
    bool closed = false;
    while (at < stream.size()) {
        // For maxPiece 0 nothing is drawn from rng and the loop runs once. Otherwise a piece has 1
        // to maxPiece bytes; mid() clips the last one, and at may then pass the end, which ends
        // the loop.
        const qsizetype n = maxPiece == 0 ? stream.size() : rng.bounded(1, maxPiece + 1);
        const QList<Step> steps = r.feed(stream.mid(at, n));
        at += n;
        for (const Step& s : steps) {
            if (closed) {
                // qFail() marks the test failed but does not return, and QFAIL would not compile
                // in a function that returns a Run. The run goes on, and the test asks
                // currentTestFailed() afterwards.
                QTest::qFail("a step after the connection was to close", __FILE__, __LINE__);
            }
            closed = s.close;
            if (s.failure && run.firstFailure < 0) {
                run.firstFailure = int(run.steps.size());
            }
            run.steps.append(s);
        }
        // Checked after each delivery, since a buffer that grew too far could be drained again by
        // the end. It holds for a whole stream too: what feed() leaves behind must be bounded
        // however much it was given.
        if (r.bufferedBytes() > NoteProtocol::MaxLineLength + 1) {
            QTest::qFail("buffer beyond the line limit", __FILE__, __LINE__);
        }
    }
    if (closed != (r.state() == Receiver::State::Closed)) {
        QTest::qFail("close step and state disagree", __FILE__, __LINE__);
    }
    return run;
}

// The reply's shape and its quote of the line.
bool replyFits(const Step& s)
{
    // A step without a line must be silent: no reply, no note, no close.
    if (s.line.isEmpty()) {
        return !s.hasReply() && !s.finishedNote && !s.close;
    }
    // As the receiver read it: Windows-1252, or UTF-8 once the peer asked for it.
    const QString line = s.text();
    if (s.reply == QStringLiteral("OK")) {
        return !s.failure;
    }
    // From here on the reply is not "OK", and a note may only come with "OK".
    if (s.finishedNote) {
        return false;
    }
    // These two replies are mere refusals: the step must carry no failure and leave the connection
    // open.
    if (s.reply == QStringLiteral("ERROR Invalid parameter: ") + line ||
        s.reply == QStringLiteral("ERROR Unknown command: ") + line) {
        return !s.failure && !s.close;
    }
    if (!s.failure) {
        return false;
    }
    // Gives, for instance, "ERROR Error during command execution: [5] Note could not be stored.
    // Offending command: " with the line after it.
    const QString prefix = QStringLiteral("ERROR Error during command execution: [") +
                           QString::number(int(*s.failure)) + QStringLiteral("] ") +
                           Receiver::failureDescription(*s.failure) +
                           QStringLiteral(". Offending command: ");
    // An overlong line is quoted with "..." after it, and this failure must also close the
    // connection.
    if (*s.failure == Receiver::Failure::LineTooLong) {
        return s.close && s.reply == prefix + line + QStringLiteral("...");
    }
    return s.reply == prefix + line;
}

bool noteFits(const NoteData& d)
{
    return d.fontSize >= MinFontSize && d.fontSize <= MaxFontSize && d.alignment >= 0 &&
           d.alignment <= 2 && (d.color == 0 || NoteColor::indexOf(d.color) >= 0);
}

// The macros return from this function only, so a caller has to ask currentTestFailed() before it
// goes on.
void checkRun(const Run& run)
{
    for (const Step& s : run.steps) {
        if (!replyFits(s)) {
            qWarning() << "line" << s.line.toHex() << "reply" << s.reply;
            QFAIL("reply does not fit its line");
        }
        if (s.finishedNote) {
            // "NOTE_FINISHED" has 13 characters, so index 13 is the first one after it. It must be
            // a space if it exists, which rules out a longer word such as "NOTE_FINISHEDX".
            QVERIFY(s.line.startsWith("NOTE_FINISHED") &&
                    (s.line.size() == 13 || s.line.at(13) == ' '));
            QVERIFY(noteFits(*s.finishedNote));
        }
    }
}

// Up to and including the first failure both runs saw the same lines in the same order.
void compareRuns(const Run& a, const Run& b)
{
    // A failure empties the buffer, and how many later lines were in it depends on the split, so
    // steps after it are not comparable. With firstFailure 4, steps 0 to 4 are compared.
    const int endA = a.firstFailure < 0 ? int(a.steps.size()) : a.firstFailure + 1;
    const int endB = b.firstFailure < 0 ? int(b.steps.size()) : b.firstFailure + 1;
    const int n = qMin(endA, endB);
    QCOMPARE(a.firstFailure, b.firstFailure);
    // Without a failure nothing was dropped, so both runs must have the same number of steps, not
    // just a common beginning.
    if (a.firstFailure < 0 && b.firstFailure < 0) {
        QCOMPARE(a.steps.size(), b.steps.size());
    }
    for (int i = 0; i < n; ++i) {
        QCOMPARE(a.steps[i].line, b.steps[i].line);
        QCOMPARE(a.steps[i].reply, b.steps[i].reply);
        QCOMPARE(a.steps[i].finishedNote.has_value(), b.steps[i].finishedNote.has_value());
    }
}

} // namespace

// Each test starts its own generator from its own seed, so a failing stream comes again whether
// the test runs alone or with the others.
class tst_ProtocolFuzz : public QObject {
    Q_OBJECT

private slots:
    void randomStreamsInRandomSplits()
    {
        QRandomGenerator rng(0x5EED0001);
        // The streams must reach every kind of outcome, or the run proves little.
        int finished = 0, failures = 0, invalid = 0, unknown = 0, closes = 0;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray stream = randomStream(rng);
            const Run whole = drive(stream, rng, 0);
            // The largest piece is 1 to 16 bytes. The 1 + matters: 0 would mean the whole stream
            // at once.
            const Run pieces = drive(stream, rng, 1 + rng.bounded(16));
            checkRun(whole);
            checkRun(pieces);
            compareRuns(whole, pieces);
            if (QTest::currentTestFailed()) {
                qWarning() << "stream" << stream.toHex();
                return;
            }
            // Counted on the whole delivery only, so that no stream counts twice.
            for (const Step& s : whole.steps) {
                finished += s.finishedNote.has_value();
                failures += s.failure.has_value();
                invalid += s.reply.startsWith(QStringLiteral("ERROR Invalid parameter: "));
                unknown += s.reply.startsWith(QStringLiteral("ERROR Unknown command: "));
                closes += s.close;
            }
        }
        QVERIFY(finished > 10);
        QVERIFY(failures > 10);
        QVERIFY(invalid > 10);
        QVERIFY(unknown > 10);
        QVERIFY(closes > 10);
    }

    void mutatedSessions()
    {
        QRandomGenerator rng(0x5EED0002);
        for (int i = 0; i < 3000; ++i) {
            QByteArray session;
            const int notes = rng.bounded(1, 4);
            for (int k = 0; k < notes; ++k) {
                for (const QString& c : NoteProtocolSender::noteCommands(randomNote(rng))) {
                    session += NoteProtocol::encodeLine(c);
                }
            }
            session += "QUIT\r\n";
            // The session is well-formed up to here. One to five edits leave most of a long one
            // intact, so the damage meets a receiver that is in the middle of a note.
            const QByteArray stream = mutate(rng, session);
            const Run whole = drive(stream, rng, 0);
            const Run pieces = drive(stream, rng, 1 + rng.bounded(64));
            checkRun(whole);
            checkRun(pieces);
            compareRuns(whole, pieces);
            if (QTest::currentTestFailed()) {
                qWarning() << "stream" << stream.toHex();
                return;
            }
        }
    }

    void sentNotesArriveIntact()
    {
        QRandomGenerator rng(0x5EED0003);
        for (int i = 0; i < 1000; ++i) {
            NoteData sent = randomNote(rng);
            if (rng.bounded(4) == 0) {
                sent.text += QStringLiteral("\U0001F600"); // a surrogate pair at the end
            }
            // Every other note over a connection that asked for UTF-8: it arrives whole; in
            // Windows-1252 it arrives as the code page holds it.
            const bool utf8 = i % 2 == 1;
            const NoteProtocol::TextEncoding encoding =
                utf8 ? NoteProtocol::TextEncoding::Utf8 : NoteProtocol::TextEncoding::Cp1252;
            QByteArray stream = utf8 ? QByteArray("UTF8\r\n") : QByteArray();
            for (const QString& c : NoteProtocolSender::noteCommands(sent)) {
                stream += NoteProtocol::encodeLine(c, encoding);
            }
            const Run run = drive(stream, rng, 1 + rng.bounded(32));
            QCOMPARE(run.firstFailure, -1);
            // No QUIT is sent, so the last step must be the one that finished the note.
            QVERIFY(!run.steps.isEmpty() && run.steps.last().finishedNote);
            NoteData got = *run.steps.last().finishedNote;
            QString text = utf8 ? sent.text : Cp1252::decode(Cp1252::encode(sent.text));
            while (text.startsWith(QStringLiteral("\r\n"))) {
                text.remove(0, 2); // leading empty lines do not arrive
            }
            QCOMPARE(got.text, text);
            // The text has been compared and the creation time is not under test; both are taken
            // from the sent note so that == judges the remaining fields.
            got.text = sent.text;
            got.creationTime = sent.creationTime;
            QVERIFY(got == sent);
        }
    }

    void longRunsWithoutLineEnds()
    {
        QRandomGenerator rng(0x5EED0004);
        for (int i = 0; i < 40; ++i) {
            QByteArray stream = randomStream(rng);
            // One letter repeated, from 100 bytes below the line limit to just under three times
            // the limit, so some runs may still fit in a line and others must overflow it.
            QByteArray run(
                rng.bounded(NoteProtocol::MaxLineLength - 100, 3 * NoteProtocol::MaxLineLength),
                'a' + char(rng.bounded(26)));
            if (rng.bounded(2)) {
                run += "\r\n";
            }
            // Any position may be drawn, including the very end, so the run can land inside a
            // command line and lengthen it.
            stream.insert(rng.bounded(int(stream.size()) + 1), run);
            // More input after the long run shows what the receiver does next: once it has closed,
            // drive() accepts no further step.
            stream += randomStream(rng);
            const Run whole = drive(stream, rng, 0);
            const Run pieces = drive(stream, rng, 1 + rng.bounded(20000));
            checkRun(whole);
            checkRun(pieces);
            compareRuns(whole, pieces);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }
};

TAVLIN_CORE_TEST_MAIN(tst_ProtocolFuzz)
#include "tst_protocolfuzz.moc"
