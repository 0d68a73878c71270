// Notes over loopback: a TransferHub listening on a free port with its IncomingTransfer and
// OutgoingTransfer in one process, delivering to the note collection as the program does, and
// scripted peers for what a real receiver would never answer.
#include "app/noteboard.h"
#include "network/incomingtransfer.h"
#include "network/outgoingtransfer.h"
#include "network/transferhub.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/registry.h"
#include "notewindow/notewindow.h"
#include "platform/cp1252.h"
#include "support/programhome.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QDateTime FixedTime(QDate(2026, 3, 14), QTime(9, 26, 53));

NoteData note(const QString& text, qint32 color = NoteColor::Yellow, qint32 size = 12)
{
    NoteData d;
    d.text = text;
    d.color = color;
    d.fontSize = size;
    return d;
}

// A plain client that speaks the protocol line by line.
class RawPeer {
public:
    explicit RawPeer(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    bool connected()
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                               10000);
    }
    // The next line from the receiver, null after 10 s without one.
    QByteArray readLine() { return readCrLfLine(socket, buffer, 10000); }
    void write(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    QByteArray command(const QByteArray& line)
    {
        write(line + "\r\n");
        return readLine();
    }
    bool closedByreceiver()
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               10000);
    }
    QTcpSocket socket;
    QByteArray buffer;
};

// A receiver that answers from a script: the greeting (none if null), then answer(line) per
// line (no reply if null). Records every line it got.
class ScriptedPeer {
public:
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
                    buffer += s->readAll();
                    qsizetype end;
                    while ((end = buffer.indexOf("\r\n")) >= 0) {
                        const QByteArray line = buffer.left(end);
                        buffer.remove(0, end + 2);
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
    QPointer<QTcpSocket> client;
    QByteArray greeting = "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY";
    std::function<QByteArray(const QByteArray&)> answer = [](const QByteArray&) {
        return QByteArray("OK");
    };
    QByteArray buffer;
    QList<QByteArray> lines;
};

std::shared_ptr<OutgoingTransfer> connectTo(TransferHub& hub, quint16 port,
                                            const QString& host = QStringLiteral("127.0.0.1"))
{
    hub.setRemotePort(port);
    auto out = std::make_shared<OutgoingTransfer>(&hub);
    hub.openConnection(out, host);
    return out;
}

// A listener whose backlog is full: further connects hang without an answer.
class HangingListener {
public:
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
        ready = filler.waitForConnected(5000);
    }
    ~HangingListener() { ::close(fd); }
    int fd = -1;
    quint16 port = 0;
    QTcpSocket filler;
    bool ready = false;
};

std::shared_ptr<IncomingTransfer> incomingAt(const TransferHub& hub, int i)
{
    int seen = 0;
    for (const TransferPtr& t : hub.transfers()) {
        if (auto in = std::dynamic_pointer_cast<IncomingTransfer>(t)) {
            if (seen++ == i) {
                return in;
            }
        }
    }
    return nullptr;
}

void compareFields(const NoteData& got, const NoteData& sent)
{
    QCOMPARE(got.text, sent.text);
    QCOMPARE(got.color, sent.color);
    QCOMPARE(got.fontSize, sent.fontSize);
    QCOMPARE(got.bold, sent.bold);
    QCOMPARE(got.italic, sent.italic);
    QCOMPARE(got.underlined, sent.underlined);
    QCOMPARE(got.alignment, sent.alignment);
}

} // namespace

class tst_Transfer : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStoreFile> file;
    std::unique_ptr<NoteStore> store;
    std::unique_ptr<NoteCollection> notes;
    std::unique_ptr<NoteBoard> board;
    std::unique_ptr<FakeMessageBox> boxes;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<TransferHub> hub;

    // The window of a received note, which comes once the sender has gone quiet.
    NoteWindow* noteAt(int i) const
    {
        // On a time-out the window is missing, and the caller's checks fail on it.
        return QTest::qWaitFor([this] { return board->collection().arrivalCount() == 0; }, 10000)
                   ? board->windows().value(i)
                   : nullptr;
    }
    // What a new run would find in the store.
    QList<NoteData> stored() const
    {
        NoteStore again(file->path());
        QList<NoteData> out;
        for (const NoteEntry& e : again.load()) {
            out.append(e.data);
        }
        return out;
    }

private Q_SLOTS:
    void init()
    {
        file = std::make_unique<TempStoreFile>();
        store = std::make_unique<NoteStore>(file->path());
        notes = std::make_unique<NoteCollection>(*store);
        board = std::make_unique<NoteBoard>(*notes);
        boxes = std::make_unique<FakeMessageBox>();
        clock = std::make_unique<FakeClock>(FixedTime);
        hub = std::make_unique<TransferHub>(
            [this](const NoteData& note) { return board->collection().addReceived(note); });
        QVERIFY(hub->startListening(0));
        hub->setRemotePort(hub->listeningPort());
    }
    void cleanup()
    {
        hub.reset();
        board.reset();
        notes.reset();
        store.reset();
        file.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        boxes.reset();
        clock.reset();
    }

    void threeNotesArriveWithTheirFields()
    {
        NoteData a =
            note(QStringLiteral("Einkaufen\r\nBrot\r\n\r\nMilch – 2 €"), NoteColor::Yellow);
        a.bold = true;
        NoteData b = note(QString(), NoteColor::Blue, 25);
        b.italic = true;
        b.underlined = true;
        b.alignment = NoteAlignment::Centre;
        NoteData c = note(QStringLiteral("Zahnarzt 10 Uhr\r\n"), NoteColor::Red, 8);
        c.alignment = NoteAlignment::Right;
        const QList<NoteData> sent = {a, b, c};

        auto out = connectTo(*hub, hub->listeningPort());
        QVERIFY(out->isConnected());
        QCOMPARE(out->remoteProgramVersion(), QStringLiteral("1.0.0"));
        out->send(sent);
        QCOMPARE(out->sentNoteCount(), 3);
        hub->closeConnection(out);
        QVERIFY(boxes->shown.isEmpty());

        QCOMPARE(board->collection().count(), 3);
        for (int i = 0; i < 3; ++i) {
            NoteWindow* n = noteAt(i);
            QCOMPARE(board->collection().keys().at(i), QString::number(i + 1));
            QVERIFY(n->isVisible());
            compareFields(n->data(), sent.at(i));
            QCOMPARE(n->creationTime(), Platform::creationTimeText(FixedTime));
        }
        QTRY_COMPARE(hub->incomingConnectionCount(), 0); // "QUIT" ended the receiving side

        // Each note was stored as it arrived.
        const QList<NoteData> after = stored();
        QCOMPARE(after.size(), 3);
        for (int i = 0; i < 3; ++i) {
            compareFields(after.at(i), sent.at(i));
        }
    }

    // Whatever our sender sends, our receiver takes: a line just within the limit arrives whole;
    // a note the receiver could not take is named before anything is sent, and the others go.
    void aNoteNoReceiverCouldTakeIsNamedAndTheOthersGo()
    {
        const NoteData fits = note(QString(NoteProtocol::MaxLineLength - 10, u'x'));
        const NoteData tooLong = note(QStringLiteral("Lang ") + QString(100000, u'y'));
        const NoteData after = note(QStringLiteral("danach"));
        auto out = connectTo(*hub, hub->listeningPort());
        out->send({fits, tooLong, after});
        hub->closeConnection(out);
        QCOMPARE(out->sentNoteCount(), 2);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown.at(0).title, QStringLiteral("Notiz kann nicht versendet werden"));
        QVERIFY2(boxes->shown.at(0).text.startsWith(
                     QStringLiteral("Die Notiz \"Lang yyyyyyyyyyyyyyyyyyyy...\" kann nicht")),
                 qPrintable(boxes->shown.at(0).text));
        QVERIFY(boxes->shown.at(0).text.endsWith(
            QStringLiteral("Die übrigen Notizen werden versendet.")));
        QCOMPARE(board->collection().count(), 2);
        QCOMPARE(noteAt(0)->text(), fits.text);
        QCOMPARE(noteAt(1)->text(), after.text);
        QCOMPARE(stored().size(), 2);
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
            delivery += "NOTE_NEW\r\n";
        }
        peer.socket.write(delivery);
        QVERIFY(peer.socket.waitForBytesWritten(5000));
        QVERIFY(peer.readLine().startsWith("ERROR Error during command execution: [1]"));
        // Nothing of the rest was carried out: no reply follows, and the next command is the
        // first one to be answered again.
        QTest::qWait(300);
        QCOMPARE(peer.command("NOTE_FINISHED"),
                 "ERROR Error during command execution: [1] No note under construction. "
                 "Offending command: NOTE_FINISHED");
    }

    // The "OK" to "NOTE_FINISHED" means the note is stored. Its window follows once no further
    // note has come for a while, or once the first note waiting has waited long enough, however
    // long the sender goes on; the note is stored again fitted to its text.
    void theWindowFollowsTheStoredNote_data()
    {
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<int>("maxDelayMs");
        QTest::addColumn<bool>("senderGoesOn");
        QTest::newRow("the sender has gone quiet") << 50 << 600000 << false;
        QTest::newRow("the sender goes on") << 600000 << 50 << true;
    }
    void theWindowFollowsTheStoredNote()
    {
        QFETCH(int, quietMs);
        QFETCH(int, maxDelayMs);
        QFETCH(bool, senderGoesOn);
        board->setArrivalDelays(quietMs, maxDelayMs);
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        const QString text = QStringLiteral("Erste Zeile\r\nZweite Zeile\r\nDritte Zeile");
        auto sendNote = [&] {
            for (const QByteArray& line :
                 {QByteArray("NOTE_NEW"), QByteArray("NOTE_TEXT Erste Zeile"),
                  QByteArray("NOTE_TEXT Zweite Zeile"), QByteArray("NOTE_TEXT Dritte Zeile"),
                  QByteArray("NOTE_FINISHED")}) {
                if (peer.command(line) != "OK") {
                    return false;
                }
            }
            return true;
        };
        QVERIFY(sendNote());
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().at(0).text, text);
        // The lines name no size: the note came with a new note's height. On a slow machine its
        // window may already have followed (and stored it fitted) by the time the store is read.
        const double unfitted = NoteData().height;

        // While notes keep coming, so do their windows, at the longest wait.
        QElapsedTimer sending;
        sending.start();
        while (senderGoesOn && board->windows().isEmpty() && sending.elapsed() < 10000) {
            QVERIFY(sendNote());
        }
        QTRY_COMPARE_WITH_TIMEOUT(board->windows().size(), 1, 10000);
        NoteWindow* window = board->windows().at(0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->text(), text);
        QTRY_COMPARE_WITH_TIMEOUT(board->collection().arrivalCount(), 0, 10000);
        const NoteData shown = board->collection().note(board->collection().keys().at(0)).value();
        QVERIFY(shown.height != unfitted);
        QCOMPARE(stored().at(0).height, shown.height);
        QCOMPARE(stored().at(0).top, shown.top);
        QCOMPARE(stored().size(), board->collection().count());
    }

    // A command on the notes takes a note that arrived just before it along: the note is not
    // left out because its window was still to come.
    void aCommandRightAfterANoteArrivedTakesItAlong()
    {
        board->setArrivalDelays(600000, 600000);
        auto out = connectTo(*hub, hub->listeningPort());
        out->send({note(QStringLiteral("gerade gekommen"))});
        hub->closeConnection(out);
        QCOMPARE(board->collection().arrivalCount(), 1);
        board->minimizeAll();
        QCOMPARE(board->collection().arrivalCount(), 0);
        QCOMPARE(board->windows().size(), 1);
        QVERIFY(board->windows().at(0)->isInTray());
        QCOMPARE(board->collection().minimizedByAll(), board->collection().keys());
    }

    void nothingToSendSendsNothing()
    {
        ScriptedPeer peer;
        auto out = connectTo(*hub, peer.port());
        QCOMPARE(out->sentNoteCount(), 0);
        out->send({});
        QCOMPARE(out->sentNoteCount(), 0);
        QVERIFY(peer.lines.isEmpty());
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
        auto out = connectTo(*hub, peer.port());
        QVERIFY(out->isConnected());
        ::setsockopt(static_cast<int>(out->socket()->socketDescriptor()), SOL_SOCKET, SO_SNDBUF,
                     &small, sizeof small);
        QStringList textLines;
        for (int i = 0; i < 40; ++i) {
            textLines.append(QStringLiteral("Zeile %1 ").arg(i) +
                             QString(60000, QLatin1Char('a' + i % 26)));
        }
        out->send({note(textLines.join(QStringLiteral("\r\n")))});
        QCOMPARE(out->sentNoteCount(), 1);
        QVERIFY(boxes->shown.isEmpty());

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
        QCOMPARE(peer.lines.last(), QByteArray("NOTE_FINISHED"));
    }

    void receivedNoteTakesTheNextKey()
    {
        // A note stored at position 41 of the branch (after 41 keys of other kinds) loads under
        // the key 41.
        {
            NoteStore seed(file->path());
            QVERIFY(seed.save({note(QStringLiteral("eigene"))}));
            const Registry reg(seed.database());
            const QString key = QString::fromLatin1(NoteStore::ProgramKey);
            reg.deleteKey(key + QStringLiteral("Note0\\"));
            for (int i = 0; i < 41; ++i) {
                QVERIFY(reg.createKey(key + QStringLiteral("Anderes%1\\").arg(i)));
            }
            reg.setValue(key + QStringLiteral("Note0\\Text"), RegType::String,
                         QStringLiteral("eigene"));
        }
        board->load();
        QCOMPARE(board->collection().keys(), QStringList{QStringLiteral("41")});
        auto out = connectTo(*hub, hub->listeningPort());
        out->send({note(QStringLiteral("von nebenan"))});
        hub->closeConnection(out);
        QCOMPARE(board->collection().count(), 2);
        QCOMPARE(board->collection().keys().at(1), QStringLiteral("42"));
        QCOMPARE(board->collection().lastKeyNumber(), 42);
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
        QCOMPARE(board->collection().count(), 1);
        QCOMPARE(first.command("NOTE_FINISHED"), "OK");
        QCOMPARE(board->collection().count(), 2);

        QCOMPARE(noteAt(0)->text(), QStringLiteral("zweiter"));
        QCOMPARE(noteAt(0)->color(), NoteColor::Green);
        QCOMPARE(noteAt(1)->text(), QStringLiteral("erster\r\nZeile 2"));
        QCOMPARE(noteAt(1)->color(), NoteColor::Red);

        QCOMPARE(first.command("QUIT"), "OK");
        QVERIFY(first.closedByreceiver());
        QCOMPARE(second.command("NOTE_NEW"), "OK"); // the other connection goes on
    }

    void lineSplitAcrossSegments()
    {
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QTRY_VERIFY(incomingAt(*hub, 0));
        const auto in = incomingAt(*hub, 0);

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
        QCOMPARE(board->collection().count(), 1);
        QCOMPARE(noteAt(0)->text(), QStringLiteral("Grüße"));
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
        QTRY_VERIFY(hub->transfers().isEmpty());
        QCOMPARE(board->collection().count(), 0);
    }

    void replyWaitEndsWithTheConnection()
    {
        // A peer that sends and never reads: the replies pile up until one cannot leave, and
        // the receiver waits for it (inside that wait, this test's own checks cannot run, so
        // a timer looks out for it).
        hub->setWaitTimeoutMs(60000);
        RawPeer peer(hub->listeningPort());
        peer.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        peer.socket.setReadBufferSize(1);
        QVERIFY(peer.connected());
        QTRY_VERIFY(incomingAt(*hub, 0));
        std::weak_ptr<IncomingTransfer> in = incomingAt(*hub, 0);
        in.lock()->socket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        QElapsedTimer sinceAbort;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            const auto transfer = in.lock();
            if (transfer && transfer->socket() && transfer->socket()->bytesToWrite() > 0) {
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
        QTRY_VERIFY_WITH_TIMEOUT(sinceAbort.isValid() && in.expired(), 30000);
        // The wait for the reply to leave ended with the connection, not with the time-out.
        QVERIFY(sinceAbort.elapsed() < hub->waitTimeoutMs() / 2);
    }

    void refusedNoteIsReportedAndTheNextStillGoes()
    {
        const NoteData refused =
            note(QStringLiteral("Zahnarzttermin am Dienstag um 10 Uhr"), 16711680);
        const NoteData good = note(QStringLiteral("Brot"), NoteColor::Green);
        auto out = connectTo(*hub, hub->listeningPort());
        out->send({refused, good});
        QCOMPARE(out->sentNoteCount(), 1);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].title, QStringLiteral("Fehler beim Versenden der Notiz"));
        QCOMPARE(boxes->shown[0].text,
                 QStringLiteral("Beim Versenden der Notiz \"Zahnarzttermin am Diensta...\" ist ein "
                                "Fehler aufgetreten.\r\nDer Ziel-Computer sendete die "
                                "Fehlermeldung: Invalid parameter: NOTE_COLOR 16711680"));
        QCOMPARE(boxes->shown[0].icon, Platform::MsgIcon::Critical);
        QCOMPARE(boxes->shown[0].buttons, Platform::MsgButtons::Ok);
        QCOMPARE(board->collection().count(), 1);
        QCOMPARE(noteAt(0)->text(), QStringLiteral("Brot"));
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
        auto out = connectTo(*hub, peer.port());
        out->send({note(text), note(QStringLiteral("danach"))});
        QCOMPARE(out->sentNoteCount(), 1);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].text, message);
        // Nothing more went for the first note; the second went whole.
        const int bold = static_cast<int>(peer.lines.indexOf("NOTE_FONT_BOLD 0"));
        QVERIFY(bold > 0);
        QCOMPARE(peer.lines.at(bold + 1), QByteArray("NOTE_NEW"));
        QCOMPARE(peer.lines.at(bold + 2), QByteArray("NOTE_TEXT danach"));
        QCOMPARE(peer.lines.last(), QByteArray("NOTE_FINISHED"));
        QCOMPARE(peer.lines.count("NOTE_FINISHED"), 1);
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
        auto out = connectTo(*hub, peer.port());
        QVERIFY(out->isConnected());
        QCOMPARE(out->remoteProgramVersion(), version);
        out->send({note(QStringLiteral("a")), note(QStringLiteral("b"))});
        QCOMPARE(out->sentNoteCount(), 2);
        QVERIFY(boxes->shown.isEmpty());
        if (version == QStringLiteral("1.0.0")) {
            QCOMPARE(peer.lines.count("NOTE_FINISHED"), 2);
        } else {
            QVERIFY(peer.lines.isEmpty()); // no traffic for a peer of another version
        }
        hub->closeConnection(out);
        QTRY_COMPARE(peer.lines.isEmpty() ? QByteArray() : peer.lines.last(), QByteArray("QUIT"));
        QVERIFY(!hub->transfers().contains(out));
    }

    void silentPeerTimesOut()
    {
        hub->setWaitTimeoutMs(300);
        ScriptedPeer peer;
        peer.answer = [](const QByteArray&) { return QByteArray(); };
        auto out = connectTo(*hub, peer.port());
        out->send({note(QStringLiteral("eins")), note(QStringLiteral("zwei"))});
        QCOMPARE(out->sentNoteCount(), 0);
        QCOMPARE(boxes->shown.size(), 2);
        for (const auto& box : boxes->shown) {
            QVERIFY(box.text.startsWith(QStringLiteral("Der Ziel-Computer antwortet nicht.")));
        }
        QCOMPARE(peer.lines, QList<QByteArray>({"NOTE_NEW", "NOTE_NEW"}));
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
        auto out = connectTo(*hub, peer.port());
        QElapsedTimer clock;
        clock.start();
        out->send({note(QStringLiteral("eins")), note(QStringLiteral("zwei"))});
        QCOMPARE(out->sentNoteCount(), 0);
        QCOMPARE(boxes->shown.size(), 2);
        QVERIFY(boxes->shown[1].text.startsWith(QStringLiteral("Der Ziel-Computer antwortet")));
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
        auto out = connectTo(*hub, peer.port());
        out->send({note(QStringLiteral("lang"))});
        QCOMPARE(out->sentNoteCount(), 0);
        QCOMPARE(boxes->shown.size(), 1);
        QVERIFY(boxes->shown[0].text.size() < NoteProtocol::MaxLineLength + 200);
    }

    void connectsByHostName()
    {
        auto out = connectTo(*hub, hub->listeningPort(), QStringLiteral("localhost"));
        QVERIFY(out->isConnected());
        QCOMPARE(out->remoteProgramVersion(), QStringLiteral("1.0.0"));
    }

    void connectWithoutAnswerTimesOut()
    {
        HangingListener hanging;
        QVERIFY(hanging.ready);
        hub->setWaitTimeoutMs(300);
        auto out = connectTo(*hub, hanging.port);
        QVERIFY(!hub->isPendingWaitCancelled());
        QVERIFY(!out->isConnected());
        QVERIFY(!hub->transfers().contains(out));
        QVERIFY(boxes->shown.isEmpty());
    }

    void cancelDuringConnect()
    {
        HangingListener hanging;
        QVERIFY(hanging.ready);
        hub->setWaitTimeoutMs(30000);
        QTimer::singleShot(100, [this] { hub->cancelPendingWait(); });
        QElapsedTimer clock;
        clock.start();
        auto out = connectTo(*hub, hanging.port);
        QVERIFY(clock.elapsed() < hub->waitTimeoutMs());
        QVERIFY(hub->isPendingWaitCancelled());
        QVERIFY(!out->isConnected());
        QVERIFY(!hub->transfers().contains(out));
        QVERIFY(boxes->shown.isEmpty());
    }

    void cancelDuringSending()
    {
        hub->setWaitTimeoutMs(30000);
        ScriptedPeer peer;
        std::shared_ptr<OutgoingTransfer> out;
        peer.answer = [&out](const QByteArray&) {
            QTimer::singleShot(0, [&out] { out->abort(); });
            return QByteArray(); // never answers
        };
        out = connectTo(*hub, peer.port());
        QElapsedTimer clock;
        clock.start();
        out->send({note(QStringLiteral("eins")), note(QStringLiteral("zwei"))});
        QVERIFY(clock.elapsed() < hub->waitTimeoutMs());
        QCOMPARE(out->sentNoteCount(), 0);
        QVERIFY(boxes->shown.isEmpty());
        hub->closeConnection(out);
        QTest::qWait(50);
        QCOMPARE(peer.lines, QList<QByteArray>({"NOTE_NEW"})); // and no "QUIT"
    }

    void connectionErrorsShownOnlyForOwnTransfers()
    {
        // A transfer the user started: the error is shown.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        auto out = connectTo(*hub, port);
        QVERIFY(!out->isConnected());
        QVERIFY(!hub->transfers().contains(out));
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].icon, Platform::MsgIcon::Critical);
        QVERIFY(!boxes->shown[0].text.isEmpty());

        // A connection another computer opened: no box, the note under construction is gone.
        boxes->shown.clear();
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        const auto in = incomingAt(*hub, 0);
        QVERIFY(in);
        emit in->socket()->errorOccurred(QAbstractSocket::NetworkError); // as the socket does
        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(!hub->transfers().contains(in));
        QVERIFY(!in->receiver().noteUnderConstruction());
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
        QCOMPARE(board->collection().count(), 1);
        QCOMPARE(noteAt(0)->text(), QStringLiteral("von Nummer 65"));
        QCOMPARE(hub->incomingConnectionCount(), TransferHub::MaxIncomingConnections);
        QVERIFY(peers.at(dropped)->closedByreceiver());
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
            QVERIFY(peer.closedByreceiver());
        }
        QCOMPARE(hub->incomingConnectionCount(), 0);
        RawPeer next(hub->listeningPort());
        QVERIFY(next.connected());
        QVERIFY(!next.readLine().isEmpty());
        QCOMPARE(hub->transfers().size(), 1);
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
        QVERIFY(silent.closedByreceiver());
        QCOMPARE(talking.socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(hub->incomingConnectionCount(), 1);
        QCOMPARE(board->collection().count(), 0);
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
        QVERIFY(QTest::qWaitFor([this] { return incomingAt(*hub, 0) != nullptr; }, 10000));
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

        const QByteArray line = "NOTE_FONT_SIZE " + QByteArray(60000, ' ') + "7\r\n";
        constexpr qint64 Enough = 32 * 1024 * 1024;
        qint64 written = 0;
        qint64 held = 0;
        qsizetype offset = 0;
        auto measure = [&] {
            if (const auto in = incomingAt(*hub, 0)) {
                const QTcpSocket* s = in->socket();
                held = qMax(held, in->receiver().bufferedBytes() + (s ? s->bytesAvailable() : 0));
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
        QVERIFY(boxes->shown.isEmpty());
    }

    void failureToListenIsToldOnce()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any, 0));
        QVERIFY(!hub->startListening(other.serverPort()));
        QVERIFY(!hub->isListening());
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].icon, Platform::MsgIcon::Warning);
        QVERIFY(boxes->shown[0].text.contains(
            QStringLiteral("Der Port %1 wird bereits von einem anderen Programm verwendet.")
                .arg(other.serverPort())));
        QVERIFY(!hub->startListening(other.serverPort()));
        QCOMPARE(boxes->shown.size(), 1);
    }

    void noteTheStoreRefusedIsAnsweredWithAnError()
    {
        // "OK" means stored: the sender learns that the note did not make it.
        QList<NoteData> delivered;
        TransferHub refusing([&](const NoteData& n) {
            delivered.append(n);
            return false;
        });
        QVERIFY(refusing.startListening(0));
        RawPeer peer(refusing.listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        QCOMPARE(peer.command("NOTE_TEXT nicht gespeichert"), "OK");
        QVERIFY(delivered.isEmpty());
        QCOMPARE(peer.command("NOTE_FINISHED"),
                 "ERROR Error during command execution: [5] Note could not be stored. Offending "
                 "command: NOTE_FINISHED");
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(delivered[0].text, QStringLiteral("nicht gespeichert"));
        QCOMPARE(board->collection().count(),
                 0); // this hub's delivery does not touch the note collection
        // The connection goes on: the next note is tried again.
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
    }

    void endOfTheHubClosesEveryConnection()
    {
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        ScriptedPeer receiver;
        auto out = connectTo(*hub, receiver.port());
        QVERIFY(out->isConnected());
        QTRY_VERIFY(receiver.client);
        QSignalSpy incomingClosed(&peer.socket, &QTcpSocket::disconnected);
        QSignalSpy outgoingClosed(receiver.client.data(), &QTcpSocket::disconnected);

        hub.reset();
        QVERIFY(incomingClosed.wait(10000));
        QVERIFY(outgoingClosed.count() > 0 || outgoingClosed.wait(10000));
        // The transfer still held here is left without socket and hub, and does nothing.
        QVERIFY(!out->socket());
        QVERIFY(!out->hub());
        out->send({note(QStringLiteral("zu spät"))});
        QCOMPARE(out->sentNoteCount(), 0);
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(board->collection().count(), 0);
        QVERIFY(!receiver.lines.contains("NOTE_NEW"));
    }

    void socketIndexCountsEverySocket()
    {
        const qint32 before = hub->socketIndex();
        auto a = std::make_shared<OutgoingTransfer>(hub.get());
        auto b = std::make_shared<OutgoingTransfer>(hub.get());
        QCOMPARE(TransferHub::socketIndexOf(a->socket()), before + 1);
        QCOMPARE(TransferHub::socketIndexOf(b->socket()), before + 2);
        QCOMPARE(hub->socketAt(before + 1), a->socket());
        a.reset();
        QVERIFY(!hub->socketAt(before + 1)); // the socket goes with its transfer
        auto c = std::make_shared<OutgoingTransfer>(hub.get());
        QCOMPARE(TransferHub::socketIndexOf(c->socket()), before + 3); // never used twice
    }
};

TAVLIN_TEST_MAIN(tst_Transfer)
#include "tst_transfer.moc"
