// Received notes on the desktop: a TransferHub delivering to the note collection as the program
// does, fed over loopback by an OutgoingTransfer or a plain socket. What the note collection
// makes of an arrival (its window, its key, its place in the store, the commit it shares with
// the notes that came with it) is told here; the transfers themselves are told in tst_transfer.
#include "app/noteboard.h"
#include "network/outgoingtransfer.h"
#include "network/transferhub.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/registry.h"
#include "notewindow/notewindow.h"
#include "support/filesizelimit.h"
#include "support/programhome.h"
#include "support/protocolnotes.h"
#include "support/rawpeer.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTcpSocket>
#include <sys/ioctl.h>

namespace {

const QDateTime FixedTime(QDate(2026, 3, 14), QTime(9, 26, 53));

// Whether nothing has come to the peer yet, not even into the system's buffer of its socket.
bool nothingArrived(RawPeer& peer)
{
    int waiting = 0;
    ::ioctl(static_cast<int>(peer.socket.socketDescriptor()), FIONREAD, &waiting);
    return waiting == 0 && peer.socket.bytesAvailable() == 0 && peer.buffer.isEmpty();
}

} // namespace

class tst_ReceivedNotes : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStoreFile> file;
    std::unique_ptr<NoteStore> store;
    std::unique_ptr<NoteCollection> notes;
    std::unique_ptr<NoteBoard> board;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<TransferHub> hub;

    // Sends the notes to the hub's own listener with an outgoing transfer, to the end.
    bool send(const QList<NoteData>& notes)
    {
        QPointer<OutgoingTransfer> out = hub->createOutgoingTransfer();
        bool done = false;
        QObject::connect(out, &OutgoingTransfer::finished, out, [&] { done = true; });
        out->start(QStringLiteral("127.0.0.1"), notes);
        const bool finished = QTest::qWaitFor([&] { return done; }, 30000);
        const bool all = out && out->notesSent() == notes.size();
        delete out;
        return finished && all;
    }
    // The window of a received note, which comes once the sender has gone quiet.
    NoteWindow* noteAt(int i) const
    {
        // On a time-out the window is missing, and the caller's checks fail on it.
        return QTest::qWaitFor([this] { return notes->arrivalCount() == 0; }, 10000)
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
        clock = std::make_unique<FakeClock>(FixedTime);
        hub = std::make_unique<TransferHub>(
            [this](const NoteData& note, TransferHub::StoredReply stored) {
                notes->receive(note, std::move(stored));
            });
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
        clock.reset();
    }

    void notesArriveAsWindowsAndInTheStore()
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
        QVERIFY(send(sent));

        QCOMPARE(notes->count(), 3);
        for (int i = 0; i < 3; ++i) {
            NoteWindow* n = noteAt(i);
            QVERIFY(n);
            QCOMPARE(notes->keys().at(i), QString::number(i + 1));
            QVERIFY(n->isVisible());
            compareProtocolFields(n->data(), sent.at(i));
            QCOMPARE(n->creationTime(), Platform::creationTimeText(FixedTime));
        }
        // Each note was stored as it arrived.
        const QList<NoteData> after = stored();
        QCOMPARE(after.size(), 3);
        for (int i = 0; i < 3; ++i) {
            compareProtocolFields(after.at(i), sent.at(i));
        }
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
        QTRY_COMPARE_WITH_TIMEOUT(notes->arrivalCount(), 0, 10000);
        const NoteData shown = notes->note(notes->keys().at(0)).value();
        QVERIFY(shown.height != unfitted);
        QCOMPARE(stored().at(0).height, shown.height);
        QCOMPARE(stored().at(0).top, shown.top);
        QCOMPARE(stored().size(), notes->count());
    }

    // A command on the notes takes a note that arrived just before it along: the note is not
    // left out because its window was still to come.
    void aCommandRightAfterANoteArrivedTakesItAlong()
    {
        board->setArrivalDelays(600000, 600000);
        QVERIFY(send({protocolNote(QStringLiteral("gerade gekommen"))}));
        QCOMPARE(notes->arrivalCount(), 1);
        board->minimizeAll();
        QCOMPARE(notes->arrivalCount(), 0);
        QCOMPARE(board->windows().size(), 1);
        QVERIFY(board->windows().at(0)->isInTray());
        QCOMPARE(notes->minimizedByAll(), notes->keys());
    }

    // Notes finished on two connections in the same pass of the event loop are stored by one
    // durable commit, and each sender's reply is written only once that commit has returned:
    // "OK" when the store took both notes; when the disk is full, the error reply to both, and
    // neither note is in the store (both stay on the desktop).
    void notesFinishedTogetherShareOneCommit_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("the commit succeeds") << false;
        QTest::newRow("the disk is full") << true;
    }
    void notesFinishedTogetherShareOneCommit()
    {
        QFETCH(bool, diskFull);
        board->setArrivalDelays(600000, 600000); // no window yet: no save of its fitted size
        QVERIFY(notes->save());
        RawPeer a(hub->listeningPort());
        RawPeer b(hub->listeningPort());
        // Texts that a disk with 16 kB left cannot take.
        const QByteArray text(diskFull ? 30000 : 100, 'x');
        for (RawPeer* peer : {&a, &b}) {
            QVERIFY(peer->connected());
            QVERIFY(!peer->readLine().isEmpty());
            QCOMPARE(peer->command("NOTE_NEW"), "OK");
            QCOMPARE(peer->command("NOTE_TEXT " + text), "OK");
        }

        // At every save: had a reply gone out before it, and what a new run would find.
        struct AtSave {
            bool repliesWaiting;
            qsizetype stored;
        };
        QList<AtSave> saves;
        QObject context;
        connect(notes.get(), &NoteCollection::saved, &context, [&](bool) {
            saves.append({nothingArrived(a) && nothingArrived(b),
                          diskFull ? qsizetype(-1) : stored().size()});
        });
        const quint64 commitsBefore = store->database().durableCommitCount();
        QByteArray replyA;
        QByteArray replyB;
        {
            std::optional<FileSizeLimit> limit;
            if (diskFull) {
                limit.emplace(QFileInfo(file->path()).size() + 16 * 1024);
                QVERIFY(limit->isSet());
            }
            // Both lines are with the receiver before its event loop runs again.
            a.write("NOTE_FINISHED\r\n");
            b.write("NOTE_FINISHED\r\n");
            replyA = a.readLine();
            replyB = b.readLine();
        }
        const QByteArray expected =
            diskFull ? QByteArray("ERROR Error during command execution: [5] Note could not be "
                                  "stored. Offending command: NOTE_FINISHED")
                     : QByteArray("OK");
        QCOMPARE(replyA, expected);
        QCOMPARE(replyB, expected);
        QCOMPARE(saves.size(), 1);
        QVERIFY(saves.at(0).repliesWaiting);
        QCOMPARE(store->database().durableCommitCount() - commitsBefore, diskFull ? 0u : 1u);
        if (!diskFull) {
            QCOMPARE(saves.at(0).stored, 2);
        }
        QCOMPARE(stored().size(), diskFull ? 0 : 2);
        QCOMPARE(notes->count(), 2);
        QCOMPARE(notes->awaitingCommitCount(), 0);
        // Both connections go on.
        QCOMPARE(a.command("NOTE_NEW"), "OK");
        QCOMPARE(b.command("NOTE_NEW"), "OK");
    }

    // One sender's notes each wait for a commit of their own: the next note is only sent once
    // the "OK" of the one before has come, and it is stored before its own "OK".
    void eachNoteOfOneSenderIsStoredBeforeItsReply()
    {
        board->setArrivalDelays(600000, 600000);
        QVERIFY(notes->save());
        const quint64 commitsBefore = store->database().durableCommitCount();
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(peer.command("NOTE_NEW"), "OK");
            QCOMPARE(peer.command("NOTE_TEXT Nummer " + QByteArray::number(i)), "OK");
            QCOMPARE(peer.command("NOTE_FINISHED"), "OK");
            QCOMPARE(stored().size(), i);
            QCOMPARE(stored().constLast().text, QStringLiteral("Nummer %1").arg(i));
        }
        QCOMPARE(store->database().durableCommitCount() - commitsBefore, 3u);
    }

    // A delivery that never pauses still gets its windows on the way: once more notes wait than
    // their windows can soon be made for, the windows follow, without the sender going quiet and
    // however long the longest wait is.
    void aLongDeliveryGetsItsWindowsOnTheWay()
    {
        board->setArrivalDelays(600000, 600000);
        RawPeer peer(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(!peer.readLine().isEmpty());
        int sent = 0;
        while (board->windows().isEmpty() && sent < 400) {
            for (const QByteArray& line :
                 {QByteArray("NOTE_NEW"), "NOTE_TEXT Nummer " + QByteArray::number(sent),
                  QByteArray("NOTE_FINISHED")}) {
                QCOMPARE(peer.command(line), "OK");
            }
            ++sent;
        }
        QVERIFY(!board->windows().isEmpty());
        QVERIFY2(sent < 400, "the windows waited for the sender to stop");
        QCOMPARE(notes->count(), sent);
    }

    // While the windows of many received notes are made, the connections are served between
    // them: a reply does not wait until the last window is there. The windows made a few at a
    // time are placed beside each other as if made at once, and their places are stored.
    void connectionsAreServedWhileManyWindowsAreMade()
    {
        constexpr int Waiting = 60;
        board->setArrivalArea([] { return QRect(0, 0, 3000, 2000); });
        board->setArrivalDelays(600000, 600000);
        QList<NoteData> many;
        for (int i = 0; i < Waiting; ++i) {
            many.append(protocolNote(QStringLiteral("Nummer %1").arg(i)));
        }
        QVERIFY(send(many));
        QVERIFY(board->windows().isEmpty());

        // The next note's window may follow at once, and with it every window still to come,
        // here one at a time.
        board->setArrivalSliceMs(1);
        // Once that note's "OK" has come, a second connection sends a line: how many windows
        // are there when its reply comes?
        board->setArrivalDelays(0, 0);
        RawPeer peer(hub->listeningPort());
        RawPeer other(hub->listeningPort());
        QVERIFY(peer.connected());
        QVERIFY(other.connected());
        QVERIFY(!peer.readLine().isEmpty());
        QVERIFY(!other.readLine().isEmpty());
        QCOMPARE(peer.command("NOTE_NEW"), "OK");
        QCOMPARE(peer.command("NOTE_TEXT die letzte"), "OK");
        std::optional<qsizetype> windowsAtReply;
        QObject context;
        connect(&peer.socket, &QTcpSocket::readyRead, &context,
                [&] { other.write("NOTE_NEW\r\n"); });
        connect(&other.socket, &QTcpSocket::readyRead, &context, [&] {
            if (!windowsAtReply) {
                windowsAtReply = board->windows().size();
            }
        });
        QCOMPARE(peer.command("NOTE_FINISHED"), "OK");
        QCOMPARE(other.readLine(), "OK");
        QVERIFY(windowsAtReply);
        QVERIFY2(*windowsAtReply < Waiting + 1, "the reply waited until every window was made");

        QTRY_COMPARE_WITH_TIMEOUT(board->windows().size(), Waiting + 1, 30000);
        QCOMPARE(notes->arrivalCount(), 0);
        const QList<NoteData> kept = stored();
        QCOMPARE(kept.size(), Waiting + 1);
        const QList<NoteEntry> shown = notes->noteEntries();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const NoteData& a = shown.at(i).data;
            QVERIFY(board->windows().at(i)->isVisible());
            QCOMPARE(kept.at(i).geometry(), a.geometry());
            for (qsizetype j = 0; j < i; ++j) {
                QVERIFY2(!a.geometry().intersects(shown.at(j).data.geometry()),
                         qPrintable(QStringLiteral("notes %1 and %2 overlap").arg(i).arg(j)));
            }
        }
    }

    void receivedNoteTakesTheNextKey()
    {
        // A note stored at position 41 of the branch (after 41 keys of other kinds) loads under
        // the key 41.
        {
            NoteStore seed(file->path());
            QVERIFY(seed.save({protocolNote(QStringLiteral("eigene"))}));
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
        QCOMPARE(notes->keys(), QStringList{QStringLiteral("41")});
        QVERIFY(send({protocolNote(QStringLiteral("von nebenan"))}));
        QCOMPARE(notes->count(), 2);
        QCOMPARE(notes->keys().at(1), QStringLiteral("42"));
        QCOMPARE(notes->lastKeyNumber(), 42);
    }
};

TAVLIN_TEST_MAIN(tst_ReceivedNotes)
#include "tst_receivednotes.moc"
