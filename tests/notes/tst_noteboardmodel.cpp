// The board of note windows over the collection that holds the notes of a run: keys and the last
// key number, the notes "minimize all" hid, loading from the store into windows; and the note
// windows that show the values.
#include "app/noteboard.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/registry.h"
#include "notewindow/notewindow.h"
#include "support/testenv.h"

#include <QPointer>
#include <QScreen>

namespace {

// Sub-key names are appended to this with nothing in between, as in Key + "Note0\\Text", so the
// constant has to bring its own trailing separator.
const QString Key = QString::fromLatin1(NoteStore::ProgramKey);

// Values depend on i alone, so a test can call sample(i) again for the expected text instead of
// keeping a copy. Places are in twips: at 15 to the pixel, sample(1) has left = 1800, which is 120
// pixels. Width and height stay at the defaults of NoteData.
NoteData sample(int i)
{
    NoteData d;
    d.text = QStringLiteral("Notiz %1").arg(i);
    d.creationTime = QStringLiteral("18.12.26, 10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
    // Colours repeat after four notes: sample(4) has the colour of sample(0). A negative i would
    // index outside the palette.
    d.color = NoteColor::Palette[i % 4];
    d.left = 1500 + 300 * i;
    d.top = 1500;
    return d;
}

// A store file of its own and the board on it.
struct BoardFixture {
    // The order of these members matters: each one is built on the one before it, and destruction
    // runs backwards, so the board goes before the collection and store it refers to, and the file
    // object goes last.
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteBoard board{notes};
};

// The colour a window paints for a colour value (red + 256 * green + 65536 * blue).
QColor painted(qint32 value)
{
    // The lowest byte is red: 8421631 is 0x8080FF, which gives red 255, green 128, blue 128.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

// Most tests build a fixture of their own, act through the board or a window, and then compare up
// to three views of a note: the value in the collection, the value the window reports, and what a
// second NoteStore opened on the same file reads. Only the last shows what was really written.
class tst_NoteBoardModel : public QObject {
    Q_OBJECT

private:
    // Colour depth 24 and 15 twips to a pixel on both axes. The factors and divisors of 15 in the
    // tests rest on these numbers, so changing them here breaks the size and place checks.
    FakeScreen m_screen{24, 15, 15};

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row. Deferred deletes normally
    // wait for an event loop, so they are delivered by hand; the null receiver means those of all
    // objects.
    void cleanup()
    {
        // The note windows a test made are closed and gone before the next one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What the window system does to a note is stored within the delay, without any gesture
    // of ours ending: a place or size it chose, also a size that snapped to the minimum; a
    // burst of moves is stored once, not at every step.
    void placesTheWindowSystemGivesAreStoredSoon_data()
    {
        QTest::addColumn<QRect>("geometry"); // pixels
        QTest::addColumn<QRect>("stored");   // pixels
        QTest::newRow("moved") << QRect(300, 200, 249, 161) << QRect(300, 200, 249, 161);
        QTest::newRow("resized") << QRect(100, 100, 400, 300) << QRect(100, 100, 400, 300);
        // Only the size is raised to the minimum; the place stays as asked.
        QTest::newRow("resized below the minimum")
            << QRect(100, 100, 20, 10) << QRect(100, 100, 50, 50);
    }
    void placesTheWindowSystemGivesAreStoredSoon()
    {
        QFETCH(QRect, geometry);
        QFETCH(QRect, stored);
        BoardFixture f;
        NoteData d = sample(1);
        // 1500 twips are 100 pixels, so both resize rows end at the place where the note started
        // and only their size differs from what was stored before.
        d.left = 1500;
        d.top = 1500;
        f.board.addNotes({d});
        // Writes out whatever is still open, so that the change count taken below is a clean
        // baseline.
        QVERIFY(f.board.collection().save());
        NoteWindow* w = f.board.windows().at(0);
        quint64 changes = f.store.database().changeCount();
        // The loop does not return to the event loop, so a delayed save cannot run between the
        // steps; a write seen right after it would have come from the move itself.
        for (int step = 1; step <= 5; ++step) {
            // Steps of a move, as a window manager reports them, then the final place.
            w->move(w->pos() + QPoint(1, 1));
        }
        w->setGeometry(geometry);
        QCOMPARE(f.store.database().changeCount(), changes); // nothing stored yet
        // Reads through a new store on the same file, since the collection already holds the new
        // place before it is written. Twips are turned back into pixels: a stored width of 6000
        // gives 400.
        const auto storedNow = [&] {
            NoteStore again(f.file.path());
            const NoteData n = again.load().at(0).data;
            return QRect(qRound(n.left / 15), qRound(n.top / 15), qRound(n.width / 15),
                         qRound(n.height / 15));
        };
        // Polls while events are processed, which lets the delayed save run.
        QTRY_COMPARE_WITH_TIMEOUT(storedNow(), stored, 5000);
        QCOMPARE(f.board.collection().noteEntries().at(0).data, f.board.windows().at(0)->data());
        // New baseline after the delayed save. Waiting twice the delay gives a second, superfluous
        // save time to show up in the count.
        changes = f.store.database().changeCount();
        QTest::qWait(NoteBoard::GeometrySaveDelayMs * 2);
        QCOMPARE(f.store.database().changeCount(), changes); // nothing more to store
    }

    void noPlaceIsStoredAfterTheLastSaveOfARun()
    {
        BoardFixture f;
        f.board.addNotes({sample(1)});
        NoteWindow* w = f.board.windows().at(0);
        // This move starts a delayed save that is still due when saving stops; the move after
        // stopSaving() asks for another. The wait at the end outlasts both, and neither may write.
        w->move(w->pos() + QPoint(40, 0));
        QVERIFY(f.board.collection().save());
        f.store.stopSaving();
        const quint64 changes = f.store.database().changeCount();
        w->move(w->pos() + QPoint(40, 0));
        QTest::qWait(NoteBoard::GeometrySaveDelayMs * 2);
        QCOMPARE(f.store.database().changeCount(), changes);
    }

    void aNoteLargerThanEveryScreenLoadsAsLargeAsTheLargest()
    {
        BoardFixture f;
        NoteData huge = sample(1);
        huge.width = 100000 * 15.0;
        huge.height = 90000 * 15.0;
        // Saved straight through the store, past the board, so the file really holds the oversized
        // note and load() is what has to limit it.
        QVERIFY(f.store.save({huge}));
        f.board.load();
        // Width and height are maximised separately: screens of 1920 x 1080 and 1200 x 1920 give a
        // limit of 1920 x 1920, which neither screen has.
        QSize largest;
        for (const QScreen* screen : QGuiApplication::screens()) {
            largest = largest.expandedTo(screen->availableGeometry().size());
        }
        // Without a screen the size would stay invalid and the comparisons below would mean
        // nothing.
        QVERIFY(!largest.isEmpty());
        const NoteData loaded = f.board.collection().noteEntries().at(0).data;
        QCOMPARE(loaded.width, largest.width() * 15.0);
        QCOMPARE(loaded.height, largest.height() * 15.0);
        // Stored as it was until the next save.
        NoteStore again(f.file.path());
        QCOMPARE(again.load().at(0).data.width, huge.width);
    }

    // A note window is never smaller than 50 x 50 pixels: a smaller note that comes in (an
    // import, a note brought back from the trash) is taken as the window shows it.
    void aNoteSmallerThanAWindowIsTakenAsTheWindowShowsIt()
    {
        BoardFixture f;
        NoteData tiny = sample(1);
        // 300 x 600 twips are 20 x 40 pixels, so both sides are below the minimum and both must
        // come out as 750 twips.
        tiny.width = 300;
        tiny.height = 600;
        f.board.addNotes({tiny});
        f.board.restoreNote(tiny, 0);
        for (const NoteEntry& e : f.board.collection().noteEntries()) {
            QCOMPARE(e.data.width, 50 * 15.0);
            QCOMPARE(e.data.height, 50 * 15.0);
            QCOMPARE(f.board.window(e.key)->data(), e.data);
        }
        NoteStore again(f.file.path());
        // Two notes can be read here although save() was not called: adding and restoring each
        // store at once, with the corrected size.
        QCOMPARE(again.load().at(1).data.width, 50 * 15.0);
    }

    void emptyStoreGivesNoNotesAndFirstKeyIsOne()
    {
        BoardFixture f;
        f.board.load();
        QCOMPARE(f.board.collection().count(), 0);
        // A new key is the last number plus one, so an empty store leads to "1", while notes
        // loaded from a store count from "0".
        QCOMPARE(f.board.collection().lastKeyNumber(), 0);
        QVERIFY(!f.store.autostart());
        f.board.addNotes({sample(1)});
        QCOMPARE(f.board.collection().keys(), QStringList{QStringLiteral("1")});
        QVERIFY(f.board.collection().save());
        QVERIFY(Registry(f.store.database()).keyExists(Key));
    }

    void keysAfterLoadAreStorePositions()
    {
        TempStoreFile file;
        {
            // The inner scope closes the first store before the second opens the file, as between
            // two runs.
            NoteStore store(file.path());
            QVERIFY(store.save({sample(0), sample(1), sample(2)}));
        }
        NoteStore store(file.path());
        NoteCollection notes(store);
        NoteBoard board(notes);
        board.load();
        QCOMPARE(board.collection().keys(),
                 (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(board.collection().lastKeyNumber(), 2);
        // The key comes from the counter, not from the note: the last loaded key is 2, so
        // sample(4) becomes "3".
        board.addNotes({sample(4)});
        QCOMPARE(board.collection().keys().last(), QStringLiteral("3"));
        QCOMPARE(board.window(QStringLiteral("3"))->text(), sample(4).text);
    }

    void positionsCountOtherSubKeys()
    {
        // Position counts every sub-key; only names starting with "Note" (case-sensitive) load.
        BoardFixture f;
        const Registry reg(f.store.database());
        // Setting the Text value is enough to create the sub-key, so each call adds one entry that
        // takes up a position.
        auto write = [&](const char* name, const char* text) {
            reg.setValue(Key + QLatin1String(name) + QStringLiteral("\\Text"), RegType::String,
                         QString::fromLatin1(text));
        };
        write("AddressBookEntry0", "kein");
        write("Note0", "erste");
        write("note5", "klein");
        write("Notebook", "zweite");
        f.board.load();
        QCOMPARE(f.board.collection().count(), 2);
        // Traced: AddressBookEntry0 is position 0, Note0 is 1, note5 is 2 and Notebook is 3.
        // Positions 0 and 2 are counted but not loaded, which leaves the keys "1" and "3".
        QCOMPARE(f.board.collection().keys(),
                 (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        QCOMPARE(f.board.window(QStringLiteral("1"))->text(), QStringLiteral("erste"));
        QCOMPARE(f.board.window(QStringLiteral("3"))->text(), QStringLiteral("zweite"));
        // The counter follows the highest position, not the number of notes, so the next key
        // cannot collide with "3".
        QCOMPARE(f.board.collection().lastKeyNumber(), 3);
    }

    void damagedValuesShowSafely()
    {
        BoardFixture f;
        const Registry reg(f.store.database());
        const QString p = Key + QStringLiteral("Note0\\");
        reg.setValue(p + QStringLiteral("Text"), RegType::String, QStringLiteral("x"));
        reg.setValue(p + QStringLiteral("Color"), RegType::DWord, 0x123456);
        reg.setValue(p + QStringLiteral("FontSize"), RegType::DWord, 400);
        reg.setValue(p + QStringLiteral("FontAlignment"), RegType::DWord, 7);
        f.board.load();
        QCOMPARE(f.board.collection().count(), 1);
        const NoteWindow* n = f.board.window(QStringLiteral("0"));
        // Alignment 7 falls back to left and font size 400 to 12, while the colour is kept as
        // stored.
        QCOMPARE(n->alignment(), NoteAlignment::Left);
        QCOMPARE(n->fontSize(), 12);
        QCOMPARE(n->color(), 0x123456);
        // The corrected values must be in the collection too, not just in the window; otherwise
        // the two would disagree about the same note.
        QCOMPARE(n->data(), *f.board.collection().note(QStringLiteral("0")));
    }

    void foregroundLoadsAsFlagOnly()
    {
        TempStoreFile file;
        NoteData d = sample(1);
        d.foreground = true;
        {
            NoteStore store(file.path());
            QVERIFY(store.save({d}));
        }
        NoteStore store(file.path());
        NoteCollection notes(store);
        NoteBoard board(notes);
        board.load();
        const NoteWindow* n = board.window(QStringLiteral("0"));
        QVERIFY(n->isForeground());
        QVERIFY(!(n->windowFlags() & Qt::WindowStaysOnTopHint)); // stored, not applied
        QVERIFY(!n->isVisible()); // loaded notes are shown later, all at once
    }

    void newKeysFollowTheCounter()
    {
        BoardFixture f;
        f.board.addNotes({sample(0)});
        f.board.addNotes({sample(1)});
        QCOMPARE(f.board.collection().keys(),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        // Deleting does not turn the counter back: after keys 1 and 2 the next note is 3, even
        // though 1 is free again.
        f.board.deleteNote(QStringLiteral("1"));
        f.board.addNotes({sample(2)});
        // Keys are never reused within a run.
        QCOMPARE(f.board.collection().keys(),
                 (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(f.board.collection().count(), 2);
        QCOMPARE(f.board.window(QStringLiteral("2"))->text(), sample(1).text);
        QCOMPARE(f.board.window(QStringLiteral("3"))->text(), sample(2).text);
        QCOMPARE(f.board.window(QStringLiteral("1")), nullptr);
    }

    void countVisibleAndMinimizedByAll()
    {
        BoardFixture f;
        QCOMPARE(f.board.collection().minimizedByAllCount(), 0); // no "minimize all" yet
        QVERIFY(!f.board.collection().isMinimizeAllPending());
        f.board.addNotes({sample(0), sample(1), sample(2)});
        QCOMPARE(f.board.collection().visibleCount(), 3);
        // Set on the window but counted by the collection, so the window has to pass its tray
        // state on.
        f.board.window(QStringLiteral("2"))->setInTray(true);
        f.board.window(QStringLiteral("3"))->setInTray(true);
        QCOMPARE(f.board.collection().visibleCount(), 1);
        f.board.minimizeAll();
        QVERIFY(f.board.collection().isMinimizeAllPending());
        // Notes 2 and 3 were already in the tray, so "minimize all" hid note 1 alone and remembers
        // just that one.
        QCOMPARE(f.board.collection().minimizedByAllCount(), 1);
        QCOMPARE(f.board.collection().minimizedByAll(), QStringList{QStringLiteral("1")});
        QCOMPARE(f.board.collection().visibleCount(), 0);
    }

    void removedNoteLeavesMinimizedByAll()
    {
        BoardFixture f;
        f.board.addNotes({sample(0), sample(1)});
        f.board.minimizeAll();
        QCOMPARE(f.board.collection().minimizedByAllCount(), 2);
        f.board.deleteNote(QStringLiteral("1"));
        QCOMPARE(f.board.collection().minimizedByAllCount(), 1);
        QVERIFY(!f.board.collection().minimizedByAll().contains(QStringLiteral("1")));
        QVERIFY(f.board.collection().minimizedByAll().contains(QStringLiteral("2")));
    }

    void unloadAllNotesClosesEveryWindow()
    {
        BoardFixture f;
        f.board.addNotes({sample(0), sample(1), sample(2), sample(3)});
        // A QPointer turns null when its object is destroyed, so the check at the end tells a
        // deleted window from one that is merely hidden.
        QList<QPointer<NoteWindow>> windows;
        for (NoteWindow* w : f.board.windows()) {
            QVERIFY(w->isVisible());
            windows.append(w);
        }
        QCOMPARE(windows.size(), 4);
        f.board.unloadAll();
        QCOMPARE(f.board.collection().count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<NoteWindow>& w : windows) {
            QVERIFY(w.isNull());
        }
    }

    void fontSizeReadsRoundedHalfToEven_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("read");
        // A tie goes to the even neighbour: 12.5 reads 12 and 13.5 reads 14, where qRound would
        // give 13 for the first. 12.75 is no tie and rounds up as usual.
        QTest::newRow("12.5") << 12.5 << 12;
        QTest::newRow("13.5") << 13.5 << 14;
        QTest::newRow("12.75") << 12.75 << 13;
    }
    void fontSizeReadsRoundedHalfToEven()
    {
        QFETCH(double, points);
        NoteWindow note;
        QFont f = note.textFont();
        f.setPointSizeF(points);
        note.setTextFont(f);
        QTEST(note.fontSize(), "read");
        QTEST(note.data().fontSize, "read");
    }

    void displayColorReadsDepthAtEveryCall()
    {
        FakeScreen screen(24);
        NoteWindow note;
        note.setColor(NoteColor::Red);
        QCOMPARE(note.palette().color(QPalette::Window), painted(8421631));
        // The depth changes without any signal. Setting the same colour again must still repaint,
        // so setColor() may not return early for an unchanged value.
        screen.depth = 8;
        note.setColor(NoteColor::Red);
        QCOMPARE(note.palette().color(QPalette::Window), painted(NoteColor::Red));
        // The note keeps the colour value it was given; the depth affects only what is painted.
        QCOMPARE(note.color(), NoteColor::Red);
    }

    void geometryStaysExactInTwips()
    {
        FakeScreen screen(24, 15, 15);
        NoteWindow note;
        note.setGeometryTwips(-1003, 1507, 3735, 2415);
        QCOMPARE(note.geometryTwips().left(), -1003.0);
        QCOMPARE(note.geometryTwips().top(), 1507.0);
        // -1003 / 15 is -66.9 and gives -67, 1507 / 15 is 100.5 rounded down to 100. Going back
        // from pixels would give -1005 and 1500, so the exact twips have to be kept beside the
        // window's own place.
        QCOMPARE(note.pos(), QPoint(-67, 100));
        QCOMPARE(note.size(), QSize(249, 161));
    }

    void textIsPlain()
    {
        NoteWindow note;
        // The text holds an ampersand and a tag, which a widget could take for a shortcut mark or
        // rich text; both must come back unchanged.
        note.setText(QStringLiteral("Salz & Pfeffer <b>"));
        QCOMPARE(note.text(), QStringLiteral("Salz & Pfeffer <b>"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// after it.
TAVLIN_TEST_MAIN(tst_NoteBoardModel)
#include "tst_noteboardmodel.moc"
