// Received notes on the desktop: a TransferHub delivering to the note collection as the program
// does, fed over loopback by an OutgoingTransfer or a plain socket. What the note collection
// makes of an arrival (its window, its key, its place in the store) is told here; the transfers
// themselves are told in tst_transfer.
#include "app/noteboard.h"
#include "network/outgoingtransfer.h"
#include "network/transferhub.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/registry.h"
#include "notewindow/notewindow.h"
#include "support/programhome.h"
#include "support/protocolnotes.h"
#include "support/rawpeer.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>

namespace {

const QDateTime FixedTime(QDate(2026, 3, 14), QTime(9, 26, 53));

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
            [this](const NoteData& note) { return notes->addReceived(note); });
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
