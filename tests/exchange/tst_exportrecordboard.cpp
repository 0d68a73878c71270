// Records of export files going onto the board as notes, the way an import hands them over:
// every field reaches the note window, odd values pass as they are, each note gets the next key.
#include "app/noteboard.h"
#include "exchange/exportrecord.h"
#include "exchange/exportrecordfixture.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/notewindow.h"
#include "support/samplenote.h"
#include "support/testenv.h"

#include <algorithm>

using namespace ExportRecordFixture;

namespace {

// A store file of its own and the board on it.
struct BoardFixture {
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteBoard board{notes};
};

} // namespace

class tst_ExportRecordBoard : public QObject {
    Q_OBJECT

private:
    FakeScreen m_screen{24, 15, 15};

private Q_SLOTS:
    void cleanup()
    {
        // The note windows a test made are closed and gone before the next one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void everyFieldReachesTheNoteWindow_data() { addEveryFieldRows(); }
    void everyFieldReachesTheNoteWindow()
    {
        QFETCH(NoteData, note);
        const FileRoundTrip trip = throughAFile(note);
        QCOMPARE(trip.written, ExportWriteResult::Ok);
        QCOMPARE(trip.status, ExportReadStatus::End);
        QCOMPARE(trip.records.size(), 1);
        const QList<NoteExportRecord>& records = trip.records;

        // On into a note window of the board.
        BoardFixture f;
        f.board.addNotes({records.first().toNoteData()});
        QCOMPARE(f.board.collection().count(), 1);
        const QString key = f.board.collection().keys().first();
        const NoteWindow* created = f.board.window(key);
        // The window keeps at least 50 pixels each way (15 twips per pixel here). Shown at once,
        // it is no larger than a window can be, and the note takes the size it got, as from
        // any other resize by the window system.
        const double largest = QWIDGETSIZE_MAX * 15.0;
        NoteData shown = note;
        shown.width = std::clamp(shown.width, 750.0, largest);
        shown.height = std::clamp(shown.height, 750.0, largest);
        // Imported, it is a note of its own: with a sync id of its own.
        QVERIFY(!created->data().syncId.isEmpty());
        QCOMPARE(withoutSyncId(created->data()), shown);
        QCOMPARE(*f.board.collection().note(key), created->data());
        QCOMPARE(created->isForeground(), note.foreground);
    }

    void otherValuesReachTheNoteAsTheyAre()
    {
        // A colour outside the palette and a position far off the screen are not judged by
        // reading: the note window takes them as they are.
        QByteArray bytes = example63();
        putI32(bytes, 43, 12345);   // colour
        putI32(bytes, 27, -100000); // left
        const QList<NoteExportRecord> records = readAll(bytes);
        QCOMPARE(records.size(), 1);
        BoardFixture f;
        f.board.addNotes({records[0].toNoteData()});
        const NoteWindow* note = f.board.window(f.board.collection().keys().first());
        QCOMPARE(note->color(), 12345);
        QCOMPARE(note->geometryTwips().left(), -100000.0);
    }

    void importedNoteGetsTheNextKeyAndItsStacking()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        // A board whose last key handed out is 7, with the note of key 7 left.
        QList<NoteData> first;
        for (int i = 0; i < 7; ++i) {
            first.append(exampleNote());
        }
        board.addNotes(first);
        for (int k = 1; k <= 6; ++k) {
            board.deleteNote(QString::number(k));
        }
        QCOMPARE(board.collection().lastKeyNumber(), 7);
        NoteWindow* existing = board.window(QStringLiteral("7"));
        QVERIFY(existing);

        NoteExportRecord r = NoteExportRecord::fromNote(exampleNote());
        r.Text = QStringLiteral("importiert");
        r.Foreground = true;
        board.addNotes({r.toNoteData()});
        QCOMPARE(board.collection().lastKeyNumber(), 8);
        QCOMPARE(board.collection().count(), 2);
        QCOMPARE(board.collection().keys(),
                 (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
        NoteWindow* note = board.window(QStringLiteral("8"));
        QVERIFY(note && note != existing);
        QCOMPARE(note->text(), QStringLiteral("importiert"));
        QCOMPARE(existing->text(), QStringLiteral("abc"));
        // Shown in its stacking: a foreground note in the topmost layer.
        QVERIFY(note->isVisible());
        QVERIFY(note->isForeground());
        QVERIFY(note->windowFlags() & Qt::WindowStaysOnTopHint);
        // Size and position come from the record, not from the text.
        QCOMPARE(note->geometryTwips().width(), 3735.0);
        QCOMPARE(note->geometryTwips().height(), 2415.0);
        QCOMPARE(note->geometryTwips().left(), 1440.0);
        // And stored with the others.
        NoteStore reread(f.file.path());
        const QList<NoteEntry> stored = reread.load();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.last().data.text, QStringLiteral("importiert"));
    }

    void recordsOfMutatedFilesGoOntoTheBoard()
    {
        // The mutated files of the fuzzing suite: now and then the records read from one go on
        // into note windows, whatever their values.
        BoardFixture f;
        MutatedFiles files(0xC0FFEE);
        for (int i = 0; i < 10000; ++i) {
            const QByteArray input = files.next();
            if (i % 250 != 0) {
                continue;
            }
            const QList<NoteExportRecord> records = readAll(input);
            QList<NoteData> notes;
            for (const NoteExportRecord& r : records) {
                notes.append(r.toNoteData());
            }
            f.board.addNotes(notes);
            QCOMPARE(f.board.collection().count(), records.size());
            f.board.unloadAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TAVLIN_TEST_MAIN(tst_ExportRecordBoard)
#include "tst_exportrecordboard.moc"
