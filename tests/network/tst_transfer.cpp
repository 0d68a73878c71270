// Notes over loopback: a TransferHub listening on a free port with its IncomingTransfer and
// OutgoingTransfer in one process, delivering into a list, and scripted peers for what a real
// receiver would never answer. Everything runs on socket signals; the tests wait for the
// transfers' reports.
#include "network/incomingtransfer.h"
#include "network/outgoingtransfer.h"
#include "network/protocolreceiver.h"
#include "network/transferhub.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "support/coretestenv.h"
#include "support/programhome.h"
#include "support/protocolnotes.h"
#include "support/rawpeer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The time the fake clock reports in these tests, so the creation time of a received note can be
// compared exactly.
const QDateTime FixedTime(QDate(2026, 3, 14), QTime(9, 26, 53));

// A receiver that answers from a script: the greeting (none if null), then answer(line) per
// line (no reply if null). Records every line it got.
class ScriptedPeer {
public:
    // Port 0 lets the system choose a free port, which port() then reports. The greeting is looked
    // up when a connection comes in, so a test has to change it before it connects.
    ScriptedPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                client = s;
                if (!greeting.isNull()) {
                    s->write(greeting + "\r\n");
                }
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A chunk may hold several lines or a part of one. From "NOTE_NEW" with its
                    // line end followed by "NOTE_TE", the loop takes out the first line and leaves
                    // seven bytes for the next read.
                    buffer += s->readAll();
                    qsizetype end;
                    while ((end = buffer.indexOf("\r\n")) >= 0) {
                        const QByteArray line = buffer.left(end);
                        buffer.remove(0, end + 2);
                        // Recorded before the answer is made, so a line is in the list even when
                        // answer() cuts the connection.
                        lines.append(line);
                        const QByteArray reply = answer ? answer(line) : QByteArray();
                        if (!reply.isNull()) {
                            s->write(reply + "\r\n");
                        }
                    }
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    // Becomes null by itself when the socket is deleted. If several clients connect, it points to
    // the latest.
    QPointer<QTcpSocket> client;
    QByteArray greeting = "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY";
    std::function<QByteArray(const QByteArray&)> answer = [](const QByteArray&) {
        return QByteArray("OK");
    };
    QByteArray buffer;
    QList<QByteArray> lines;
};

// A listener whose backlog is full: further connects hang without an answer.
class HangingListener {
public:
    // The address has port 0 when it is bound, so the chosen port is read back with getsockname.
    // The filler then occupies the one place in the queue; nobody calls accept(), so the place is
    // not freed.
    HangingListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        filler.connectToHost(QHostAddress::LocalHost, port);
        // The system completes this connect without an accept(), so a blocking wait is enough.
        // Tests check the result first, because without the filler in place a further connect
        // would not hang.
        ready = filler.waitForConnected(5000);
    }
    ~HangingListener() { ::close(fd); }
    int fd = -1;
    quint16 port = 0;
    QTcpSocket filler;
    bool ready = false;
};

// What an outgoing transfer reported, in order, for the user to be told.
struct Report {
    enum class Kind { Unsendable, NoteFailed, NetworkError };
    Kind kind;
    QString title;
    QString text;
};

// One outgoing transfer of the hub, run to its end (or until the test stops it), with everything
// it reported.
class Sending {
public:
    // port < 0: the hub's own remotePort().
    Sending(TransferHub& hub, int port)
    {
        if (port >= 0) {
            hub.setRemotePort(quint16(port));
        }
        out = hub.createOutgoingTransfer();
        QObject::connect(out, &OutgoingTransfer::stepChanged, out, [this](int step) {
            steps.append(step);
            if (onStep) {
                onStep(step);
            }
        });
        QObject::connect(out, &OutgoingTransfer::notesUnsendable, out, [this](const QString& t) {
            reports.append({Report::Kind::Unsendable, QString(), t});
        });
        QObject::connect(out, &OutgoingTransfer::noteFailed, out,
                         [this](const QString& title, const QString& t) {
                             reports.append({Report::Kind::NoteFailed, title, t});
                         });
        QObject::connect(out, &OutgoingTransfer::networkError, out, [this](const QString& t) {
            reports.append({Report::Kind::NetworkError, QString(), t});
        });
        QObject::connect(out, &OutgoingTransfer::finished, out,
                         [this](RecipientTransfer::Result r) {
                             results.append(r);
                             sentAtEnd = out->notesSent();
                         });
    }
    ~Sending() { delete out; }
    // Starts the transfer and waits for its end; false when none came within 30 s.
    bool run(const QList<NoteData>& notes, const QString& host = QStringLiteral("127.0.0.1"))
    {
        out->start(host, notes);
        return finished();
    }
    bool finished()
    {
        return QTest::qWaitFor([this] { return !results.isEmpty(); }, 30000);
    }
    bool completed() const
    {
        return results == QList<RecipientTransfer::Result>{RecipientTransfer::Result::Completed};
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Report& r : reports) {
            out.append(r.text);
        }
        return out;
    }

    QPointer<OutgoingTransfer> out;
    std::function<void(int)> onStep;
    QList<int> steps;
    QList<Report> reports;
    QList<RecipientTransfer::Result> results;
    int sentAtEnd = -1;
};

} // namespace

class tst_Transfer : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<TransferHub> hub;
    // What the hub delivered, and whether the delivery stores it.
    QList<NoteData> received;
    bool storing = true;

    QPointer<IncomingTransfer> incomingAt(int i) const { return hub->incomingTransfers().value(i); }

private Q_SLOTS:
    void init()
    {
        received.clear();
        storing = true;
        clock = std::make_unique<FakeClock>(FixedTime);
        hub = std::make_unique<TransferHub>([this](const NoteData& note) {
            received.append(note);
            return storing;
        });
        QVERIFY(hub->startListening(0));
        hub->setRemotePort(hub->listeningPort());
    }
    void cleanup()
    {
        hub.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clock.reset();
    }

    void threeNotesArriveWithTheirFields()
    {
        NoteData a =
            protocolNote(QStringLiteral("Einkaufen\r\nBrot\r\n\r\nMilch – 2 €"), NoteColor::Yellow);
        a.bold = true;
        NoteData b = protocolNote(QString(), NoteColor::Blue, 25);
        b.italic = true;
        b.underlined = true;
        b.alignment = NoteAlignment::Centre;
        NoteData c = protocolNote(QStringLiteral("Zahnarzt 10 Uhr\r\n"), NoteColor::Red, 8);
        c.alignment = NoteAlignment::Right;
        const QList<NoteData> sent = {a, b, c};

        Sending sending(*hub, hub->listeningPort());
        QVERIFY(sending.run(sent));
        QVERIFY(sending.completed());
        QCOMPARE(sending.steps, (QList<int>{1, 2, 3}));
        QCOMPARE(sending.out->remoteProgramVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(sending.out->notesToSend(), 3);
        QCOMPARE(sending.out->notesSent(), 3);
        QVERIFY(sending.reports.isEmpty());

        QCOMPARE(received.size(), 3);
        for (int i = 0; i < 3; ++i) {
            compareProtocolFields(received.at(i), sent.at(i));
            QCOMPARE(received.at(i).creationTime, Platform::creationTimeText(FixedTime));
        }
        QTRY_COMPARE(hub->incomingConnectionCount(), 0); // "QUIT" ended the receiving side
        QTRY_VERIFY(hub->incomingTransfers().isEmpty());
    }

    // Whatever our sender sends, our receiver takes: a line just within the limit arrives whole;
    // a note the receiver could not take is named before anything is sent, and the others go.
    void aNoteNoReceiverCouldTakeIsNamedAndTheOthersGo()
    {
        const NoteData fits = protocolNote(QString(NoteProtocol::MaxLineLength - 10, u'x'));
        const NoteData tooLong = protocolNote(QStringLiteral("Lang ") + QString(100000, u'y'));
        const NoteData after = protocolNote(QStringLiteral("danach"));
        Sending sending(*hub, hub->listeningPort());
        int receivedWhenNamed = -1;
        QObject::connect(sending.out, &OutgoingTransfer::notesUnsendable, sending.out,
                         [&] { receivedWhenNamed = static_cast<int>(received.size()); });
        QVERIFY(sending.run({fits, tooLong, after}));
        QCOMPARE(sending.out->notesSent(), 2);
        QCOMPARE(receivedWhenNamed, 0);
        QCOMPARE(sending.reports.size(), 1);
        QCOMPARE(sending.reports.at(0).kind, Report::Kind::Unsendable);
        QVERIFY2(sending.reports.at(0).text.startsWith(
                     QStringLiteral("Die Notiz \"Lang yyyyyyyyyyyyyyyyyyyy...\" kann nicht")),
                 qPrintable(sending.reports.at(0).text));
        QVERIFY(sending.reports.at(0).text.endsWith(
            QStringLiteral("Die übrigen Notizen werden versendet.")));
        QCOMPARE(received.size(), 2);
        QCOMPARE(received.at(0).text, fits.text);
        QCOMPARE(received.at(1).text, after.text);
    }

    // A failed line takes everything behind it along, however much of the delivery the
    // receiver had taken in when the line failed.
    void aFailedLineDiscardsTheWholeDelivery()
    {
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QByteArray delivery = "NOTE_TEXT ohne Notiz\r\n"; // fails: no note under construction
        while (delivery.size() < 90 * 1024) {             // more than the receiver takes in at once
            // A line is 10 bytes long, so the 90 KiB hold more than 9000 commands. Carrying out
            // any one of them would start a note and be answered with "OK".
            delivery += "NOTE_NEW\r\n";
        }
        peer.socket.write(delivery);
        QVERIFY(peer.socket.waitForBytesWritten(5000));
        QVERIFY(peer.readLine().startsWith("ERROR Error during command execution: [1]"));
        // Nothing of the rest was carried out: no reply follows, and the next command is the
        // first one to be answered again.
        QTest::qWait(300);
        // If one "NOTE_NEW" of the rest had been carried out, either its "OK" would be read here
        // or this command would find a note to finish. The error proves that neither happened.
        QCOMPARE(peer.command("NOTE_FINISHED"),
                 "ERROR Error during command execution: [1] No note under construction. "
                 "Offending command: NOTE_FINISHED");
    }

    // Between two programs of this version the text goes whole: the sender asks for UTF-8,
    // the receiver agrees, and no question is asked about characters.
    void twoProgramsCarryEveryCharacter()
    {
        const NoteData note =
            protocolNote(QString::fromUtf8("Käse \U0001F9C0\r\nerledigt ✓ – Привет"));
        Sending sending(*hub, hub->listeningPort());
        sending.out->setAskBeforeCharacterLoss(true);
        QSignalSpy asked(sending.out.data(), &RecipientTransfer::characterLossAhead);
        QVERIFY(sending.run({note, protocolNote(QStringLiteral("nur ASCII"))}));
        QVERIFY(sending.completed());
        QCOMPARE(sending.out->textEncoding(), NoteProtocol::TextEncoding::Utf8);
        QCOMPARE(sending.out->notesSent(), 2);
        QCOMPARE(asked.count(), 0);
        QCOMPARE(received.size(), 2);
        compareProtocolFields(received.at(0), note);
        QCOMPARE(received.at(1).text, QStringLiteral("nur ASCII"));
    }

    // A receiver of an earlier version refuses the request; what follows it is the exchange
    // every version has always had, byte for byte, with "?" for what Windows-1252 lacks. One
    // that does not answer the request within the wait is treated the same.
    void anOlderReceiverGetsTheExchangeOfEveryVersion_data()
    {
        QTest::addColumn<bool>("silentAboutUtf8");
        QTest::newRow("refuses") << false;
        QTest::newRow("does not answer") << true;
    }
    void anOlderReceiverGetsTheExchangeOfEveryVersion()
    {
        QFETCH(bool, silentAboutUtf8);
        hub->setWaitTimeoutMs(500);
        ScriptedPeer peer;
        peer.answer = [silentAboutUtf8](const QByteArray& line) {
            return silentAboutUtf8 && line == "UTF8" ? QByteArray() : olderReceiverAnswer(line);
        };
        NoteData note = protocolNote(QString::fromUtf8("Käse \U0001F9C0 ✓"));
        note.bold = true;
        Sending sending(*hub, peer.port());
        QVERIFY(sending.run({note}));
        QVERIFY(sending.completed());
        QCOMPARE(sending.out->textEncoding(), NoteProtocol::TextEncoding::Cp1252);
        QCOMPARE(sending.out->notesSent(), 1);
        QVERIFY(sending.reports.isEmpty());
        QTRY_COMPARE(peer.lines.size(), 11);
        QCOMPARE(peer.lines,
                 QList<QByteArray>({"UTF8", "NOTE_NEW", "NOTE_TEXT K\xE4se ? ?",
                                    "NOTE_FONT_SIZE 12", "NOTE_FONT_BOLD 1", "NOTE_FONT_ITALIC 0",
                                    "NOTE_FONT_UNDERLINED 0", "NOTE_FONT_ALIGNMENT 0",
                                    "NOTE_COLOR 65535", "NOTE_FINISHED", "QUIT"}));
    }

    // The line limit counts bytes as they go: 20000 emoji are 80000 bytes over UTF-8, too long
    // for a receiver of this version, and named before anything goes; to an older receiver
    // they are 20000 "?" and go.
    void theLineLimitCountsTheBytesOfTheEncoding_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("this version") << false;
        QTest::newRow("older receiver") << true;
    }
    void theLineLimitCountsTheBytesOfTheEncoding()
    {
        QFETCH(bool, older);
        ScriptedPeer oldPeer;
        oldPeer.answer = olderReceiverAnswer;
        const NoteData wide = protocolNote(QStringLiteral("\U0001F600").repeated(20000));
        Sending sending(*hub, older ? oldPeer.port() : hub->listeningPort());
        QVERIFY(sending.run({wide, protocolNote(QStringLiteral("kurz"))}));
        QVERIFY(sending.completed());
        if (older) {
            QCOMPARE(sending.out->notesSent(), 2);
            QVERIFY(sending.reports.isEmpty());
            QTRY_VERIFY(oldPeer.lines.contains("NOTE_TEXT " + QByteArray(20000, '?')));
        } else {
            QCOMPARE(sending.out->notesSent(), 1);
            QCOMPARE(sending.texts(),
                     QStringList{QString::fromUtf8(
                                     "Die Notiz \"%1...\" kann nicht versendet werden: Eine ihrer "
                                     "Zeilen ist länger als 65526 Byte (ein Umlaut zählt zwei, "
                                     "ein Emoji vier).\r\nDie übrigen Notizen werden versendet.")
                                     .arg(QStringLiteral("\U0001F600").repeated(25))});
            QCOMPARE(received.size(), 1);
        }
    }

    // Notes that hold nothing beyond Windows-1252 need no request: the exchange has no line
    // that an older receiver would not know.
    void nothingBeyondWindows1252AsksForNothing()
    {
        ScriptedPeer peer;
        peer.answer = olderReceiverAnswer;
        Sending sending(*hub, peer.port());
        QVERIFY(sending.run({protocolNote(QString::fromUtf8("Grüße, 5 € – „gut“"))}));
        QTRY_COMPARE(peer.lines.isEmpty() ? QByteArray() : peer.lines.last(), QByteArray("QUIT"));
        QCOMPARE(peer.lines.first(), QByteArray("NOTE_NEW"));
        QCOMPARE(peer.lines.at(1), QByteArray("NOTE_TEXT Gr\xFC\xDF"
                                              "e, 5 \x80 \x96 \x84gut\x93"));
    }

    // Asking on: before the first note goes to an older receiver, the transfer names the notes
    // that would lose characters and waits; "Ja" sends them with "?", "Nein" sends none.
    void anOlderReceiverWaitsForTheUsersAnswer_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("Ja") << true;
        QTest::newRow("Nein") << false;
    }
    void anOlderReceiverWaitsForTheUsersAnswer()
    {
        QFETCH(bool, goOn);
        ScriptedPeer peer;
        peer.answer = olderReceiverAnswer;
        Sending sending(*hub, peer.port());
        sending.out->setAskBeforeCharacterLoss(true);
        QStringList questions;
        QObject::connect(sending.out, &RecipientTransfer::characterLossAhead, sending.out,
                         [&](const QString&, const QString& text) { questions.append(text); });
        sending.out->start(
            QStringLiteral("127.0.0.1"),
            {protocolNote(QStringLiteral("Brot")), protocolNote(QString::fromUtf8("Erledigt ✓"))});
        QTRY_COMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QString::fromUtf8("\"Erledigt ✓...\" (✓)")),
                 qPrintable(questions.first()));
        QVERIFY(!questions.first().contains(QStringLiteral("Brot")));
        QCOMPARE(sending.out->state(), OutgoingTransfer::State::Confirming);
        // Nothing goes while the user thinks, however long that takes.
        QTest::qWait(300);
        QCOMPARE(peer.lines, QList<QByteArray>{"UTF8"});
        QVERIFY(sending.results.isEmpty());

        sending.out->continueDespiteLoss(goOn);
        QVERIFY(sending.finished());
        QVERIFY(sending.completed());
        QCOMPARE(sending.out->notesSent(), goOn ? 2 : 0);
        QTRY_COMPARE(peer.lines.isEmpty() ? QByteArray() : peer.lines.last(), QByteArray("QUIT"));
        if (goOn) {
            QVERIFY(peer.lines.contains("NOTE_TEXT Erledigt ?"));
            QCOMPARE(peer.lines.count("NOTE_FINISHED"), 2);
        } else {
            QCOMPARE(peer.lines, QList<QByteArray>({"UTF8", "QUIT"}));
        }
    }

    // The receiver of this version reads UTF-8 only on the connection that asked for it.
    void utf8OnlyOnTheConnectionThatAskedForIt()
    {
        RawPeer asking(hub->listeningPort());
        RawPeer plain(hub->listeningPort());
        QVERIFY(asking.connected() && plain.connected());
        QCOMPARE(asking.readLine(), QByteArray("OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY"));
        QCOMPARE(plain.readLine(), QByteArray("OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY"));
        QCOMPARE(asking.command("UTF8"), QByteArray("OK"));
        const QByteArray text = "NOTE_TEXT K\xC3\xA4se \xF0\x9F\xA7\x80";
        for (RawPeer* peer : {&asking, &plain}) {
            QCOMPARE(peer->command("NOTE_NEW"), QByteArray("OK"));
            QCOMPARE(peer->command(text), QByteArray("OK"));
        }
        QCOMPARE(plain.command("NOTE_FINISHED"), QByteArray("OK"));
        QCOMPARE(asking.command("NOTE_FINISHED"), QByteArray("OK"));
        QCOMPARE(received.size(), 2);
        QCOMPARE(received.at(0).text, Cp1252::decode("K\xC3\xA4se \xF0\x9F\xA7\x80"));
        QCOMPARE(received.at(1).text, QString::fromUtf8("Käse \U0001F9C0"));
    }

    void nothingToSendSendsNothing()
    {
        ScriptedPeer peer;
        Sending sending(*hub, peer.port());
        QVERIFY(sending.run({}));
        QVERIFY(sending.completed());
        QCOMPARE(sending.out->notesSent(), 0);
        QTRY_COMPARE(peer.lines, QList<QByteArray>{"QUIT"}); // no note command, only goodbye
    }

    // Lines far longer than both sockets' buffers: the system takes part of a line at once and
    // the rest follows as the peer reads. Every line must arrive whole and in its place.
    void linesLongerThanTheSocketBuffersArriveWhole()
    {
        ScriptedPeer peer;
        const int small = 4096;
        // Connections the peer accepts take the listening socket's receive buffer.
        ::setsockopt(static_cast<int>(peer.server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                     &small, sizeof small);
        Sending sending(*hub, peer.port());
        sending.onStep = [&](int step) {
            if (step == 2) {
                ::setsockopt(static_cast<int>(sending.out->socket()->socketDescriptor()),
                             SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            }
        };
        QStringList textLines;
        for (int i = 0; i < 40; ++i) {
            textLines.append(QStringLiteral("Zeile %1 ").arg(i) +
                             QString(60000, QLatin1Char('a' + i % 26)));
        }
        QVERIFY(sending.run({protocolNote(textLines.join(QStringLiteral("\r\n")))}));
        QCOMPARE(sending.out->notesSent(), 1);
        QVERIFY(sending.reports.isEmpty());

        QList<QByteArray> textsAtPeer;
        for (const QByteArray& line : std::as_const(peer.lines)) {
            if (line.startsWith("NOTE_TEXT ")) {
                textsAtPeer.append(line.mid(10));
            }
        }
        QCOMPARE(textsAtPeer.size(), textLines.size());
        for (qsizetype i = 0; i < textLines.size(); ++i) {
            QCOMPARE(textsAtPeer.at(i), textLines.at(i).toLatin1());
        }
        QTRY_COMPARE(peer.lines.last(), QByteArray("QUIT"));
        QCOMPARE(peer.lines.at(peer.lines.size() - 2), QByteArray("NOTE_FINISHED"));
    }

    void twoSendersInterleave()
    {
        RawPeer first(hub->listeningPort());
        RawPeer second(hub->listeningPort());
        QVERIFY(first.connected());
        QVERIFY(second.connected());
        const QByteArray greeting = "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY";
        QCOMPARE(first.readLine(), greeting);
        QCOMPARE(second.readLine(), greeting);
        QTRY_COMPARE(hub->incomingConnectionCount(), 2);

        QCOMPARE(first.command("NOTE_NEW"), "OK");
        QCOMPARE(second.command("NOTE_NEW"), "OK");
        QCOMPARE(first.command("NOTE_TEXT erster"), "OK");
        QCOMPARE(second.command("NOTE_TEXT zweiter"), "OK");
        QCOMPARE(second.command("NOTE_COLOR 65280"), "OK");
        QCOMPARE(first.command("NOTE_COLOR 255"), "OK");
        QCOMPARE(first.command("NOTE_TEXT Zeile 2"), "OK");
        QCOMPARE(second.command("NOTE_FINISHED"), "OK");
        QCOMPARE(received.size(), 1);
        QCOMPARE(first.command("NOTE_FINISHED"), "OK");
        QCOMPARE(received.size(), 2);

        QCOMPARE(received.at(0).text, QStringLiteral("zweiter"));
        QCOMPARE(received.at(0).color, NoteColor::Green);
        QCOMPARE(received.at(1).text, QStringLiteral("erster\r\nZeile 2"));
        QCOMPARE(received.at(1).color, NoteColor::Red);

        QCOMPARE(first.command("QUIT"), "OK");
        QVERIFY(first.closedByReceiver());
        QCOMPARE(second.command("NOTE_NEW"), "OK"); // the other connection goes on
    }

    void lineSplitAcrossSegments()
    {
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QTRY_VERIFY(incomingAt(0));
        const QPointer<IncomingTransfer> in = incomingAt(0);

        peer.write("NOTE_NEW\r\nNOTE_TE");
        QCOMPARE(peer.readLine(), "OK");
        QTRY_COMPARE(in->receiver().bufferedBytes(), 7);
        peer.write(Cp1252::encode(u"XT Grüße\r"));
        QTRY_COMPARE(in->receiver().bufferedBytes(), 16);
        QVERIFY(peer.buffer.isEmpty()); // nothing answered for half a line
        peer.write("\nNOTE_FINISHED\r\nNOTE_NEW\r\n");
        QCOMPARE(peer.readLine(), "OK");
        QCOMPARE(peer.readLine(), "OK");
        QCOMPARE(peer.readLine(), "OK");
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).text, QStringLiteral("Grüße"));
    }

    void peerGoneBeforeFinishedLeavesNothing()
    {
        {
            RawPeer peer(hub->listeningPort());
            QVERIFY(peer.connected());
            QVERIFY(!peer.readLine().isEmpty());
            QCOMPARE(peer.command("NOTE_NEW"), "OK");
            QCOMPARE(peer.command("NOTE_TEXT halb"), "OK");
            QCOMPARE(peer.command("NOTE_COLOR 65535"), "OK");
            QCOMPARE(hub->incomingConnectionCount(), 1);
        }
        QTRY_COMPARE(hub->incomingConnectionCount(), 0);
        QTRY_VERIFY(hub->incomingTransfers().isEmpty());
        QVERIFY(received.isEmpty());
    }

    void replyWaitEndsWithTheConnection()
    {
        // A peer that sends and never reads: the replies pile up until one cannot leave, and
        // the receiver holds the next line back for it; once the peer is gone, the wait ends
        // with the connection, not with the time-out.
        hub->setWaitTimeoutMs(60000);
        RawPeer peer(hub->listeningPort());
        peer.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        peer.socket.setReadBufferSize(1);
        QVERIFY(peer.connected());
        QTRY_VERIFY(incomingAt(0));
        const QPointer<IncomingTransfer> in = incomingAt(0);
        in->socket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        QElapsedTimer sinceAbort;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (in && in->socket() && in->socket()->bytesToWrite() > 0) {
                watch.stop();
                sinceAbort.start();
                peer.socket.abort();
            }
        });
        watch.start(5);
        QByteArray lines;
        for (int i = 0; i < 100000; ++i) {
            lines += "NOTE_NEW\r\n";
        }
        peer.write(lines);
        QTRY_VERIFY_WITH_TIMEOUT(sinceAbort.isValid() && !in, 30000);
        QVERIFY(sinceAbort.elapsed() < hub->waitTimeoutMs() / 2);
        QCOMPARE(hub->incomingConnectionCount(), 0);
    }

    void refusedNoteIsReportedAndTheNextStillGoes()
    {
        const NoteData refused =
            protocolNote(QStringLiteral("Zahnarzttermin am Dienstag um 10 Uhr"), 16711680);
        const NoteData good = protocolNote(QStringLiteral("Brot"), NoteColor::Green);
        Sending sending(*hub, hub->listeningPort());
        QVERIFY(sending.run({refused, good}));
        QCOMPARE(sending.out->notesSent(), 1);
        QCOMPARE(sending.reports.size(), 1);
        QCOMPARE(sending.reports[0].kind, Report::Kind::NoteFailed);
        QCOMPARE(sending.reports[0].title, QStringLiteral("Fehler beim Versenden der Notiz"));
        QCOMPARE(sending.reports[0].text,
                 QStringLiteral("Beim Versenden der Notiz \"Zahnarzttermin am Diensta...\" ist ein "
                                "Fehler aufgetreten.\r\nDer Ziel-Computer sendete die "
                                "Fehlermeldung: Invalid parameter: NOTE_COLOR 16711680"));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).text, QStringLiteral("Brot"));
    }

    void badReplyCostsTheNote_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString tail = QStringLiteral("\r\nDer Ziel-Computer sendete die Fehlermeldung: ");
        QTest::newRow("error") << QByteArray("ERROR Platte voll") << QStringLiteral("Kurz")
                               << QStringLiteral("Beim Versenden der Notiz \"Kurz...\" ist ein "
                                                 "Fehler aufgetreten.") +
                                      tail + QStringLiteral("Platte voll");
        QTest::newRow("unexpected")
            << QByteArray("WHAT da war was") << QStringLiteral("1234567890123456789012345")
            << QStringLiteral("Beim Versenden der Notiz \"1234567890123456789012345...\" ist ein "
                              "unerwarteter Fehler aufgetreten.") +
                   tail + QStringLiteral("da war was");
        QTest::newRow("no reply") << QByteArray() << QStringLiteral("egal")
                                  << QStringLiteral("Der Ziel-Computer antwortet nicht.") + tail;
    }
    void badReplyCostsTheNote()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QFETCH(QString, message);
        hub->setWaitTimeoutMs(300);
        ScriptedPeer peer;
        peer.answer = [reply, first = true](const QByteArray& line) mutable {
            if (first && line.startsWith("NOTE_FONT_BOLD")) {
                first = false;
                return reply;
            }
            return QByteArray("OK");
        };
        Sending sending(*hub, peer.port());
        QVERIFY(sending.run({protocolNote(text), protocolNote(QStringLiteral("danach"))}));
        QCOMPARE(sending.out->notesSent(), 1);
        QCOMPARE(sending.texts(), QStringList{message});
        // Nothing more went for the first note; the second went whole.
        QTRY_COMPARE(peer.lines.last(), QByteArray("QUIT"));
        const int bold = static_cast<int>(peer.lines.indexOf("NOTE_FONT_BOLD 0"));
        QVERIFY(bold > 0);
        QCOMPARE(peer.lines.at(bold + 1), QByteArray("NOTE_NEW"));
        QCOMPARE(peer.lines.at(bold + 2), QByteArray("NOTE_TEXT danach"));
        QCOMPARE(peer.lines.at(peer.lines.size() - 2), QByteArray("NOTE_FINISHED"));
        QCOMPARE(peer.lines.count("NOTE_FINISHED"), 1);
    }

    // A note's beginning goes into the message beside a second value (why it cannot go, what
    // the receiver answered); a note, or a receiver's answer, that itself reads "%1" or "%2" is
    // quoted as it is, not taken for a place to fill.
    void placeholdersInANoteAreQuotedAsTheyAre_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        const QString lineTooLong =
            QStringLiteral("...\" kann nicht versendet werden: Eine ihrer Zeilen ist länger als "
                           "65526 Zeichen.\r\nDie übrigen Notizen werden versendet.");
        QTest::newRow("unsendable, %2 in the note")
            << QStringLiteral("Rabatt 50%2 ") + QString(70000, u'y') << QByteArray("OK")
            << QStringLiteral("Die Notiz \"Rabatt 50%2 yyyyyyyyyyyyy") + lineTooLong;
        QTest::newRow("unsendable, %1 and %2 in the note")
            << QStringLiteral("%1 und %2 ") + QString(70000, u'y') << QByteArray("OK")
            << QStringLiteral("Die Notiz \"%1 und %2 yyyyyyyyyyyyyyy") + lineTooLong;
        QTest::newRow("refused, %2 in the note")
            << QStringLiteral("Rabatt 50%2") << QByteArray("ERROR Platte voll")
            << QStringLiteral("Beim Versenden der Notiz \"Rabatt 50%2...\" ist ein Fehler "
                              "aufgetreten.\r\nDer Ziel-Computer sendete die Fehlermeldung: "
                              "Platte voll");
        QTest::newRow("unexpected reply, %1 in the note and the reply")
            << QStringLiteral("%1 %2") << QByteArray("WHAT %1 fehlt")
            << QStringLiteral("Beim Versenden der Notiz \"%1 %2...\" ist ein unerwarteter "
                              "Fehler aufgetreten.\r\nDer Ziel-Computer sendete die "
                              "Fehlermeldung: %1 fehlt");
    }
    void placeholdersInANoteAreQuotedAsTheyAre()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        ScriptedPeer peer;
        peer.answer = [reply, first = true](const QByteArray& line) mutable {
            if (first && line.startsWith("NOTE_FONT_BOLD")) {
                first = false;
                return reply;
            }
            return QByteArray("OK");
        };
        Sending sending(*hub, peer.port());
        QVERIFY(sending.run({protocolNote(text), protocolNote(QStringLiteral("danach"))}));
        QCOMPARE(sending.texts(), QStringList{message});
        QCOMPARE(sending.out->notesSent(), 1);
    }

    void greetingDecidesTheVersion_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QString>("version");
        QTest::newRow("current") << QByteArray("OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY")
                                 << QStringLiteral("1.0.0");
        QTest::newRow("bare OK") << QByteArray("OK") << QStringLiteral("1.0.0");
        QTest::newRow("newer") << QByteArray("OK Tavlin 2.0 PROTOCOL_VERSION 2.0.0 READY")
                               << QStringLiteral("2.0.0");
        QTest::newRow("refusal") << QByteArray("ERROR busy") << QString();
        QTest::newRow("silent") << QByteArray() << QString();
    }
    void greetingDecidesTheVersion()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QString, version);
        hub->setWaitTimeoutMs(300);
        ScriptedPeer peer;
        peer.greeting = greeting;
        Sending sending(*hub, peer.port());
        QVERIFY(
            sending.run({protocolNote(QStringLiteral("a")), protocolNote(QStringLiteral("b"))}));
        QVERIFY(sending.completed());
        QCOMPARE(sending.out->remoteProgramVersion(), version);
        QCOMPARE(sending.out->notesSent(), 2);
        QVERIFY(sending.reports.isEmpty());
        QTRY_COMPARE(peer.lines.isEmpty() ? QByteArray() : peer.lines.last(), QByteArray("QUIT"));
        if (version == QStringLiteral("1.0.0")) {
            QCOMPARE(peer.lines.count("NOTE_FINISHED"), 2);
        } else {
            // No traffic for a peer of another version but the goodbye.
            QCOMPARE(peer.lines, QList<QByteArray>{"QUIT"});
        }
    }

    void silentPeerTimesOut()
    {
        hub->setWaitTimeoutMs(300);
        ScriptedPeer peer;
        peer.answer = [](const QByteArray&) { return QByteArray(); };
        Sending sending(*hub, peer.port());
        QVERIFY(sending.run(
            {protocolNote(QStringLiteral("eins")), protocolNote(QStringLiteral("zwei"))}));
        QCOMPARE(sending.out->notesSent(), 0);
        QCOMPARE(sending.reports.size(), 2);
        for (const Report& report : std::as_const(sending.reports)) {
            QVERIFY(report.text.startsWith(QStringLiteral("Der Ziel-Computer antwortet nicht.")));
        }
        QTRY_COMPARE(peer.lines, QList<QByteArray>({"NOTE_NEW", "NOTE_NEW", "QUIT"}));
    }

    void lostConnectionEndsEveryNoteAtOnce()
    {
        ScriptedPeer peer;
        peer.answer = [&peer](const QByteArray& line) {
            if (line.startsWith("NOTE_TEXT")) {
                peer.client->abort();
                return QByteArray();
            }
            return QByteArray("OK");
        };
        Sending sending(*hub, peer.port());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sending.run(
            {protocolNote(QStringLiteral("eins")), protocolNote(QStringLiteral("zwei"))}));
        QCOMPARE(sending.out->notesSent(), 0);
        QCOMPARE(sending.reports.size(), 2);
        QVERIFY(sending.reports[1].text.startsWith(QStringLiteral("Der Ziel-Computer antwortet")));
        QVERIFY(clock.elapsed() < hub->waitTimeoutMs()); // no wait ran into its time-out
    }

    void replyBufferIsCapped()
    {
        hub->setWaitTimeoutMs(500);
        ScriptedPeer peer;
        peer.answer = [](const QByteArray& line) {
            return line == "NOTE_NEW" ? QByteArray(NoteProtocol::MaxLineLength * 4, 'x')
                                      : QByteArray("OK");
        };
        Sending sending(*hub, peer.port());
        QVERIFY(sending.run({protocolNote(QStringLiteral("lang"))}));
        QCOMPARE(sending.out->notesSent(), 0);
        QCOMPARE(sending.reports.size(), 1);
        QVERIFY(sending.reports[0].text.size() < NoteProtocol::MaxLineLength + 200);
    }

    void connectsByHostName()
    {
        Sending sending(*hub, hub->listeningPort());
        QVERIFY(
            sending.run({protocolNote(QStringLiteral("per Name"))}, QStringLiteral("localhost")));
        QVERIFY(sending.completed());
        QCOMPARE(sending.out->remoteProgramVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(received.size(), 1);
    }

    void connectWithoutAnswerTimesOut()
    {
        HangingListener hanging;
        QVERIFY(hanging.ready);
        hub->setWaitTimeoutMs(300);
        Sending sending(*hub, hanging.port);
        QVERIFY(sending.run({protocolNote(QStringLiteral("eins"))}));
        QCOMPARE(sending.results,
                 QList<RecipientTransfer::Result>{RecipientTransfer::Result::NotConnected});
        QCOMPARE(sending.steps, QList<int>{1});
        QVERIFY(!sending.out->isConnected());
        QVERIFY(sending.reports.isEmpty());
    }

    // Cancel: the connection, or the connect under way, goes at once; nothing further is sent,
    // awaited or reported.
    void cancelDuringConnect()
    {
        HangingListener hanging;
        QVERIFY(hanging.ready);
        hub->setWaitTimeoutMs(30000);
        Sending sending(*hub, hanging.port);
        QTimer::singleShot(100, sending.out, [&] { sending.out->abort(); });
        QElapsedTimer clock;
        clock.start();
        sending.out->start(QStringLiteral("127.0.0.1"), {protocolNote(QStringLiteral("eins"))});
        QTRY_COMPARE(sending.out->state(), OutgoingTransfer::State::Done);
        QVERIFY(clock.elapsed() < hub->waitTimeoutMs());
        QVERIFY(sending.out->isAborted());
        QCOMPARE(sending.out->socket()->state(), QAbstractSocket::UnconnectedState);
        QTest::qWait(100);
        QVERIFY(sending.results.isEmpty());
        QVERIFY(sending.reports.isEmpty());
    }

    void cancelDuringSending()
    {
        hub->setWaitTimeoutMs(30000);
        ScriptedPeer peer;
        Sending sending(*hub, peer.port());
        peer.answer = [&sending](const QByteArray&) {
            QTimer::singleShot(0, sending.out, [&sending] { sending.out->abort(); });
            return QByteArray(); // never answers
        };
        QElapsedTimer clock;
        clock.start();
        sending.out->start(QStringLiteral("127.0.0.1"), {protocolNote(QStringLiteral("eins")),
                                                         protocolNote(QStringLiteral("zwei"))});
        QTRY_VERIFY(sending.out->isAborted());
        QVERIFY(clock.elapsed() < hub->waitTimeoutMs());
        QTRY_VERIFY(!peer.client || peer.client->state() == QAbstractSocket::UnconnectedState);
        QTest::qWait(50);
        QCOMPARE(sending.out->notesSent(), 0);
        QVERIFY(sending.results.isEmpty());
        QVERIFY(sending.reports.isEmpty());
        QCOMPARE(sending.steps, (QList<int>{1, 2}));           // no closing step
        QCOMPARE(peer.lines, QList<QByteArray>({"NOTE_NEW"})); // and no "QUIT"
    }

    void connectionErrorsAreReportedOnlyForOwnTransfers()
    {
        // A transfer the user started: the error is reported, for the user to be told.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        Sending sending(*hub, port);
        QVERIFY(sending.run({protocolNote(QStringLiteral("eins"))}));
        QCOMPARE(sending.results,
                 QList<RecipientTransfer::Result>{RecipientTransfer::Result::NotConnected});
        QCOMPARE(sending.reports.size(), 1);
        QCOMPARE(sending.reports[0].kind, Report::Kind::NetworkError);
        QVERIFY(!sending.reports[0].text.isEmpty());

        // A connection another computer opened: the hub has nothing to report (it has no signal
        // for it); the connection goes, and with it the note under construction.
        QSignalSpy listenFailures(hub.get(), &TransferHub::listenFailed);
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        const QPointer<IncomingTransfer> in = incomingAt(0);
        QVERIFY(in);
        emit in->socket()->errorOccurred(QAbstractSocket::NetworkError); // as the socket does
        QVERIFY(!hub->incomingTransfers().contains(in.data()));
        QVERIFY(!in->receiver().noteUnderConstruction());
        QVERIFY(peer.closedByReceiver());
        QVERIFY(listenFailures.isEmpty());
        QVERIFY(received.isEmpty());
    }

    // What the user reads when a connection cannot be made is German, with or without Qt's own
    // translation (this suite loads none).
    void connectionFailuresAreToldInGerman_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("told");
        QTest::newRow("refused") << QStringLiteral("127.0.0.1")
                                 << QStringLiteral(
                                        "Der Empfänger hat die Verbindung abgelehnt (auf "
                                        "dem Computer läuft kein Tavlin, oder eine "
                                        "Firewall sperrt den Port).");
        // ".invalid" is never a name in any network (RFC 2606).
        QTest::newRow("no such computer") << QStringLiteral("niemand.invalid")
                                          << QStringLiteral("Der Computer wurde nicht gefunden.");
    }
    void connectionFailuresAreToldInGerman()
    {
        QFETCH(QString, host);
        QFETCH(QString, told);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        Sending sending(*hub, port);
        QVERIFY(sending.run({protocolNote(QStringLiteral("eins"))}, host));
        QCOMPARE(sending.results,
                 QList<RecipientTransfer::Result>{RecipientTransfer::Result::NotConnected});
        QCOMPARE(sending.texts(), QStringList{told});
    }

    // At most 64 connections at a time, and still no peer can lock the others out: with every
    // slot taken, a new sender is served. A connection that has completed no command within the
    // grace time makes room, or else the one silent longest; one that talks is kept.
    void noPeerLocksTheOthersOut_data()
    {
        QTest::addColumn<int>("graceMs");
        QTest::addColumn<int>("dropped"); // which peer makes room
        QTest::newRow("all still within the grace: the one silent longest") << 60000 << 0;
        QTest::newRow("one that never said anything") << 0 << 1;
    }
    void noPeerLocksTheOthersOut()
    {
        QFETCH(int, graceMs);
        QFETCH(int, dropped);
        hub->setStartGraceMs(graceMs);
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (int i = 0; i < TransferHub::MaxIncomingConnections; ++i) {
            peers.push_back(std::make_unique<RawPeer>(hub->listeningPort()));
            QVERIFY(peers.back()->connected());
            QVERIFY(!peers.back()->readLine().isEmpty());
            if (i == 0) {
                // The first one talks once, then stays silent: it is silent longest.
                QCOMPARE(peers.back()->command("NOTE_NEW"), "OK");
                QTest::qWait(50);
            }
        }
        QCOMPARE(hub->incomingConnectionCount(), TransferHub::MaxIncomingConnections);
        // One in the middle is busy sending.
        QCOMPARE(peers.at(30)->command("NOTE_NEW"), "OK");

        RawPeer extra(hub->listeningPort());
        QVERIFY(extra.connected());
        QVERIFY(!extra.readLine().isEmpty()); // greeted
        QCOMPARE(extra.command("NOTE_NEW"), "OK");
        QCOMPARE(extra.command("NOTE_TEXT von Nummer 65"), "OK");
        QCOMPARE(extra.command("NOTE_FINISHED"), "OK");
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).text, QStringLiteral("von Nummer 65"));
        QCOMPARE(hub->incomingConnectionCount(), TransferHub::MaxIncomingConnections);
        QVERIFY(peers.at(dropped)->closedByReceiver());
        // The busy one goes on.
        QCOMPARE(peers.at(30)->command("NOTE_TEXT weiter"), "OK");
    }

    void aPeerThatLeavesFreesItsSlot()
    {
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (int i = 0; i < TransferHub::MaxIncomingConnections; ++i) {
            peers.push_back(std::make_unique<RawPeer>(hub->listeningPort()));
            QVERIFY(peers.back()->connected());
            QVERIFY(!peers.back()->readLine().isEmpty());
        }
        peers.front()->socket.disconnectFromHost();
        // Waits until the hub has noticed the departure. Otherwise the next connection might still
        // find every slot taken and push somebody out.
        QTRY_COMPARE(hub->incomingConnectionCount(), TransferHub::MaxIncomingConnections - 1);
        RawPeer next(hub->listeningPort());
        QVERIFY(next.connected());
        QVERIFY(!next.readLine().isEmpty());
        QCOMPARE(next.command("NOTE_NEW"), "OK");
        // Nobody had to make room for it.
        for (std::size_t i = 1; i < peers.size(); ++i) {
            QCOMPARE(peers.at(i)->command("NOTE_NEW"), "OK");
        }
    }

    void receiversThatQuitAreSweptOut()
    {
        for (int i = 0; i < 3; ++i) {
            RawPeer peer(hub->listeningPort());
            QVERIFY(peer.connected());
            QVERIFY(!peer.readLine().isEmpty());
            QCOMPARE(peer.command("QUIT"), "OK");
            QVERIFY(peer.closedByReceiver());
        }
        QCOMPARE(hub->incomingConnectionCount(), 0);
        RawPeer next(hub->listeningPort());
        QVERIFY(next.connected());
        QVERIFY(!next.readLine().isEmpty());
        QCOMPARE(hub->incomingTransfers().size(), 1);
    }

    void silentIncomingConnectionIsClosed()
    {
        hub->setIdleTimeoutMs(300);
        RawPeer talking(hub->listeningPort());
        RawPeer silent(hub->listeningPort());
        QVERIFY(talking.connected());
        QVERIFY(silent.connected());
        QVERIFY(!talking.readLine().isEmpty());
        QVERIFY(!silent.readLine().isEmpty());
        QCOMPARE(silent.command("NOTE_NEW"), "OK");
        QCOMPARE(silent.command("NOTE_TEXT vergessen"), "OK");
        // The talking one keeps its connection by speaking more often than the time-out.
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(100);
            QCOMPARE(talking.command("NOTE_NEW"), "OK");
        }
        QVERIFY(silent.closedByReceiver());
        QCOMPARE(talking.socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(hub->incomingConnectionCount(), 1);
        QVERIFY(received.isEmpty());
    }

    void peerThatReadsNoRepliesCannotFillTheMemory()
    {
        // Every line is answered with a long refusal, and the peer never reads: once the
        // connection's buffers are full each reply waits out the time-out, while the peer goes on
        // sending. What the receiver holds for the connection must stay near one line's worth.
        hub->setWaitTimeoutMs(1000);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(hub->listeningPort());
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        QVERIFY(QTest::qWaitFor([this] { return incomingAt(0) != nullptr; }, 10000));
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

        const QByteArray line = "NOTE_FONT_SIZE " + QByteArray(60000, ' ') + "7\r\n";
        constexpr qint64 Enough = 32 * 1024 * 1024;
        qint64 written = 0;
        qint64 held = 0;
        qsizetype offset = 0;
        auto measure = [&] {
            if (const QPointer<IncomingTransfer> in = incomingAt(0)) {
                const QTcpSocket* s = in->socket();
                held = qMax(held, in->receiver().bufferedBytes() +
                                      (s ? s->bytesAvailable() + s->bytesToWrite() : 0));
            }
        };
        QSocketNotifier writable(fd, QSocketNotifier::Write);
        QObject::connect(&writable, &QSocketNotifier::activated, &writable, [&] {
            while (written < Enough) {
                const ssize_t n =
                    ::send(fd, line.constData() + offset, line.size() - offset, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                written += n;
                offset = (offset + n) % line.size();
            }
            measure();
            if (written >= Enough) {
                writable.setEnabled(false);
            }
        });
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, &sample, measure);
        sample.start(20);
        QEventLoop loop;
        // Closing with replies unread resets the connection, which ends the receiver's waits.
        QTimer::singleShot(3000, &loop, [&] {
            measure();
            writable.setEnabled(false);
            sample.stop();
            ::close(fd);
            loop.quit();
        });
        loop.exec();
        QVERIFY2(held <= 4 * NoteProtocol::MaxLineLength,
                 qPrintable(QStringLiteral("held %1 bytes, %2 written").arg(held).arg(written)));
        QVERIFY(QTest::qWaitFor([this] { return hub->incomingConnectionCount() == 0; }, 10000));
    }

    void failureToListenIsReportedOnce()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any, 0));
        QSignalSpy failures(hub.get(), &TransferHub::listenFailed);
        QVERIFY(!hub->startListening(other.serverPort()));
        QVERIFY(!hub->isListening());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.at(0).at(0).toString(),
                 QStringLiteral("Tavlin kann keine Notizen aus dem Netzwerk empfangen: Der Port %1 "
                                "wird bereits von einem anderen Programm verwendet.\r\nAlle "
                                "anderen Funktionen von Tavlin stehen weiterhin zur Verfügung.")
                     .arg(other.serverPort()));
        QVERIFY(!hub->startListening(other.serverPort()));
        QCOMPARE(failures.size(), 1);
    }

    void noteTheStoreRefusedIsAnsweredWithAnError()
    {
        // "OK" means stored: the sender learns that the note did not make it.
        storing = false;
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        QCOMPARE(peer.command("NOTE_TEXT nicht gespeichert"), "OK");
        QVERIFY(received.isEmpty());
        QCOMPARE(peer.command("NOTE_FINISHED"),
                 "ERROR Error during command execution: [5] Note could not be stored. Offending "
                 "command: NOTE_FINISHED");
        QCOMPARE(received.size(), 1); // delivered before the reply
        QCOMPARE(received[0].text, QStringLiteral("nicht gespeichert"));
        // The connection goes on: the next note is tried again.
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
    }

    // A delivery may answer later (a commit shared with other notes): until it has, the reply
    // to "NOTE_FINISHED" is not written and the lines behind it wait. Once it has, the reply
    // follows and those lines are carried out; after a refusal they are dropped with the
    // failed line, as after any failure.
    void theReplyWaitsForTheStoresAnswer_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("refused") << false;
    }
    void theReplyWaitsForTheStoresAnswer()
    {
        QFETCH(bool, stored);
        QList<TransferHub::StoredReply> waiting;
        TransferHub later([&](const NoteData& note, TransferHub::StoredReply reply) {
            received.append(note);
            waiting.append(std::move(reply));
        });
        QVERIFY(later.startListening(0));
        RawPeer peer(later.listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        QCOMPARE(peer.command("NOTE_TEXT wartet"), "OK");
        peer.write("NOTE_FINISHED\r\nNOTE_NEW\r\n");
        QTRY_COMPARE(waiting.size(), 1);
        QTest::qWait(100);
        QVERIFY(peer.buffer.isEmpty() && peer.socket.bytesAvailable() == 0);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).text, QStringLiteral("wartet"));

        waiting.takeFirst()(stored);
        if (stored) {
            QCOMPARE(peer.readLine(), "OK");
            QCOMPARE(peer.readLine(), "OK"); // the "NOTE_NEW" that waited behind it
        } else {
            QCOMPARE(peer.readLine(),
                     "ERROR Error during command execution: [5] Note could not be stored. "
                     "Offending command: NOTE_FINISHED");
            QVERIFY(readCrLfLine(peer.socket, peer.buffer, 200).isNull()); // NOTE_NEW went too
        }
        QCOMPARE(peer.command("NOTE_TEXT weiter"),
                 stored ? QByteArray("OK")
                        : QByteArray("ERROR Error during command execution: [1] No note under "
                                     "construction. Offending command: NOTE_TEXT weiter"));
    }

    // A sender that leaves while its note waits for the store takes nothing along: the answer
    // that comes afterwards finds no connection and is dropped.
    void anAnswerAfterTheSenderLeftIsDropped()
    {
        QList<TransferHub::StoredReply> waiting;
        TransferHub later([&](const NoteData&, TransferHub::StoredReply reply) {
            waiting.append(std::move(reply));
        });
        QVERIFY(later.startListening(0));
        {
            RawPeer peer(later.listeningPort());
            QVERIFY(peer.connected());
            QVERIFY(!peer.readLine().isEmpty());
            QCOMPARE(peer.command("NOTE_NEW"), "OK");
            peer.write("NOTE_FINISHED\r\n");
            QTRY_COMPARE(waiting.size(), 1);
        }
        QTRY_VERIFY(later.incomingTransfers().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waiting.takeFirst()(true); // no transfer left to answer: nothing happens
        QCOMPARE(later.incomingConnectionCount(), 0);
    }

    // Who may send: the admission is asked with the peer's address and the finishing line; its
    // refusal is the reply instead of "OK", and the note is not delivered.
    void noteAdmissionDecidesWhoMaySend_data()
    {
        QTest::addColumn<bool>("admitted");
        QTest::newRow("admitted") << true;
        QTest::newRow("refused") << false;
    }
    void noteAdmissionDecidesWhoMaySend()
    {
        QFETCH(bool, admitted);
        QList<QHostAddress> asked;
        QStringList lines;
        hub->setNoteAdmission(
            [&](const QHostAddress& peer, const QString& line) -> std::optional<QString> {
                asked.append(peer);
                lines.append(line);
                if (admitted) {
                    return std::nullopt;
                }
                return QStringLiteral("ERROR nicht von hier: ") + line;
            });
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        QCOMPARE(peer.command("NOTE_TEXT Hallo"), "OK");
        QVERIFY(asked.isEmpty()); // asked for a finished note only
        QCOMPARE(peer.command("NOTE_FINISHED"),
                 admitted ? QByteArray("OK") : QByteArray("ERROR nicht von hier: NOTE_FINISHED"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(QHostAddress(asked.at(0).toIPv4Address()), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(lines, QStringList{QStringLiteral("NOTE_FINISHED")});
        QCOMPARE(received.size(), admitted ? 1 : 0);
        QCOMPARE(peer.command("NOTE_NEW"), "OK"); // the connection goes on
    }

    // Two instances on one machine: each listens on its own TAVLIN_PORT, and TAVLIN_SEND_PORT
    // names the other's, so the sending side connects elsewhere than where it listens.
    void sendPortIsSetApartFromTheListeningPort_data()
    {
        QTest::addColumn<QByteArray>("port");     // TAVLIN_PORT (null: unset)
        QTest::addColumn<QByteArray>("sendPort"); // TAVLIN_SEND_PORT (null: unset)
        QTest::addColumn<int>("listening");
        QTest::addColumn<int>("connecting");
        QTest::newRow("neither") << QByteArray() << QByteArray() << 5998 << 5998;
        QTest::newRow("port only") << QByteArray("6100") << QByteArray() << 6100 << 6100;
        QTest::newRow("send port only") << QByteArray() << QByteArray("6101") << 5998 << 6101;
        QTest::newRow("both") << QByteArray("6100") << QByteArray("6101") << 6100 << 6101;
        QTest::newRow("send port 0") << QByteArray("6100") << QByteArray("0") << 6100 << 6100;
        QTest::newRow("send port no number")
            << QByteArray("6100") << QByteArray("abc") << 6100 << 6100;
        QTest::newRow("send port too big") << QByteArray() << QByteArray("65536") << 5998 << 5998;
    }
    void sendPortIsSetApartFromTheListeningPort()
    {
        QFETCH(QByteArray, port);
        QFETCH(QByteArray, sendPort);
        QFETCH(int, listening);
        QFETCH(int, connecting);
        const QByteArray oldPort = qgetenv("TAVLIN_PORT");
        const bool hadPort = qEnvironmentVariableIsSet("TAVLIN_PORT");
        auto restore = qScopeGuard([&] {
            hadPort ? qputenv("TAVLIN_PORT", oldPort) : qunsetenv("TAVLIN_PORT");
            qunsetenv("TAVLIN_SEND_PORT");
        });
        port.isNull() ? qunsetenv("TAVLIN_PORT") : qputenv("TAVLIN_PORT", port);
        sendPort.isNull() ? qunsetenv("TAVLIN_SEND_PORT") : qputenv("TAVLIN_SEND_PORT", sendPort);
        TransferHub other([](const NoteData&) { return true; });
        QCOMPARE(int(other.port()), listening);
        QCOMPARE(int(other.remotePort()), connecting);
    }

    // A second hub that listens on a port of its own delivers to the first through the port
    // TAVLIN_SEND_PORT names, without being told the port in code.
    void aSecondInstanceSendsThroughTheSendPort()
    {
        const QByteArray oldPort = qgetenv("TAVLIN_PORT");
        const bool hadPort = qEnvironmentVariableIsSet("TAVLIN_PORT");
        auto restore = qScopeGuard([&] {
            hadPort ? qputenv("TAVLIN_PORT", oldPort) : qunsetenv("TAVLIN_PORT");
            qunsetenv("TAVLIN_SEND_PORT");
        });
        qputenv("TAVLIN_PORT", "0");
        qputenv("TAVLIN_SEND_PORT", QByteArray::number(hub->listeningPort()));
        TransferHub second([](const NoteData&) { return true; });
        QVERIFY(second.startListening());
        QVERIFY(second.listeningPort() != hub->listeningPort());
        QCOMPARE(second.remotePort(), hub->listeningPort());

        Sending sending(second, -1);
        QVERIFY(sending.run({protocolNote(QStringLiteral("von nebenan"))}));
        QVERIFY(sending.completed());
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).text, QStringLiteral("von nebenan"));
    }

    void endOfTheHubClosesEveryConnection()
    {
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        // An outgoing transfer waiting for a greeting that does not come.
        hub->setWaitTimeoutMs(60000);
        ScriptedPeer receiver;
        receiver.greeting = QByteArray();
        Sending sending(*hub, receiver.port());
        sending.out->start(QStringLiteral("127.0.0.1"), {protocolNote(QStringLiteral("zu spät"))});
        QTRY_VERIFY(sending.out->isConnected());
        QTRY_VERIFY(receiver.client);
        QSignalSpy incomingClosed(&peer.socket, &QTcpSocket::disconnected);
        QSignalSpy outgoingClosed(receiver.client.data(), &QTcpSocket::disconnected);

        hub.reset();
        QVERIFY(incomingClosed.wait(10000));
        QVERIFY(outgoingClosed.count() > 0 || outgoingClosed.wait(10000));
        // The outgoing transfer went with the hub, without a word to its peer or a report.
        QVERIFY(!sending.out);
        QVERIFY(sending.results.isEmpty());
        QVERIFY(sending.reports.isEmpty());
        QVERIFY(receiver.lines.isEmpty());
        QVERIFY(received.isEmpty());
    }
};

TAVLIN_CORE_TEST_MAIN(tst_Transfer)
#include "tst_transfer.moc"
