/*
 * Drives both ends of the note protocol in memory, without a socket. Bytes go into a receiver,
 * which cuts them at CR LF and returns one step per line with the reply, any finished note and
 * whether to close. The sender's side turns a note into command lines, and several tests feed
 * these straight back into a receiver to prove that both ends agree. A receiver carries out
 * nothing until its greeting has been fetched, so the tests start from helpers that do this and,
 * where needed, begin a note. The rest pins down number parsing, size limits, error recovery and
 * the two text encodings.
 */
#include "network/protocol.h"
#include "network/protocolreceiver.h"
#include "network/protocolsender.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "support/coretestenv.h"

#include <QtTest>

using Receiver = NoteProtocolReceiver;
using Step = NoteProtocolReceiver::Step;

namespace {

// Kept up to the space before the quoted line, so that a test appends the offending line itself.
// This error also throws away whatever else is in the receive buffer.
const QString NoNote = QStringLiteral("ERROR Error during command execution: [1] No note under "
                                      "construction. Offending command: ");
// Used for numbers that are well formed but, after rounding, do not fit 32 bits. A number that
// fits but is not allowed for its command gives "Invalid parameter" instead.
const QString Range = QStringLiteral("ERROR Error during command execution: [2] Number outside the "
                                     "32-bit range. Offending command: ");

// Fetches the greeting and drops its bytes. Without that call the receiver would only collect
// lines and answer none of them.
Receiver greeted()
{
    Receiver r;
    r.greeting();
    return r;
}

// A receiver with a fresh, empty note. It stops with qFatal() because QCOMPARE leaves the function
// with a plain return, which does not compile in a function that returns a value.
Receiver building()
{
    Receiver r = greeted();
    const QList<Step> steps = r.feed("NOTE_NEW\r\n");
    if (steps.size() != 1 || steps[0].reply != QStringLiteral("OK")) {
        qFatal("NOTE_NEW not answered");
    }
    return r;
}

// Every reply the steps send, as the bytes on the wire.
QByteArray wire(const QList<Step>& steps)
{
    // A step for an empty line adds nothing here, as its wire reply is empty.
    QByteArray out;
    for (const Step& s : steps) {
        out += s.wireReply();
    }
    return out;
}

// The reply texts without CR LF. Steps without a reply are skipped, so this list can be shorter
// than the list of steps.
QStringList replies(const QList<Step>& steps)
{
    QStringList out;
    for (const Step& s : steps) {
        if (s.hasReply()) {
            out << s.reply;
        }
    }
    return out;
}

// The example of a complete exchange: a yellow, bold, 12-point, left-aligned note "Einkaufen",
// "Brot"; sender's lines and receiver's lines, each with CR LF.
const QByteArray ExampleSent = "NOTE_NEW\r\n"
                               "NOTE_TEXT Einkaufen\r\n"
                               "NOTE_TEXT Brot\r\n"
                               "NOTE_FONT_SIZE 12\r\n"
                               "NOTE_FONT_BOLD 1\r\n"
                               "NOTE_FONT_ITALIC 0\r\n"
                               "NOTE_FONT_UNDERLINED 0\r\n"
                               "NOTE_FONT_ALIGNMENT 0\r\n"
                               "NOTE_COLOR 65535\r\n"
                               "NOTE_FINISHED\r\n"
                               "QUIT\r\n";

// Italic and underlined stay at their defaults, and the sender still writes both as 0. The text
// holds its two lines joined by CR LF, which become two "NOTE_TEXT" lines. The creation time is
// not part of the exchange; the receiver sets it.
NoteData exampleNote()
{
    NoteData d;
    d.text = QStringLiteral("Einkaufen\r\nBrot");
    d.color = NoteColor::Yellow;
    d.bold = true;
    d.fontSize = 12;
    d.alignment = NoteAlignment::Left;
    return d;
}

} // namespace

Q_DECLARE_METATYPE(NoteData)

class tst_Protocol : public QObject {
    Q_OBJECT

private slots:
    void sendability_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<int>("expected");
        using S = NoteProtocolSender::Sendability;
        // The limit counts the command word and its space but not the CR LF. With 65536 bytes a
        // line, 65526 remain for the text.
        const int lineRoom = int(NoteProtocol::MaxLineLength) - 10; // after "NOTE_TEXT "
        QTest::newRow("short") << QStringLiteral("Brot") << false << int(S::Sendable);
        QTest::newRow("a line at the limit")
            << QString(lineRoom, u'x') << false << int(S::Sendable);
        QTest::newRow("a line past the limit")
            << QString(lineRoom + 1, u'x') << false << int(S::LineTooLong);
        // The emoji takes two QChars, so the string is 65527 long, one more than the room. It is
        // sent as a single "?", though, which makes 65526 bytes and fits: the check must count
        // encoded bytes, not string length.
        QTest::newRow("an emoji counts as the one byte it is sent as")
            << (QString(lineRoom - 1, u'x') + QStringLiteral("\U0001F600")) << false
            << int(S::Sendable);
        QTest::newRow("utf8: an emoji counts as its four bytes")
            << (QString(lineRoom - 4, u'x') + QStringLiteral("\U0001F600")) << true
            << int(S::Sendable);
        QTest::newRow("utf8: one byte more is too long")
            << (QString(lineRoom - 3, u'x') + QStringLiteral("\U0001F600")) << true
            << int(S::LineTooLong);
        // 65526 / 2 + 1 = 32764 umlauts. At two bytes each that is 65528, two past the room; the
        // next row sends the same text in Windows-1252 with 32764 bytes.
        QTest::newRow("utf8: an umlaut is two bytes")
            << QString(lineRoom / 2 + 1, QChar(0xE4)) << true << int(S::LineTooLong);
        QTest::newRow("cp1252: an umlaut is one byte")
            << QString(lineRoom / 2 + 1, QChar(0xE4)) << false << int(S::Sendable);
        // Each line alone is well within the line limit, so only the whole note can be refused: 70
        // * 60000 characters plus 69 line breaks of two make 4200138, above 4194304. With 69 lines
        // it is 4140136.
        QStringList lines(70, QString(60000, u'z'));
        QTest::newRow("many lines past the note limit")
            << lines.join(QStringLiteral("\r\n")) << false << int(S::NoteTooLong);
        QStringList fewer(69, QString(60000, u'z'));
        QTest::newRow("many lines within the note limit")
            << fewer.join(QStringLiteral("\r\n")) << false << int(S::Sendable);
        // An emoji is two characters to the receiver in UTF-8, one "?" in Windows-1252.
        // 132 lines of 16000 emoji: 64000 bytes a line in UTF-8, 32000 characters.
        const QStringList emoji(132, QStringLiteral("\U0001F600").repeated(16000));
        // A line of 64000 bytes still passes the line limit. 132 * 32000 = 4224000 characters
        // exceed the note limit, while the 2112000 of the next row do not.
        QTest::newRow("utf8: emoji count twice toward the note limit")
            << emoji.join(QStringLiteral("\r\n")) << true << int(S::NoteTooLong);
        QTest::newRow("cp1252: the same emoji are one character each")
            << emoji.join(QStringLiteral("\r\n")) << false << int(S::Sendable);
    }
    void sendability()
    {
        QFETCH(QString, text);
        QFETCH(bool, utf8);
        QFETCH(int, expected);
        const NoteProtocol::TextEncoding encoding =
            utf8 ? NoteProtocol::TextEncoding::Utf8 : NoteProtocol::TextEncoding::Cp1252;
        NoteData d;
        d.text = text;
        QCOMPARE(int(NoteProtocolSender::sendability(d, encoding)), expected);
        // What the check lets through, a receiver of this program takes whole.
        if (expected == int(NoteProtocolSender::Sendability::Sendable)) {
            NoteProtocolReceiver receiver;
            receiver.greeting();
            // The switch has to come first, since a new receiver reads lines as Windows-1252 and
            // would take each UTF-8 byte for a character.
            QByteArray wire = utf8 ? QByteArray("UTF8\r\n") : QByteArray();
            for (const QString& command : NoteProtocolSender::noteCommands(d)) {
                wire += NoteProtocol::encodeLine(command, encoding);
            }
            // Stays empty if no step delivers a note, which the check after the loop would report.
            std::optional<NoteData> finished;
            for (const NoteProtocolReceiver::Step& step : receiver.feed(wire)) {
                QVERIFY2(!step.failure, qPrintable(step.reply.left(80)));
                if (step.finishedNote) {
                    finished = step.finishedNote;
                }
            }
            QVERIFY(finished);
            // Windows-1252 loses what it cannot express. The fair comparison is therefore the text
            // after one round trip, in which an emoji has become "?".
            QCOMPARE(finished->text, utf8 ? text : Cp1252::decode(Cp1252::encode(text)));
        }
    }

    void greetingIsTheFixedLine()
    {
        Receiver r;
        QCOMPARE(r.state(), Receiver::State::Greeting);
        // Lines that come before the greeting has gone out wait for it.
        QVERIFY(r.feed("NOTE_NEW\r\n").isEmpty());
        // Returns the greeting and opens the receiver for commands, but does not carry out the
        // line that is already waiting. The next feed() does that, even one with no new bytes.
        const QByteArray greeting = r.greeting();
        QCOMPARE(greeting, QByteArray("OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY\r\n"));
        // The length of the line without its CR LF; on the wire it is 46 bytes.
        QCOMPARE(NoteProtocol::greetingLine().size(), 44);
        QCOMPARE(r.state(), Receiver::State::Idle);
        const QList<Step> steps = r.feed("");
        QCOMPARE(replies(steps), QStringList{QStringLiteral("OK")});
        QCOMPARE(r.state(), Receiver::State::Building);
        QCOMPARE(NoteProtocol::Port, quint16(5998));
    }

    void exampleExchangeAsBytes()
    {
        // Has to live until the lines have been fed: the receiver reads the clock when it handles
        // "NOTE_FINISHED", and the expected creation time below is made from the same moment.
        FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        // The sender's side writes exactly the example's lines for the example note.
        QByteArray sent;
        for (const QString& command : NoteProtocolSender::noteCommands(exampleNote())) {
            sent += NoteProtocol::encodeLine(command);
        }
        // The commands of a note end with "NOTE_FINISHED". "QUIT" belongs to the connection, so it
        // is added separately.
        sent += NoteProtocol::encodeLine(NoteProtocol::Command::Quit);
        QCOMPARE(sent, ExampleSent);

        // The receiver greets and answers each of the eleven lines with "OK", then closes.
        Receiver r;
        QByteArray answered = r.greeting();
        const QList<Step> steps = r.feed(sent);
        answered += wire(steps);
        QCOMPARE(answered, QByteArray("OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY\r\n") +
                               QByteArray("OK\r\n").repeated(11));
        QCOMPARE(steps.size(), 11);
        QCOMPARE(r.state(), Receiver::State::Closed);
        QVERIFY(steps.last().close);
        // Steps 0 to 9 are the ten lines of the note, step 10 is "QUIT". Closing on an earlier
        // step would cut off replies that the sender is still waiting for.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(!steps[i].close);
        }
        // Only the reply to "NOTE_FINISHED" carries the note.
        for (int i = 0; i < 11; ++i) {
            QCOMPARE(steps[i].finishedNote.has_value(), i == 9);
        }
        NoteData expected = exampleNote();
        // No command carries a time, so the receiver's own clock has to supply it.
        expected.creationTime = Platform::creationTimeText(clock.time);
        QCOMPARE(*steps[9].finishedNote, expected);

        // The sender reads the greeting as a 1.0.0 peer and each reply as success.
        QCOMPARE(NoteProtocolSender::remoteProtocolVersion(NoteProtocol::greetingLine()),
                 QStringLiteral("1.0.0"));
        for (const Step& s : steps) {
            QVERIFY(NoteProtocolSender::isOkReply(s.reply));
        }
    }

    void anySplitGivesTheSameExchange()
    {
        // A fixed clock: the finished notes carry the time they were finished.
        FakeClock clock(QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0)));
        // The reference is the exchange in one delivery. Every other way of cutting the same bytes
        // has to give the same replies and the same number of steps.
        const QList<Step> whole = greeted().feed(ExampleSent);
        // Both ends are included, so one of the two pieces is empty at cut 0 and at the last cut.
        // Among the cuts in between are those that separate a CR from its LF.
        for (qsizetype cut = 0; cut <= ExampleSent.size(); ++cut) {
            Receiver r = greeted();
            QList<Step> steps = r.feed(ExampleSent.left(cut));
            steps += r.feed(ExampleSent.mid(cut));
            QCOMPARE(wire(steps), wire(whole));
            QCOMPARE(steps.size(), whole.size());
        }
        Receiver r = greeted();
        QList<Step> steps;
        // The extreme case: each byte is a delivery of its own, so most calls return no step and
        // the eleven steps gather one by one.
        for (char c : ExampleSent) {
            steps += r.feed(QByteArray(1, c));
        }
        QCOMPARE(wire(steps), wire(whole));
        QVERIFY(steps[9].finishedNote && *steps[9].finishedNote == *whole[9].finishedNote);
    }

    // Each row gives a line, its reply, and the field to look at with the value it has afterwards.
    // For a refused line that value is the one a new note starts with: size 12, styles off,
    // alignment 0, colour 0.
    void commandTable_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        auto ok = QStringLiteral("OK");
        auto invalid = [](const char* l) {
            return QStringLiteral("ERROR Invalid parameter: ") + l;
        };
        auto unknown = [](const char* l) { return QStringLiteral("ERROR Unknown command: ") + l; };
        // For rows with an empty field name. The test then compares the whole note with a new one
        // instead of a single value.
        QVariant none;

        QTest::newRow("size 7") << QByteArray("NOTE_FONT_SIZE 7") << invalid("NOTE_FONT_SIZE 7")
                                << "size" << QVariant(12);
        QTest::newRow("size 26") << QByteArray("NOTE_FONT_SIZE 26") << invalid("NOTE_FONT_SIZE 26")
                                 << "size" << QVariant(12);
        QTest::newRow("size 8") << QByteArray("NOTE_FONT_SIZE 8") << ok << "size" << QVariant(8);
        QTest::newRow("size 25") << QByteArray("NOTE_FONT_SIZE 25") << ok << "size" << QVariant(25);
        QTest::newRow("size without space")
            << QByteArray("NOTE_FONT_SIZE") << invalid("NOTE_FONT_SIZE") << "size" << QVariant(12);
        QTest::newRow("size empty") << QByteArray("NOTE_FONT_SIZE ") << invalid("NOTE_FONT_SIZE ")
                                    << "size" << QVariant(12);
        // Exact halves go to the even neighbour: 12.5 becomes 12 and 13.5 becomes 14. Ordinary
        // rounding up would give 13 for the first.
        QTest::newRow("size 12.5 to even")
            << QByteArray("NOTE_FONT_SIZE 12.5") << ok << "size" << QVariant(12);
        QTest::newRow("size 13.5 to even")
            << QByteArray("NOTE_FONT_SIZE 13.5") << ok << "size" << QVariant(14);
        // Just past the half there is no tie any more, so this goes up to 13 although 12 is the
        // even neighbour.
        QTest::newRow("size 12.50001 up")
            << QByteArray("NOTE_FONT_SIZE 12.50001") << ok << "size" << QVariant(13);
        // The range of 8 to 25 is applied to the rounded number. So 7.5 is accepted as 8, while
        // 25.5 becomes 26 and is refused although the typed number looks closer to the range than
        // 26.
        QTest::newRow("size 7.5 to 8")
            << QByteArray("NOTE_FONT_SIZE 7.5") << ok << "size" << QVariant(8);
        QTest::newRow("size 25.5 to 26")
            << QByteArray("NOTE_FONT_SIZE 25.5") << invalid("NOTE_FONT_SIZE 25.5") << "size"
            << QVariant(12);
        QTest::newRow("size spaces around")
            << QByteArray("NOTE_FONT_SIZE   +9  ") << ok << "size" << QVariant(9);
        QTest::newRow("size exponent") << QByteArray("NOTE_FONT_SIZE 1e1")
                                       << invalid("NOTE_FONT_SIZE 1e1") << "size" << QVariant(12);
        QTest::newRow("size decimal comma")
            << QByteArray("NOTE_FONT_SIZE 9,5") << invalid("NOTE_FONT_SIZE 9,5") << "size"
            << QVariant(12);
        QTest::newRow("size trailing text")
            << QByteArray("NOTE_FONT_SIZE 12pt") << invalid("NOTE_FONT_SIZE 12pt") << "size"
            << QVariant(12);
        // The order of the checks decides the error: first whether it is a number at all, then
        // whether it fits 32 bits, and only then whether the command allows it.
        QTest::newRow("size beyond 32 bits")
            << QByteArray("NOTE_FONT_SIZE 99999999999") << Range + "NOTE_FONT_SIZE 99999999999"
            << "size" << QVariant(12);
        // The largest 32-bit number is odd, so the tie goes up to 2147483648, which no longer
        // fits.
        QTest::newRow("size rounds beyond 32 bits")
            << QByteArray("NOTE_FONT_SIZE 2147483647.5") << Range + "NOTE_FONT_SIZE 2147483647.5"
            << "size" << QVariant(12);
        QTest::newRow("size 32-bit maximum")
            << QByteArray("NOTE_FONT_SIZE 2147483647") << invalid("NOTE_FONT_SIZE 2147483647")
            << "size" << QVariant(12);
        // Here the tie goes to -2147483648, which is even and still fits. The number is therefore
        // merely not allowed as a size, and the reply is "Invalid parameter" rather than the
        // 32-bit error.
        QTest::newRow("size 32-bit minimum, half to even")
            << QByteArray("NOTE_FONT_SIZE -2147483648.5") << invalid("NOTE_FONT_SIZE -2147483648.5")
            << "size" << QVariant(12);
        // Eighteen digits, but the value is 10: leading zeros must not count toward the 32-bit
        // limit.
        QTest::newRow("size leading zeros")
            << QByteArray("NOTE_FONT_SIZE 000000000000000010") << ok << "size" << QVariant(10);

        QTest::newRow("bold abc") << QByteArray("NOTE_FONT_BOLD abc")
                                  << invalid("NOTE_FONT_BOLD abc") << "bold" << QVariant(false);
        QTest::newRow("bold 1") << QByteArray("NOTE_FONT_BOLD 1") << ok << "bold" << QVariant(true);
        QTest::newRow("bold 0.6") << QByteArray("NOTE_FONT_BOLD 0.6") << ok << "bold"
                                  << QVariant(true);
        // The switches use the same rounding and then accept only 0 and 1. So 0.5 turns bold off,
        // 0.6 turns it on, and 1.5 becomes 2 and is refused.
        QTest::newRow("bold 0.5 is 0")
            << QByteArray("NOTE_FONT_BOLD 0.5") << ok << "bold" << QVariant(false);
        QTest::newRow("bold 1.5 is 2")
            << QByteArray("NOTE_FONT_BOLD 1.5") << invalid("NOTE_FONT_BOLD 1.5") << "bold"
            << QVariant(false);
        QTest::newRow("bold -0.4 is 0")
            << QByteArray("NOTE_FONT_BOLD -0.4") << ok << "bold" << QVariant(false);
        QTest::newRow("bold 2") << QByteArray("NOTE_FONT_BOLD 2") << invalid("NOTE_FONT_BOLD 2")
                                << "bold" << QVariant(false);
        QTest::newRow("italic 1") << QByteArray("NOTE_FONT_ITALIC 1") << ok << "italic"
                                  << QVariant(true);
        QTest::newRow("italic -1") << QByteArray("NOTE_FONT_ITALIC -1")
                                   << invalid("NOTE_FONT_ITALIC -1") << "italic" << QVariant(false);
        QTest::newRow("underlined 1")
            << QByteArray("NOTE_FONT_UNDERLINED 1") << ok << "underlined" << QVariant(true);
        QTest::newRow("underlined x")
            << QByteArray("NOTE_FONT_UNDERLINED x") << invalid("NOTE_FONT_UNDERLINED x")
            << "underlined" << QVariant(false);
        QTest::newRow("alignment 2")
            << QByteArray("NOTE_FONT_ALIGNMENT 2") << ok << "alignment" << QVariant(2);
        QTest::newRow("alignment 1")
            << QByteArray("NOTE_FONT_ALIGNMENT 1") << ok << "alignment" << QVariant(1);
        QTest::newRow("alignment 3")
            << QByteArray("NOTE_FONT_ALIGNMENT 3") << invalid("NOTE_FONT_ALIGNMENT 3")
            << "alignment" << QVariant(0);
        QTest::newRow("alignment -1")
            << QByteArray("NOTE_FONT_ALIGNMENT -1") << invalid("NOTE_FONT_ALIGNMENT -1")
            << "alignment" << QVariant(0);

        // Only the colours of the palette are accepted, not every 24-bit number. Red sits in the
        // lowest byte: 255 is red and 65280 green, and their sum 65535 is yellow.
        QTest::newRow("colour yellow")
            << QByteArray("NOTE_COLOR 65535") << ok << "color" << QVariant(65535);
        QTest::newRow("colour green")
            << QByteArray("NOTE_COLOR 65280") << ok << "color" << QVariant(65280);
        QTest::newRow("colour red")
            << QByteArray("NOTE_COLOR 255") << ok << "color" << QVariant(255);
        QTest::newRow("colour blue")
            << QByteArray("NOTE_COLOR 16776960") << ok << "color" << QVariant(16776960);
        QTest::newRow("colour pure blue refused")
            << QByteArray("NOTE_COLOR 16711680") << invalid("NOTE_COLOR 16711680") << "color"
            << QVariant(0);
        // A new note itself has colour 0, yet a sender may not set it. The expected 0 here means
        // that nothing was changed.
        QTest::newRow("colour 0 refused")
            << QByteArray("NOTE_COLOR 0") << invalid("NOTE_COLOR 0") << "color" << QVariant(0);
        // Rounding comes before the comparison with the palette, so 254.6 counts as 255.
        QTest::newRow("colour rounded")
            << QByteArray("NOTE_COLOR 254.6") << ok << "color" << QVariant(255);
        QTest::newRow("colour beyond 32 bits")
            << QByteArray("NOTE_COLOR -3000000000") << Range + "NOTE_COLOR -3000000000"
            << "color" << QVariant(0);

        QTest::newRow("text") << QByteArray("NOTE_TEXT Hallo Welt") << ok << "text"
                              << QVariant(QStringLiteral("Hallo Welt"));
        // Just the one space after the command word is removed; further spaces in front and at the
        // end belong to the text.
        QTest::newRow("text keeps further spaces")
            << QByteArray("NOTE_TEXT   zwei  Leer ") << ok << "text"
            << QVariant(QStringLiteral("  zwei  Leer "));
        // Without a space the parameter is the whole line, so the command word itself becomes the
        // text. receiverWords() shows the same rule on its own.
        QTest::newRow("text without space")
            << QByteArray("NOTE_TEXT") << ok << "text" << QVariant(QStringLiteral("NOTE_TEXT"));
        // Only CR and LF together end a line. Either of them alone is ordinary text and reaches
        // the note.
        QTest::newRow("text with single CR and LF")
            << QByteArray("NOTE_TEXT a\rb\nc") << ok << "text"
            << QVariant(QStringLiteral("a\rb\nc"));
        QTest::newRow("text in Windows-1252")
            << QByteArray("NOTE_TEXT K\xE4se f\xFCr 5 \x80") << ok << "text"
            << QVariant(QString::fromUtf8("Käse für 5 €"));

        // Command words match exactly, including case, and end at the first space. A line that
        // starts with a space therefore has no known word in front and is refused too.
        QTest::newRow("lower case") << QByteArray("note_new") << unknown("note_new") << "" << none;
        QTest::newRow("mixed case")
            << QByteArray("Note_Text x") << unknown("Note_Text x") << "" << none;
        QTest::newRow("word run on")
            << QByteArray("NOTE_TEXTx") << unknown("NOTE_TEXTx") << "" << none;
        QTest::newRow("leading space")
            << QByteArray(" NOTE_NEW") << unknown(" NOTE_NEW") << "" << none;
        QTest::newRow("only spaces") << QByteArray("   ") << unknown("   ") << "" << none;
        // "NOTE_NEW" ignores what follows it. The note is simply replaced by another new one, so
        // it still compares equal to an empty note.
        QTest::newRow("new with parameter") << QByteArray("NOTE_NEW now") << ok << "" << none;
    }
    void commandTable()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, reply);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        Receiver r = building();
        const QList<Step> steps = r.feed(line + "\r\n");
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].line, line);
        QCOMPARE(steps[0].reply, reply);
        QCOMPARE(steps[0].wireReply(), Cp1252::encode(reply) + "\r\n");
        QVERIFY(!steps[0].close);
        QVERIFY(!steps[0].finishedNote);
        QCOMPARE(r.state(), Receiver::State::Building);
        QVERIFY(r.noteUnderConstruction());
        // A reference into the receiver's own note, good only as long as nothing further is fed.
        const NoteData& d = *r.noteUnderConstruction();
        if (field == "size") {
            QCOMPARE(d.fontSize, value.toInt());
        } else if (field == "bold") {
            QCOMPARE(d.bold, value.toBool());
        } else if (field == "italic") {
            QCOMPARE(d.italic, value.toBool());
        } else if (field == "underlined") {
            QCOMPARE(d.underlined, value.toBool());
        } else if (field == "alignment") {
            QCOMPARE(d.alignment, value.toInt());
        } else if (field == "color") {
            QCOMPARE(d.color, value.toInt());
        } else if (field == "text") {
            QCOMPARE(d.text, value.toString());
        } else {
            QCOMPARE(d, NoteData{QString()}); // nothing changed
        }
    }

    void noteCommandsWithoutNoteFail_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reply");
        auto invalid = [](const char* l) {
            return QStringLiteral("ERROR Invalid parameter: ") + l;
        };
        // All of these are valid in themselves, so the missing note is the only thing left to
        // complain about.
        for (const char* l : {"NOTE_TEXT hallo", "NOTE_TEXT", "NOTE_FINISHED", "NOTE_FONT_SIZE 12",
                              "NOTE_FONT_BOLD 1", "NOTE_FONT_ITALIC 0", "NOTE_FONT_UNDERLINED 1",
                              "NOTE_FONT_ALIGNMENT 2", "NOTE_COLOR 255"}) {
            QTest::newRow(l) << QByteArray(l) << NoNote + QLatin1String(l);
        }
        // The parameter check comes first.
        QTest::newRow("invalid before missing note")
            << QByteArray("NOTE_FONT_SIZE 30") << invalid("NOTE_FONT_SIZE 30");
        QTest::newRow("colour invalid before missing note")
            << QByteArray("NOTE_COLOR 1") << invalid("NOTE_COLOR 1");
        // Exponents are not read as numbers, so this is an invalid parameter and not a number
        // beyond 32 bits, however large it looks.
        QTest::newRow("range before missing note")
            << QByteArray("NOTE_FONT_BOLD 1e99") << invalid("NOTE_FONT_BOLD 1e99");
        // Two errors apply, no note and a number too large; the number is looked at first, so
        // error [2] wins over [1].
        QTest::newRow("32 bits before missing note")
            << QByteArray("NOTE_FONT_BOLD 12345678901") << Range + "NOTE_FONT_BOLD 12345678901";
    }
    void noteCommandsWithoutNoteFail()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, reply);
        Receiver r = greeted();
        const QList<Step> steps = r.feed(line + "\r\n");
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].reply, reply);
        // A failed command does not start a note, and the connection stays open for a proper
        // "NOTE_NEW".
        QCOMPARE(r.state(), Receiver::State::Idle);
        QVERIFY(!steps[0].close);
        QVERIFY(!steps[0].finishedNote);
    }

    void executionErrorDiscardsTheBuffer()
    {
        // "NOTE_TEXT" before any "NOTE_NEW": the error quotes it, and everything received with
        // it (complete lines and the start of a line) is gone.
        Receiver r = greeted();
        // Four pieces arrive at once, but only the first is answered. The "NOTE_NEW" right behind
        // it is lost as well, which is why the state below is still Idle.
        QList<Step> steps = r.feed("NOTE_TEXT vorher\r\nNOTE_NEW\r\nNOTE_TEXT b\r\nNOTE_TE");
        QCOMPARE(replies(steps), QStringList{NoNote + "NOTE_TEXT vorher"});
        QVERIFY(steps[0].failure == Receiver::Failure::NoNote);
        QCOMPARE(r.bufferedBytes(), 0);
        QCOMPARE(r.state(), Receiver::State::Idle);
        // The connection stays: the rest of the cut line arrives as a line of its own.
        steps = r.feed("XT c\r\nNOTE_NEW\r\n");
        QCOMPARE(replies(steps), (QStringList{QStringLiteral("ERROR Unknown command: XT c"),
                                              QStringLiteral("OK")}));
        QCOMPARE(r.state(), Receiver::State::Building);
    }

    void executionErrorKeepsTheNote()
    {
        Receiver r = building();
        r.feed("NOTE_TEXT erste\r\nNOTE_FONT_SIZE 20\r\n");
        // A copy, not a reference: it has to keep the state from before the failing lines.
        const NoteData before = *r.noteUnderConstruction();
        // The first line is only an invalid parameter, so reading goes on. The second exceeds 32
        // bits and drops the rest of the buffer, so "weg" never reaches the note. The note itself
        // survives both.
        const QList<Step> steps = r.feed("NOTE_FONT_SIZE 1e3\r\nNOTE_FONT_SIZE 5000000000\r\n"
                                         "NOTE_TEXT weg\r\n");
        QCOMPARE(replies(steps), (QStringList{QStringLiteral("ERROR Invalid parameter: "
                                                             "NOTE_FONT_SIZE 1e3"),
                                              Range + "NOTE_FONT_SIZE 5000000000"}));
        QCOMPARE(r.state(), Receiver::State::Building);
        QCOMPARE(*r.noteUnderConstruction(), before);
        // It can still be finished.
        const QList<Step> done = r.feed("NOTE_FINISHED\r\n");
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0].finishedNote->text, QStringLiteral("erste"));
        QCOMPARE(done[0].finishedNote->fontSize, 20);
    }

    void invalidParameterKeepsTheBuffer()
    {
        Receiver r = building();
        // Invalid parameters and unknown commands are refused one by one, and the lines behind
        // them are still carried out. This sets them apart from execution errors, which empty the
        // buffer.
        const QList<Step> steps = r.feed("NOTE_FONT_SIZE 7\r\nFOO\r\nNOTE_FONT_SIZE 9\r\n");
        QCOMPARE(replies(steps),
                 (QStringList{QStringLiteral("ERROR Invalid parameter: NOTE_FONT_SIZE 7"),
                              QStringLiteral("ERROR Unknown command: FOO"), QStringLiteral("OK")}));
        QCOMPARE(r.noteUnderConstruction()->fontSize, 9);
    }

    void emptyLinesGetNoReply()
    {
        Receiver r = greeted();
        // An empty line still yields a step, just without a reply: four lines give four steps and
        // one "OK". A sender that counts replies must not expect one for an empty line.
        const QList<Step> steps = r.feed("\r\n\r\nNOTE_NEW\r\n\r\n");
        QCOMPARE(steps.size(), 4);
        QCOMPARE(replies(steps), QStringList{QStringLiteral("OK")});
        QVERIFY(!steps[0].hasReply());
        QVERIFY(steps[0].wireReply().isEmpty());
    }

    void twoCommandsInOneSegment()
    {
        Receiver r = building();
        const QList<Step> steps = r.feed("NOTE_TEXT eins\r\nNOTE_COLOR 255\r\n");
        QCOMPARE(wire(steps), QByteArray("OK\r\nOK\r\n"));
        QCOMPARE(steps[0].line, QByteArray("NOTE_TEXT eins"));
        QCOMPARE(steps[1].line, QByteArray("NOTE_COLOR 255"));
        QCOMPARE(r.noteUnderConstruction()->text, QStringLiteral("eins"));
        QCOMPARE(r.noteUnderConstruction()->color, NoteColor::Red);
    }

    void partialLineWaitsForItsEnd()
    {
        Receiver r = greeted();
        QList<Step> steps = r.feed("NOTE_NEW\r\nNOTE_TE");
        QCOMPARE(steps.size(), 1);
        // The seven bytes of "NOTE_TE" wait in the buffer; the complete line before them has
        // already been taken out.
        QCOMPARE(r.bufferedBytes(), 7);
        steps = r.feed("XT hier\r");
        QVERIFY(steps.isEmpty()); // a CR alone does not end the line
        steps = r.feed("\n");
        QCOMPARE(replies(steps), QStringList{QStringLiteral("OK")});
        QCOMPARE(r.noteUnderConstruction()->text, QStringLiteral("hier"));
        QCOMPARE(r.bufferedBytes(), 0);
    }

    void leadingEmptyTextLinesVanish()
    {
        // A line break goes in only between existing text and the next line. The first two empty
        // lines meet an empty text and leave no trace; "a", the empty line, "b" and the last empty
        // line then build up "a", CR LF, CR LF, "b", CR LF.
        Receiver r = building();
        const QList<Step> steps =
            r.feed("NOTE_TEXT \r\nNOTE_TEXT \r\nNOTE_TEXT a\r\nNOTE_TEXT \r\nNOTE_TEXT b\r\n"
                   "NOTE_TEXT \r\nNOTE_FINISHED\r\n");
        QCOMPARE(steps.size(), 7);
        QCOMPARE(steps.last().finishedNote->text, QStringLiteral("a\r\n\r\nb\r\n"));
    }

    void emptyTextNote()
    {
        const QStringList commands = NoteProtocolSender::noteCommands(NoteData{QString()});
        // "NOTE_NEW", six commands for font and colour, and "NOTE_FINISHED". An empty text sends
        // no "NOTE_TEXT" at all rather than one with an empty parameter.
        QCOMPARE(commands.size(), 8);
        for (const QString& c : commands) {
            QVERIFY(!c.startsWith(QStringLiteral("NOTE_TEXT")));
        }
        Receiver r = greeted();
        QList<Step> steps;
        for (const QString& c : commands) {
            steps += r.feed(NoteProtocol::encodeLine(c));
        }
        QCOMPARE(steps.size(), 8);
        QVERIFY(steps.last().finishedNote);
        QVERIFY(steps.last().finishedNote->text.isEmpty());
    }

    void secondNewDropsTheFirstNote()
    {
        Receiver r = greeted();
        // The second "NOTE_NEW" starts from scratch without an error: neither the text nor the
        // bold setting of the first note may show up in the second.
        const QList<Step> steps = r.feed("NOTE_NEW\r\nNOTE_TEXT erste\r\nNOTE_FONT_BOLD 1\r\n"
                                         "NOTE_NEW\r\nNOTE_TEXT zweite\r\nNOTE_FINISHED\r\n"
                                         "NOTE_FINISHED\r\n");
        int finished = 0;
        for (const Step& s : steps) {
            if (s.finishedNote) {
                ++finished;
                QCOMPARE(s.finishedNote->text, QStringLiteral("zweite"));
                QVERIFY(!s.finishedNote->bold);
            }
        }
        QCOMPARE(finished, 1);
        // The second "NOTE_FINISHED" has no note left.
        QCOMPARE(steps.last().reply, NoNote + "NOTE_FINISHED");
        QCOMPARE(r.state(), Receiver::State::Idle);
    }

    void finishedNoteTakesTheReceiversTimeAndDefaults()
    {
        FakeClock clock(QDateTime(QDate(2023, 12, 24), QTime(18, 30, 0)));
        Receiver r = building();
        const QList<Step> steps = r.feed("NOTE_TEXT x\r\nNOTE_FINISHED\r\n");
        const NoteData& d = *steps.last().finishedNote;
        QCOMPARE(d.creationTime, Platform::creationTimeText(clock.time));
        // Guards against a receiver that hands out the note with the creation time it had by
        // default.
        QVERIFY(d.creationTime != NoteData().creationTime);
        // What the sender did not set keeps the defaults of a new note window.
        NoteData expected;
        expected.text = QStringLiteral("x");
        expected.creationTime = d.creationTime;
        QCOMPARE(d, expected);
        // Finishing gives the note away. If it stayed behind, a second "NOTE_FINISHED" would
        // deliver it again.
        QVERIFY(!r.noteUnderConstruction());
    }

    void disconnectBeforeFinishedLeavesNothing()
    {
        Receiver r = greeted();
        // Cuts the example just before "NOTE_FINISHED", so nine complete lines remain: "NOTE_NEW",
        // two text lines, five font lines and the colour.
        QByteArray upToColor = ExampleSent.left(ExampleSent.indexOf("NOTE_FINISHED"));
        const QList<Step> steps = r.feed(upToColor);
        QCOMPARE(steps.size(), 9);
        // Tells the receiver that the other side has gone. The unfinished note is dropped, and a
        // "NOTE_FINISHED" that is fed later finds a closed receiver and yields no step.
        r.connectionLost();
        QCOMPARE(r.state(), Receiver::State::Closed);
        QVERIFY(!r.noteUnderConstruction());
        QVERIFY(r.feed("NOTE_FINISHED\r\n").isEmpty());
        for (const Step& s : steps) {
            QVERIFY(!s.finishedNote);
        }
    }

    void quitDropsTheNoteAndCloses()
    {
        Receiver r = building();
        // "QUIT" also ignores its parameter. A note that was not finished before it is lost, even
        // though the reply is "OK".
        const QList<Step> steps =
            r.feed("NOTE_TEXT halb\r\nQUIT bye\r\nNOTE_NEW\r\nNOTE_FINISHED\r\n");
        // Nothing after "QUIT" is carried out: it has no socket left to answer on.
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps[1].reply, QStringLiteral("OK"));
        QVERIFY(steps[1].close);
        QCOMPARE(r.state(), Receiver::State::Closed);
        QVERIFY(!r.noteUnderConstruction());
        QCOMPARE(r.bufferedBytes(), 0);
        QVERIFY(r.feed("NOTE_NEW\r\n").isEmpty());
        // A closed receiver does not even store new bytes, so the buffer cannot fill up after the
        // end.
        QCOMPARE(r.bufferedBytes(), 0);
    }

    void aNoteCannotGrowWithoutEnd()
    {
        Receiver r = building();
        const QByteArray line = "NOTE_TEXT " + QByteArray(60000, 'x') + "\r\n";
        qsizetype lines = 0;
        QString refusal;
        // The second condition only bounds the loop, in case the receiver never refuses.
        while (refusal.isEmpty() && lines < 200) {
            const QList<Step> steps = r.feed(line);
            QCOMPARE(steps.size(), 1);
            ++lines;
            if (steps[0].reply != QStringLiteral("OK")) {
                refusal = steps[0].reply;
            }
        }
        // 69 lines of 60000 characters and their line breaks fit; the 70th would pass the limit.
        QCOMPARE(lines, NoteProtocol::MaxNoteLength / 60002 + 1);
        QVERIFY2(refusal.startsWith(QStringLiteral(
                     "ERROR Error during command execution: [4] Note longer than 4194304 "
                     "characters. Offending command: NOTE_TEXT xxx")),
                 qPrintable(refusal.left(120)));
        // The offending line has about 60000 characters, but the reply quotes only its beginning.
        QVERIFY(refusal.size() < 200);
        // Unlike the 32-bit error, this one takes the note with it; the sender has to start again
        // with "NOTE_NEW".
        QVERIFY(!r.noteUnderConstruction());
        QCOMPARE(r.state(), Receiver::State::Idle);
        // The rest of that note finds none; the connection goes on with the next one.
        const QList<Step> after = r.feed("NOTE_FINISHED\r\nNOTE_NEW\r\nNOTE_TEXT kurz\r\n"
                                         "NOTE_FINISHED\r\n");
        QCOMPARE(after.size(), 1); // the failed line discards what came with it
        QVERIFY(after[0].reply.contains(QStringLiteral("[1] No note under construction")));
        // The same lines in a delivery of their own now succeed, since no failed line stands in
        // front of them.
        const QList<Step> next = r.feed("NOTE_NEW\r\nNOTE_TEXT kurz\r\nNOTE_FINISHED\r\n");
        QCOMPARE(next.size(), 3);
        QVERIFY(next[2].finishedNote);
        QCOMPARE(next[2].finishedNote->text, QStringLiteral("kurz"));
    }

    void repliesQuoteTheLineByteForByte()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i) {
            all.append(char(i)); // holds a CR and a LF, never the two together
        }
        Receiver r = building();
        QList<Step> steps = r.feed("NOTE_FONT_BOLD " + all + "\r\n");
        QCOMPARE(steps.size(), 1);
        // Windows-1252 leaves a few byte values unassigned. Decoding must still give each a
        // character that encodes back to the same byte, or the quoted line would differ from what
        // was sent. The zero byte must not cut it short either.
        QCOMPARE(steps[0].wireReply(), "ERROR Invalid parameter: NOTE_FONT_BOLD " + all + "\r\n");
        steps = r.feed("NOTE_TEXT " + all + "\r\n");
        QCOMPARE(steps[0].reply, QStringLiteral("OK"));
        QCOMPARE(r.noteUnderConstruction()->text, Cp1252::decode(all));
    }

    void lineLimit_data()
    {
        QTest::addColumn<int>("length"); // of the line without CR LF
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<int>("piece"); // delivery size, 0 for all at once
        QTest::addColumn<bool>("refused");
        const int max = int(NoteProtocol::MaxLineLength);
        QTest::newRow("at the limit, whole") << max << true << 0 << false;
        QTest::newRow("at the limit, in pieces") << max << true << 1000 << false;
        QTest::newRow("at the limit, byte by byte") << max << true << 1 << false;
        QTest::newRow("one over, whole") << max + 1 << true << 0 << true;
        QTest::newRow("one over, in pieces") << max + 1 << true << 4096 << true;
        QTest::newRow("one over, unfinished") << max + 1 << false << 0 << true;
        // Ten times the limit in pieces of 7777 bytes. The ninth piece brings the buffer to 69993
        // bytes and triggers the refusal, long before a line end arrives.
        QTest::newRow("far over, unfinished, in pieces") << 10 * max << false << 7777 << true;
    }
    void lineLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, terminated);
        QFETCH(int, piece);
        QFETCH(bool, refused);
        Receiver r = building();
        QByteArray line = "NOTE_TEXT ";
        // The length includes "NOTE_TEXT ", so at the limit the text itself has 65526 characters.
        line += QByteArray(length - line.size(), 'x');
        // Without the CR LF, "NOTE_FINISHED" runs on as part of the same overlong line instead of
        // being a command.
        QByteArray bytes = line + (terminated ? "\r\n" : "") + "NOTE_FINISHED\r\n";
        QList<Step> steps;
        if (piece == 0) {
            steps = r.feed(bytes);
        } else {
            for (qsizetype at = 0; at < bytes.size(); at += piece) {
                steps += r.feed(bytes.mid(at, piece));
                // Between deliveries the receiver may hold at most one line at the limit and its
                // CR LF; the size of the last piece is allowed on top. An overlong line must not
                // pile up until its end comes.
                QVERIFY(r.bufferedBytes() <= NoteProtocol::MaxLineLength + 2 + piece);
            }
        }
        if (!refused) {
            QCOMPARE(replies(steps), (QStringList{QStringLiteral("OK"), QStringLiteral("OK")}));
            QCOMPARE(steps.last().finishedNote->text.size(), length - 10);
            return;
        }
        // Answered once, the buffer dropped, the connection to be closed, the note gone.
        QCOMPARE(steps.size(), 1);
        // The quote is cut to the first 64 bytes, that is "NOTE_TEXT " and 54 times "x", followed
        // by three dots.
        QCOMPARE(steps[0].reply,
                 QStringLiteral("ERROR Error during command execution: [3] Line longer than 65536 "
                                "bytes. Offending command: ") +
                     QString::fromLatin1(line.left(64)) + QStringLiteral("..."));
        // The only error in these tests that ends the connection. The other execution errors leave
        // it open.
        QVERIFY(steps[0].close);
        QVERIFY(steps[0].failure == Receiver::Failure::LineTooLong);
        QCOMPARE(r.state(), Receiver::State::Closed);
        QCOMPARE(r.bufferedBytes(), 0);
        QVERIFY(!r.noteUnderConstruction());
        QVERIFY(r.feed("NOTE_NEW\r\n").isEmpty());
    }

    void lineLimitWaitsForTheLineFeedAfterACarriageReturn()
    {
        // A line of exactly the limit whose CR has come but whose LF has not is still fine.
        Receiver r = building();
        const QByteArray line = "NOTE_TEXT " + QByteArray(NoteProtocol::MaxLineLength - 10, 'y');
        // The buffer now holds 65537 bytes, one more than the limit. The last of them is a CR that
        // may begin the line end, so it must not be counted as part of the line yet.
        QVERIFY(r.feed(line + "\r").isEmpty());
        QCOMPARE(r.state(), Receiver::State::Building);
        QCOMPARE(replies(r.feed("\n")), QStringList{QStringLiteral("OK")});
    }

    void linesBeforeAnOverlongOneAreCarriedOut()
    {
        Receiver r = building();
        // The second line never ends; its length alone is enough for the refusal. The text line
        // before it gets its "OK" first, so replies keep the order of the lines.
        const QList<Step> steps =
            r.feed("NOTE_TEXT a\r\n" + QByteArray(NoteProtocol::MaxLineLength + 5, 'z'));
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps[0].reply, QStringLiteral("OK"));
        QVERIFY(steps[1].close);
    }

    void nextStepTakesOneLineAtATime()
    {
        // The owner may send each reply (processing events) before it takes the next line; a
        // delivery in between joins the same buffer.
        Receiver r = greeted();
        // receive() only stores the bytes and nextStep() carries out a single line. feed(), used
        // elsewhere, returns the steps of all complete lines at once.
        r.receive("NOTE_NEW\r\nNOTE_TEXT a\r\n");
        std::optional<Step> first = r.nextStep();
        QVERIFY(first);
        QCOMPARE(first->line, QByteArray("NOTE_NEW"));
        r.receive("NOTE_TEXT b\r\n");
        QCOMPARE(r.nextStep()->line, QByteArray("NOTE_TEXT a"));
        QCOMPARE(r.nextStep()->line, QByteArray("NOTE_TEXT b"));
        // Empty once no complete line is left in the buffer; this is the sign for the owner to
        // stop asking.
        QVERIFY(!r.nextStep());
        QCOMPARE(r.noteUnderConstruction()->text, QStringLiteral("a\r\nb"));
    }

    // The value column counts only for rows of kind "Value"; in the others its 0 is just a filler
    // that is not compared.
    void parseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        const int no = int(NoteProtocol::Number::Kind::NotNumeric);
        const int range = int(NoteProtocol::Number::Kind::OutOfRange);
        const int yes = int(NoteProtocol::Number::Kind::Value);
        QTest::newRow("0") << "0" << yes << 0;
        QTest::newRow("-0") << "-0" << yes << 0;
        QTest::newRow("+7") << "+7" << yes << 7;
        QTest::newRow(".5") << ".5" << yes << 0;
        QTest::newRow("1.") << "1." << yes << 1;
        QTest::newRow("-.5") << "-.5" << yes << 0;
        // Halves go to the even neighbour below zero too: -1.5 and -2.5 both become -2.
        QTest::newRow("-1.5") << "-1.5" << yes << -2;
        QTest::newRow("-2.5") << "-2.5" << yes << -2;
        QTest::newRow("2.5") << "2.5" << yes << 2;
        QTest::newRow("3.5") << "3.5" << yes << 4;
        QTest::newRow("0.49999999999999999999") << "0.49999999999999999999" << yes << 0;
        // Read as a double this would be exactly 0.5 and round to 0. The expected 1 demands that
        // the digits themselves decide which side of the half a number is on.
        QTest::newRow("0.50000000000000000001") << "0.50000000000000000001" << yes << 1;
        QTest::newRow("max") << "2147483647" << yes << 2147483647;
        QTest::newRow("max.4") << "2147483647.4" << yes << 2147483647;
        // The range is checked after rounding: .4 above still rounds down to the maximum, .5 goes
        // to the even 2147483648 and is out.
        QTest::newRow("max.5") << "2147483647.5" << range << 0;
        QTest::newRow("max+1") << "2147483648" << range << 0;
        // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot
        // be written as one negated literal.
        QTest::newRow("min") << "-2147483648" << yes << int(-2147483647 - 1);
        QTest::newRow("min.5") << "-2147483648.5" << yes << int(-2147483647 - 1);
        // Past the half, so it rounds to -2147483649, one below the minimum; with .5 the tie still
        // went to the minimum.
        QTest::newRow("min.6") << "-2147483648.6" << range << 0;
        QTest::newRow("many digits") << "123456789012345678901234567890" << range << 0;
        QTest::newRow("zeros then digits") << "0000000000000000002147483647" << yes << 2147483647;
        QTest::newRow("spaces") << "  42  " << yes << 42;
        QTest::newRow("empty") << "" << no << 0;
        QTest::newRow("spaces only") << "   " << no << 0;
        QTest::newRow("sign only") << "-" << no << 0;
        QTest::newRow("dot only") << "." << no << 0;
        QTest::newRow("sign space digit") << "- 5" << no << 0;
        QTest::newRow("two signs") << "--5" << no << 0;
        QTest::newRow("two dots") << "1.2.3" << no << 0;
        QTest::newRow("exponent") << "1e3" << no << 0;
        QTest::newRow("hex") << "0x10" << no << 0;
        QTest::newRow("grouping") << "1,000" << no << 0;
        // Only spaces are ignored around a number. A tab makes it invalid.
        QTest::newRow("tab") << "\t5" << no << 0;
        // U+0661 is a digit by Unicode, so a test with QChar::isDigit() would let it pass. Only 0
        // to 9 are accepted.
        QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << no << 0;
        QTest::newRow("inner space") << "1 2" << no << 0;
    }
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, value);
        const NoteProtocol::Number n = NoteProtocol::parseNumber(text);
        QCOMPARE(int(n.kind), kind);
        if (n.kind == NoteProtocol::Number::Kind::Value) {
            QCOMPARE(n.value, value);
        }
    }

    // ---- the sender's side ----

    void remoteProtocolVersion_data()
    {
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("version");
        QTest::newRow("this program") << "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY"
                                      << "1.0.0";
        // An "OK" without a version is taken for version 1.0.0, so a peer that does not name one
        // can still be talked to.
        QTest::newRow("OK alone") << "OK"
                                  << "1.0.0";
        QTest::newRow("OK with text, no version") << "OK Tavlin 1.2 READY"
                                                  << "1.0.0";
        QTest::newRow("newer peer") << "OK Tavlin 2.0.0 PROTOCOL_VERSION 2.1.0 READY"
                                    << "2.1.0";
        QTest::newRow("version at the end") << "OK PROTOCOL_VERSION 1.0.0"
                                            << "1.0.0";
        // The marker is there but nothing follows, which gives an empty version and not the 1.0.0
        // assumed for a missing marker.
        QTest::newRow("marker at the end") << "OK PROTOCOL_VERSION"
                                           << "";
        // One character after the marker is skipped whatever it is, and the version runs to the
        // next space.
        QTest::newRow("any character after the marker") << "OK PROTOCOL_VERSION_3.0 x"
                                                        << "3.0";
        QTest::newRow("error") << "ERROR busy"
                               << "";
        QTest::newRow("nothing (no greeting in time)") << ""
                                                       << "";
        // The first word has to be exactly "OK". A greeting that merely begins with these letters
        // gives no version, even if it names one.
        QTest::newRow("OKAY") << "OKAY PROTOCOL_VERSION 1.0.0"
                              << "";
        QTest::newRow("lower case ok") << "ok PROTOCOL_VERSION 1.0.0"
                                       << "";
    }
    void remoteProtocolVersion()
    {
        QFETCH(QString, greeting);
        QFETCH(QString, version);
        QCOMPARE(NoteProtocolSender::remoteProtocolVersion(greeting), version);
    }

    void senderReplyWords_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << "OK"
                            << "OK"
                            << "" << true;
        QTest::newRow("OK with text") << "OK fine"
                                      << "OK"
                                      << "fine" << true;
        QTest::newRow("invalid parameter") << "ERROR Invalid parameter: NOTE_FONT_SIZE 7"
                                           << "ERROR"
                                           << "Invalid parameter: NOTE_FONT_SIZE 7" << false;
        // The word ends at a space or at CR LF, whichever comes first, and what follows the CR LF
        // belongs to neither word nor parameters.
        QTest::newRow("CR LF without space") << "OK\r\nrest"
                                             << "OK"
                                             << "" << true;
        QTest::newRow("parameters end at CR LF") << "ERROR a b\r\nc d"
                                                 << "ERROR"
                                                 << "a b" << false;
        QTest::newRow("empty") << ""
                               << ""
                               << "" << false;
        QTest::newRow("OKAY") << "OKAY"
                              << "OKAY"
                              << "" << false;
        QTest::newRow("ok") << "ok"
                            << "ok"
                            << "" << false;
    }
    void senderReplyWords()
    {
        QFETCH(QString, reply);
        QFETCH(QString, word);
        QFETCH(QString, parameters);
        QFETCH(bool, ok);
        QCOMPARE(NoteProtocolSender::commandWord(reply), word);
        QCOMPARE(NoteProtocolSender::parameters(reply), parameters);
        QCOMPARE(NoteProtocolSender::isOkReply(reply), ok);
    }

    void receiverWords()
    {
        QCOMPARE(Receiver::commandWord(QStringLiteral("NOTE_TEXT a b")),
                 QStringLiteral("NOTE_TEXT"));
        // The two sides differ when a line has no space: the receiver's parameters() returns the
        // whole line, as with "QUIT" below, while the sender's returns an empty string, as for
        // "OK" above.
        QCOMPARE(Receiver::parameters(QStringLiteral("NOTE_TEXT a b")), QStringLiteral("a b"));
        QCOMPARE(Receiver::commandWord(QStringLiteral("QUIT")), QStringLiteral("QUIT"));
        QCOMPARE(Receiver::parameters(QStringLiteral("QUIT")), QStringLiteral("QUIT"));
    }

    void noteCommandSequence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("textLines");
        // An empty text has no lines, but a text of a single CR LF has two empty ones. A plain
        // split would give one empty line for the empty text, so that case needs its own
        // treatment.
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one line") << "Brot" << QStringList{"NOTE_TEXT Brot"};
        QTest::newRow("two lines")
            << "Einkaufen\r\nBrot" << QStringList{"NOTE_TEXT Einkaufen", "NOTE_TEXT Brot"};
        QTest::newRow("trailing empty line") << "a\r\n" << QStringList{"NOTE_TEXT a", "NOTE_TEXT "};
        QTest::newRow("leading empty line") << "\r\na" << QStringList{"NOTE_TEXT ", "NOTE_TEXT a"};
        QTest::newRow("empty line inside")
            << "a\r\n\r\nb" << QStringList{"NOTE_TEXT a", "NOTE_TEXT ", "NOTE_TEXT b"};
        QTest::newRow("only a line break") << "\r\n" << QStringList{"NOTE_TEXT ", "NOTE_TEXT "};
        // The text is split at CR LF only. A single CR or LF travels inside its line, which the
        // receiver allows as well.
        QTest::newRow("single LF and CR stay") << "a\nb\rc" << QStringList{"NOTE_TEXT a\nb\rc"};
        QTest::newRow("spaces kept") << "  x  " << QStringList{"NOTE_TEXT   x  "};
    }
    void noteCommandSequence()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, textLines);
        NoteData d;
        d.text = text;
        // Most values here differ from those of a new note, so a command that is missing or mixed
        // up shows in the comparison at the end.
        d.fontSize = 17;
        d.bold = false;
        d.italic = true;
        d.underlined = true;
        d.alignment = NoteAlignment::Centre;
        d.color = NoteColor::Blue;
        QStringList expected{QStringLiteral("NOTE_NEW")};
        expected += textLines;
        expected << "NOTE_FONT_SIZE 17"
                 << "NOTE_FONT_BOLD 0"
                 << "NOTE_FONT_ITALIC 1"
                 << "NOTE_FONT_UNDERLINED 1"
                 << "NOTE_FONT_ALIGNMENT 2"
                 << "NOTE_COLOR 16776960"
                 << "NOTE_FINISHED";
        const QStringList commands = NoteProtocolSender::noteCommands(d);
        QCOMPARE(commands, expected);
        QCOMPARE(commands.size(), textLines.size() + 8);

        // What the receiver makes of it: the text, less its leading empty lines.
        Receiver r = greeted();
        QList<Step> steps;
        for (const QString& c : commands) {
            steps += r.feed(NoteProtocol::encodeLine(c));
        }
        QCOMPARE(steps.size(), commands.size());
        for (const Step& s : steps) {
            QCOMPARE(s.reply, QStringLiteral("OK"));
        }
        NoteData got = *steps.last().finishedNote;
        QString expectedText = text;
        // Mirrors the receiver, which drops empty lines as long as the note has no text. A leading
        // CR LF followed by "a" arrives as "a", and a text of one CR LF arrives empty.
        while (expectedText.startsWith(QStringLiteral("\r\n"))) {
            expectedText.remove(0, 2);
        }
        QCOMPARE(got.text, expectedText);
        // Text and creation time are made equal by hand, the first because it may have lost
        // leading lines, the second because the receiver sets its own. What remains to compare is
        // font, alignment and colour.
        got.text = d.text;
        got.creationTime = d.creationTime;
        QCOMPARE(got, d);
    }

    // "UTF8" switches the reading of this connection's lines, from the line after it on; the
    // greeting, "OK" and the error replies keep their shape and bytes.
    void utf8CommandSwitchesTheConnection()
    {
        const QByteArray emojiLine = "NOTE_TEXT Käse \xF0\x9F\xA7\x80"; // in UTF-8
        Receiver r = greeted();
        QList<Step> steps = r.feed("UTF8\r\n");
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].wireReply(), QByteArray("OK\r\n"));
        QCOMPARE(r.textEncoding(), NoteProtocol::TextEncoding::Utf8);
        steps = r.feed("NOTE_NEW\r\n" + emojiLine + "\r\nNOTE_COLOR 65535\r\nNOTE_FINISHED\r\n");
        QCOMPARE(wire(steps), QByteArray("OK\r\nOK\r\nOK\r\nOK\r\n"));
        QVERIFY(steps.last().finishedNote);
        QCOMPARE(steps.last().finishedNote->text, QString::fromUtf8("Käse \U0001F9C0"));
        // A refusal quotes the line in the connection's encoding: the sender reads it back whole.
        steps = r.feed("NOTE_FONT_BOLD \xE2\x9C\x93\r\n");
        QCOMPARE(steps[0].wireReply(),
                 QByteArray("ERROR Invalid parameter: NOTE_FONT_BOLD \xE2\x9C\x93\r\n"));
        QCOMPARE(steps[0].reply, QString::fromUtf8("ERROR Invalid parameter: NOTE_FONT_BOLD ✓"));

        // Another connection of the same program has not asked: the same bytes are Windows-1252.
        Receiver other = building();
        QCOMPARE(other.textEncoding(), NoteProtocol::TextEncoding::Cp1252);
        // The encoding belongs to each receiver object. Here the two bytes of "ä" become two
        // characters and the four of the emoji become four.
        other.feed(emojiLine + "\r\n");
        QCOMPARE(other.noteUnderConstruction()->text,
                 Cp1252::decode("K\xC3\xA4se \xF0\x9F\xA7\x80"));
    }

    // Sent again, or in the middle of a note: "OK" each time, the note stays, and the lines
    // after it are read as UTF-8; a parameter is ignored. The lower-case word is unknown.
    void utf8CommandAtAnyPoint_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("expectedReplies");
        QTest::addColumn<QString>("text");
        const QString ok = QStringLiteral("OK");
        QTest::newRow("twice") << QByteArray(
                                      "UTF8\r\nUTF8\r\nNOTE_NEW\r\nNOTE_TEXT \xE2\x9C\x93\r\n")
                               << QStringList{ok, ok, ok, ok} << QString::fromUtf8("✓");
        // The lines arrive in one delivery, yet the first "ä" is one byte and the second two. Each
        // line must therefore be decoded when its turn comes; decoding the whole buffer on arrival
        // would garble one of them.
        QTest::newRow("after a note started")
            << QByteArray("NOTE_NEW\r\nNOTE_TEXT \xE4\r\nUTF8\r\nNOTE_TEXT \xC3\xA4\r\n")
            << QStringList{ok, ok, ok, ok} << QString::fromUtf8("ä\r\nä");
        QTest::newRow("with a parameter")
            << QByteArray("UTF8 1\r\nNOTE_NEW\r\nNOTE_TEXT \xC3\xA4\r\n") << QStringList{ok, ok, ok}
            << QString::fromUtf8("ä");
        QTest::newRow("lower case is unknown")
            << QByteArray("utf8\r\nNOTE_NEW\r\nNOTE_TEXT \xC3\xA4\r\n")
            << QStringList{QStringLiteral("ERROR Unknown command: utf8"), ok, ok}
            << Cp1252::decode("\xC3\xA4");
        // No note is open, so the first line fails and the buffer is emptied. "UTF8" is never
        // carried out and gets no reply.
        QTest::newRow("after a failed line the rest is gone, the switch too")
            << QByteArray("NOTE_TEXT x\r\nUTF8\r\n")
            << QStringList{NoNote + QStringLiteral("NOTE_TEXT x")} << QString();
    }
    void utf8CommandAtAnyPoint()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, expectedReplies);
        QFETCH(QString, text);
        Receiver r = greeted();
        QCOMPARE(replies(r.feed(lines)), expectedReplies);
        if (r.noteUnderConstruction()) {
            QCOMPARE(r.noteUnderConstruction()->text, text);
        } else {
            // Reached only when no note was started, so the row must not expect a text, and the
            // encoding must still be the initial one.
            QVERIFY(text.isEmpty());
            QCOMPARE(r.textEncoding(), NoteProtocol::TextEncoding::Cp1252);
        }
    }

    void senderWritesWindows1252()
    {
        NoteData d;
        d.text = QString::fromUtf8("5 € für Käse \U0001F9C0");
        const QStringList commands = NoteProtocolSender::noteCommands(d);
        // Index 0 is "NOTE_NEW", so this is the text line. The euro sign becomes the byte 0x80,
        // each umlaut one byte, and the emoji, which Windows-1252 does not have, a single "?"
        // rather than one for each of its two QChars.
        QCOMPARE(NoteProtocol::encodeLine(commands[1]),
                 QByteArray("NOTE_TEXT 5 \x80 f\xFCr K\xE4se ?\r\n"));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_Protocol)
#include "tst_protocol.moc"
