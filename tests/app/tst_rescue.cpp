// What keeps a note from being lost, hidden or buried, as the running program wires it: the
// trash behind "Notiz löschen", notes brought back onto the screens, notes that arrive placed
// beside the others, the search that brings a note to the front, and a restored backup that the
// whole program follows.
#include "app/application.h"
#include "notewindow/notewindow.h"
#include "platform/screen.h"
#include "rescue/notesearchdialog.h"
#include "rescue/placement.h"
#include "rescue/screenwatcher.h"
#include "support/faketray.h"
#include "support/storewithbook.h"
#include "support/testenv.h"
#include "tray/trayicon.h"

#include <QFileInfo>

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <memory>

namespace {

// Sets text and colour alone. Everything else, size and place included, keeps the NoteData
// defaults, so tests that depend on a place either set it themselves or leave it to the program.
NoteData note(const QString& text, qint32 color = NoteColor::Yellow)
{
    NoteData d;
    d.text = text;
    d.color = color;
    return d;
}

// Copies the notes in collection order, so comparing two of these lists checks the order of the
// notes as well as their contents.
QList<NoteData> values(const NoteBoard& board)
{
    QList<NoteData> out;
    for (const NoteEntry& e : board.collection().noteEntries()) {
        out.append(e.data);
    }
    return out;
}

QStringList texts(const NoteBoard& board)
{
    QStringList out;
    for (const NoteEntry& e : board.collection().noteEntries()) {
        out.append(e.data.text);
    }
    return out;
}

// The setting, the address book and the notes one store holds.
struct StoreState {
    bool autostart;
    ReceiveFrom receiveFrom;
    QStringList computers;
    QStringList notes;
};

// Fills a store file without a running program; the test that calls it has destroyed its
// Application beforehand. A failed save is recorded as a test failure, but QVERIFY returns only
// from this helper, not from the caller.
void writeState(const QString& path, const StoreState& state)
{
    StoreWithBook file(path);
    file.notes();
    QList<AddressBookEntry> entries;
    for (const QString& name : state.computers) {
        // The size is read before the entry is appended, so each computer gets an address of its
        // own: the first one ends in 5, the second in 6.
        entries.append(
            {name, QStringLiteral("10.0.0.%1").arg(entries.size() + 5), QStringLiteral("Kollege")});
    }
    file.book.setEntries(entries);
    file.book.setReceiveFrom(state.receiveFrom);
    file.store.setAutostart(state.autostart);
    QList<NoteData> notes;
    for (const QString& text : state.notes) {
        notes.append(note(text));
    }
    QVERIFY(file.store.save(notes));
}

QStringList computersOf(const AddressBook& book)
{
    QStringList out;
    for (const AddressBookEntry& e : book.entries()) {
        out.append(e.pcName);
    }
    return out;
}

} // namespace

// QTest::addColumn and QFETCH pass values through the meta-type system, which has to know this
// enum. The macro specialises a global template and therefore stands outside the anonymous
// namespace.
Q_DECLARE_METATYPE(ReceiveFrom)

class tst_Rescue : public QObject {
    Q_OBJECT

    FakeScreen m_screen{24, 15, 15};
    FakeTray m_tray;
    // The clock, the file and the program are made anew for each test by init(), while the fake
    // screen and tray above live as long as the test object. The program works on the path of
    // m_file and has to go before it.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<TempStoreFile> m_file;
    std::unique_ptr<Application> m_app;

    // Fires the menu action directly, without opening the menu or calling preparePopupMenu().
    // Tests that look at whether an item is greyed or ticked call that themselves first.
    void trigger(const char* item)
    {
        child<QAction>(m_app->tray().menu(), QString::fromUtf8(item))->trigger();
    }

private Q_SLOTS:
    // Time starts at a fixed moment, so tests move it by hand and do not depend on the real date.
    // The Application is only constructed here; its own init() is left to the one test that needs
    // the started program.
    void init()
    {
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
        m_file = std::make_unique<TempStoreFile>();
        m_app = std::make_unique<Application>(m_file->path());
    }
    void cleanup()
    {
        m_app.reset();
        m_file.reset();
        m_clock.reset();
        // Objects handed to deleteLater() would otherwise wait for an event loop and could outlive
        // their test. Sending the deferred deletions now destroys them before the next init().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void deletedNotesComeBackNewestFirstWithEveryValue()
    {
        NoteBoard& board = m_app->board();
        NoteData a = note(QStringLiteral("a"), NoteColor::Green);
        a.bold = true;
        a.fontSize = 20;
        NoteData b = note(QStringLiteral("b"), NoteColor::Red);
        b.alignment = NoteAlignment::Right;
        b.foreground = true;
        NoteData c = note(QStringLiteral("c"), NoteColor::Blue);
        board.addNotes({a, b, c});
        // Taken after addNotes(), so anything the board fills in while adding is part of the
        // expected values.
        const QList<NoteData> before = values(board);
        const QStringList keys = board.collection().keys();
        TrayController& tray = m_app->tray();

        tray.preparePopupMenu(QString());
        QVERIFY(
            !child<QAction>(tray.menu(), QStringLiteral("mnuNotizWiederherstellen"))->isEnabled());
        // Deletes the middle note, so putting it back at either end of the list would fail the
        // comparison with the earlier values.
        board.deleteNote(keys.at(1));
        tray.preparePopupMenu(QString());
        QVERIFY(
            child<QAction>(tray.menu(), QStringLiteral("mnuNotizWiederherstellen"))->isEnabled());
        trigger("mnuNotizWiederherstellen");
        QCOMPARE(values(board), before); // back where it was, every value as it was

        // Two deletions in a row show the order of return. From a, b, c the first removes a,
        // leaving b, c; index 1 is then c. The first restore brings back c, the later deletion,
        // giving b, c; the second puts a in front again. Keys are read anew because the positions
        // shift.
        board.deleteNote(board.collection().keys().at(0));
        board.deleteNote(board.collection().keys().at(1)); // c, now second
        QCOMPARE(texts(board), QStringList{QStringLiteral("b")});
        trigger("mnuNotizWiederherstellen");
        QCOMPARE(texts(board), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        trigger("mnuNotizWiederherstellen");
        QCOMPARE(values(board), before);
        tray.preparePopupMenu(QString());
        QVERIFY(
            !child<QAction>(tray.menu(), QStringLiteral("mnuNotizWiederherstellen"))->isEnabled());
        // Restored notes are stored at once.
        NoteStore again(m_file->path());
        // Read through a second store on the same file while the program still runs, so the count
        // comes from what was written and not from the board's memory.
        QCOMPARE(again.load().size(), 3);
    }

    void theTrashSurvivesARestartAndForgetsAfterThirtyDays()
    {
        m_app->board().addNotes({note(QStringLiteral("weg"))});
        m_app->board().deleteNote(m_app->board().collection().keys().at(0));
        // The old program is destroyed explicitly first. Assigning the result of make_unique alone
        // would construct the new one while the old one still had the store.
        m_app.reset();
        m_app = std::make_unique<Application>(m_file->path());
        QCOMPARE(m_app->trash().count(), 1);
        // One day past the limit: from 1 December the clock goes to 1 January. The expiry is
        // called by hand with that time, so nothing has to wait for a timer.
        m_clock->time = m_clock->time.addDays(31);
        m_app->trash().expire(m_clock->time);
        QCOMPARE(m_app->trash().count(), 0);
    }

    void tenNotesReceivedAtOnceNeverShareAPlace()
    {
        NoteBoard& board = m_app->board();
        for (int i = 0; i < 10; ++i) {
            // The loop never returns to the event loop, so the ten notes are in the collection
            // before any queued work can run. The windows are waited for afterwards.
            QVERIFY(board.collection().addReceived(note(QStringLiteral("Notiz %1").arg(i))));
        }
        QTRY_COMPARE(board.windows().size(), 10);
        // A set drops duplicates, so ten entries mean ten different top-left corners. Whether the
        // notes overlap is not checked here.
        QSet<QPair<int, int>> places;
        for (NoteWindow* w : board.windows()) {
            places.insert({w->geometry().x(), w->geometry().y()});
        }
        QCOMPARE(places.size(), 10);
    }

    // Notes that arrive one after another each take the place a placement beside all the notes
    // shown at that moment gives, also after a shown note was moved in between: the program
    // keeps its search from one arrival to the next only while the shown notes are unchanged.
    void notesArrivingOneByOneTakeTheFreshPlacement()
    {
        NoteBoard& board = m_app->board();
        const QRect area = ScreenWatcher::primaryFreeArea();
        const auto shownNow = [&] { return values(board); };
        // Four notes arrive undisturbed, then the first note is moved just before the fifth
        // arrival (i == 4). The later rounds would fail if a search kept from before the move were
        // still used.
        for (int i = 0; i < 8; ++i) {
            if (i == 4) {
                // The user drags the first note to the middle of the screen.
                const NoteEntry first = board.collection().noteEntries().first();
                // The screen area is in pixels but notes are stored in twips, so the centre is
                // converted: at 15 twips per pixel, x = 640 becomes 9600. Width and height are
                // already twips and pass unchanged. The note's top-left corner lands on the
                // centre, not its middle.
                QVERIFY(board.collection().changeGeometries(
                    {{first.key, QRectF(area.center().x() * Platform::twipsPerPixelX(),
                                        area.center().y() * Platform::twipsPerPixelY(),
                                        first.data.width, first.data.height)}}));
            }
            // Must be taken before the note is added: the expected place is computed beside the
            // notes shown until then, and the new note must not count as its own neighbour.
            const QList<NoteData> before = shownNow();
            QVERIFY(board.collection().addReceived(note(QStringLiteral("Notiz %1").arg(i))));
            QTRY_COMPARE(board.windows().size(), i + 1);
            const NoteData arrived = board.collection().noteEntries().last().data;
            const NoteData expected =
                Placement::placedBeside({arrived}, before, area, Platform::twipsPerPixelX(),
                                        Platform::twipsPerPixelY())
                    .first();
            QCOMPARE(QPointF(arrived.left, arrived.top), QPointF(expected.left, expected.top));
        }
    }

    void aNoteNoScreenShowsComesBackAndIsStored()
    {
        NoteData far = note(QStringLiteral("weit weg"));
        // Positions are stored in twips, 15 to the pixel here, so the note lies at pixel 5000,
        // 300: far right of the 1280 pixel wide screen used below, but within its height.
        far.left = 5000 * 15;
        far.top = 300 * 15;
        NoteStore seed(m_file->path());
        QVERIFY(seed.save({far}));
        m_app = std::make_unique<Application>(m_file->path());
        NoteBoard& board = m_app->board();
        // The Application's init() is not run in this test, so the notes are loaded explicitly.
        board.load();
        const QRect screen(0, 0, 1280, 800);
        // The screen is passed in, which makes the result independent of the real display. The
        // return value is the number of notes brought back.
        QCOMPARE(board.bringNotesOnScreen({screen}, false), 1);
        QVERIFY(screen.contains(board.windows().at(0)->geometry()));
        NoteStore again(m_file->path());
        const NoteData stored = again.load().at(0).data;
        // Converts the stored twips back to pixels. The unmoved note would give x = 75000 / 15 =
        // 5000 and fail, so this shows that the new place reached the file and not just the
        // window.
        QVERIFY(screen.contains(QRect(qRound(stored.left / 15), qRound(stored.top / 15),
                                      qRound(stored.width / 15), qRound(stored.height / 15))));
    }

    // A backup put back while the program runs: the program follows the restored store in every
    // respect, the autostart entry and the listener included, and the restored notes stay in
    // the file while the restored address book is read.
    void aRestoredBackupSetsAutostartAndListenerAsItSays_data()
    {
        QTest::addColumn<bool>("autostartBefore");
        QTest::addColumn<ReceiveFrom>("receiveBefore");
        QTest::addColumn<bool>("autostartRestored");
        QTest::addColumn<ReceiveFrom>("receiveRestored");
        // In each row the restored state reverses both the autostart setting and whether the
        // program listens, so a value left over from before the restore is noticed. The address
        // book row is there because that setting has to listen too, just as receiving from
        // everyone does.
        QTest::newRow("autostart off, from nobody")
            << true << ReceiveFrom::Everyone << false << ReceiveFrom::Nobody;
        QTest::newRow("autostart on, from everyone")
            << false << ReceiveFrom::Nobody << true << ReceiveFrom::Everyone;
        QTest::newRow("autostart on, from the address book")
            << false << ReceiveFrom::Nobody << true << ReceiveFrom::AddressBook;
    }
    void aRestoredBackupSetsAutostartAndListenerAsItSays()
    {
        QFETCH(bool, autostartBefore);
        QFETCH(ReceiveFrom, receiveBefore);
        QFETCH(bool, autostartRestored);
        QFETCH(ReceiveFrom, receiveRestored);
        qputenv("TAVLIN_SPLASH_MS", "1");
        // Port 0 lets the system pick a free port, so the test cannot collide with another
        // listener. Both variables are set before the program is started below.
        qputenv("TAVLIN_PORT", "0");
        const StoreState restored{autostartRestored,
                                  receiveRestored,
                                  {QStringLiteral("buero-pc"), QStringLiteral("labor")},
                                  {QStringLiteral("Aus der Sicherung"), QStringLiteral("Zweite")}};
        m_app.reset();
        // The order matters: the wanted state is written and copied, then the same file is
        // overwritten with different settings, computers and notes. The program starts on the
        // second state, so what is checked after the restore can only have come from the copy.
        writeState(m_file->path(), restored);
        const QString copy = StoreBackup(m_file->path()).makeBackup(m_clock->time);
        QVERIFY(!copy.isEmpty());
        m_clock->time = m_clock->time.addSecs(3600);
        writeState(m_file->path(), {autostartBefore,
                                    receiveBefore,
                                    {QStringLiteral("alt-pc")},
                                    {QStringLiteral("Danach")}});

        m_app = std::make_unique<Application>(m_file->path());
        m_app->init();
        // The entry as the user switched it before the copy was put back.
        QVERIFY(m_app->autostart().setEnabled(autostartBefore));
        QCOMPARE(QFileInfo::exists(Autostart::entryPath()), autostartBefore);
        QCOMPARE(m_app->transfers().isListening(), receiveBefore != ReceiveFrom::Nobody);

        // restore() puts the file back; the signal, emitted by hand in place of the dialog, is
        // what tells the running program. The checks that follow do not wait, so the program has
        // to follow within the emission.
        QVERIFY(m_app->backup().restore(copy, m_clock->time));
        Q_EMIT m_app->restoreCommand().restored(copy);

        QCOMPARE(texts(m_app->board()), restored.notes);
        QCOMPARE(computersOf(m_app->addressBook()), restored.computers);
        QCOMPARE(m_app->addressBook().receiveFrom(), receiveRestored);
        QCOMPARE(QFileInfo::exists(Autostart::entryPath()), autostartRestored);
        m_app->tray().preparePopupMenu(QString());
        QCOMPARE(child<QAction>(m_app->tray().menu(), QStringLiteral("mnuNotizWindowsStart"))
                     ->isChecked(),
                 autostartRestored);
        const bool listens = receiveRestored != ReceiveFrom::Nobody;
        QCOMPARE(m_app->transfers().isListening(), listens);
        // The port is nonzero exactly when the program listens, so a listener that was closed must
        // not go on reporting its old port.
        QCOMPARE(m_app->transfers().listeningPort() != 0, listens);
        QVERIFY(m_app->tray().trayIcon()->toolTip().endsWith(
            ReceivePolicy::tooltipSuffix(receiveRestored)));
        // The file holds what was restored, as it was, before anything is saved again.
        StoreWithBook file(m_file->path());
        QStringList stored;
        for (const NoteData& d : file.notes()) {
            stored.append(d.text);
        }
        QCOMPARE(stored, restored.notes);
        QCOMPARE(computersOf(file.book), restored.computers);
        QCOMPARE(file.book.receiveFrom(), receiveRestored);
        QCOMPARE(file.store.autostart(), autostartRestored);
        // The autostart entry is a file of its own, not part of the temporary store, so cleanup()
        // would not remove it. The rows that restore autostart as on would otherwise leave it
        // behind for later tests.
        m_app->autostart().setEnabled(false);
    }

    void searchFindsTheNoteWithoutAccentsAndBringsItOutOfTheTray()
    {
        NoteBoard& board = m_app->board();
        board.addNotes({note(QStringLiteral("Brot")), note(QStringLiteral("Müsli kaufen"))});
        NoteWindow* muesli = board.windows().at(1);
        muesli->setInTray(true);
        QVERIFY(!muesli->isVisible());
        // Armed before the menu item is triggered, so it can fire while the search dialog is open
        // even if trigger() does not return until the dialog closes. It then types and confirms as
        // a user would.
        QTimer::singleShot(0, this, [this] {
            NoteSearchDialog* dialog = m_app->searchCommand().dialog();
            QVERIFY(dialog);
            auto* field = child<QLineEdit>(dialog, QStringLiteral("txtSuche"));
            // Typed without the umlaut, this has to match "Müsli kaufen" and not "Brot"; Return
            // then picks the note found.
            field->setText(QStringLiteral("musli"));
            QTest::keyClick(field, Qt::Key_Return);
        });
        trigger("mnuNotizSuchen");
        QTRY_VERIFY(!muesli->isInTray());
        QVERIFY(muesli->isVisible());
        QVERIFY(!muesli->trayIcon()->isShown());
    }
};

TAVLIN_TEST_MAIN(tst_Rescue)
#include "tst_rescue.moc"
