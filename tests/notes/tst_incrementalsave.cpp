// Saving after a change writes only what changed; the store must then hold exactly what a full
// rewrite of the branch would have written.
#include "notes/notestore.h"
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "support/coretestenv.h"
#include "support/storewithbook.h"

#include <QRandomGenerator>

namespace {

// Paths are made by plain concatenation (Key + v, Key + k), so this constant has to end with the
// separator. Without it a value's name would run into the name of the key.
const QString Key = QString::fromLatin1(NoteStore::ProgramKey);

// The branch as text lines, keys and values in their stored order.
QStringList dumpBranch(StoreDatabase& db)
{
    const Registry reg(db);
    QStringList out;
    // A missing branch gives no names and dumps the same as an empty one, so a comparison then
    // fails on the lines that are absent instead of stopping here.
    const QStringList values = reg.valueNames(Key).value_or(QStringList());
    for (const QString& v : values) {
        if (!v.isEmpty()) {
            out << QStringLiteral("= %1: %2")
                       .arg(v)
                       .arg(reg.value(Key + v, RegType::DWord).toInt());
        }
    }
    const QStringList keys = reg.subKeyNames(Key).value_or(QStringList());
    {
        // The keys are not sorted here: a note stored with the right values but in the wrong place
        // makes the comparison fail too.
        for (const QString& k : keys) {
            out << QStringLiteral("[%1]").arg(k);
            const QStringList names = reg.valueNames(Key + k).value_or(QStringList());
            for (const QString& v : names) {
                const QString p = Key + k + u'\\' + v;
                // The dump carries no types, so the name decides how a value is read: "Text" as a
                // string, "X" as a number. A new text value must be added to this list, or it is
                // read as a number.
                const bool text = v == QLatin1String("Text") ||
                                  v == QLatin1String("CreationTime") ||
                                  v == QLatin1String("PCName") || v == QLatin1String("IP") ||
                                  v == QLatin1String("Comment");
                out << QStringLiteral("  %1 = %2")
                           .arg(v, text ? reg.value(p, RegType::String).toString()
                                        : QString::number(reg.value(p, RegType::DWord).toInt()));
            }
        }
    }
    return out;
}

// What a save of these notes writes into an empty branch.
QStringList expectedBranch(const QList<NoteData>& notes, bool autostart)
{
    // Built from the notes alone, without asking the store's code, so that a mistake in saving
    // cannot also appear on the expected side. The order of the lines counts as much as their
    // content.
    QStringList out{QStringLiteral("= Autostart: %1").arg(autostart ? 1 : 0)};
    int n = 0;
    for (const NoteData& d : notes) {
        // Positions and sizes are fractional in memory but stored as whole numbers: 150.5 is
        // expected as 151.
        auto num = [](double v) { return QString::number(qRound(v)); };
        // The number is the place in the list, not a lasting name. When the first of three notes
        // is removed, the old Note1 must be found under Note0 and Note2 must be gone, so one
        // removal changes the keys of all notes behind it.
        out << QStringLiteral("[Note%1]").arg(n++);
        out << QStringLiteral("  X = ") + num(d.left) << QStringLiteral("  Y = ") + num(d.top)
            << QStringLiteral("  Width = ") + num(d.width)
            << QStringLiteral("  Height = ") + num(d.height) << QStringLiteral("  Text = ") + d.text
            << QStringLiteral("  CreationTime = ") + d.creationTime
            << QStringLiteral("  Color = ") + QString::number(d.color)
            << QStringLiteral("  FontSize = ") + QString::number(d.fontSize)
            << QStringLiteral("  FontBold = ") + QString::number(d.bold)
            << QStringLiteral("  FontItalic = ") + QString::number(d.italic)
            << QStringLiteral("  FontUnderlined = ") + QString::number(d.underlined)
            << QStringLiteral("  FontAlignment = ") + QString::number(d.alignment)
            << QStringLiteral("  Foreground = ") + QString::number(d.foreground);
    }
    return out;
}

NoteData newNote(int i)
{
    NoteData d;
    d.text = QStringLiteral("Notiz %1").arg(i);
    // The remainder keeps the index within 0 to 3: note 5 gets colour 1, with left 750 and top
    // 450.
    d.color = NoteColor::Palette[i % 4];
    d.left = 150 * i;
    d.top = 90 * i;
    return d;
}

// Numbers run from 0 to count - 1, so a test that adds notes later goes on with count as the next
// number.
QList<NoteData> newNotes(int count)
{
    QList<NoteData> notes;
    for (int i = 0; i < count; ++i) {
        notes.append(newNote(i));
    }
    return notes;
}

} // namespace

class tst_IncrementalSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void randomChangesLeaveWhatAFullRewriteWould()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        // The fixed seed gives the same sequence of changes in each run, so a failing step can be
        // reproduced.
        QRandomGenerator rng(20261218);
        QList<NoteData> notes = newNotes(8);
        QVERIFY(store.save(notes));
        int next = 8;
        for (int step = 0; step < 300; ++step) {
            // Taken before the change, and tested for zero below, because removals can empty the
            // list and there is then no index to draw.
            const int count = int(notes.size());
            switch (rng.bounded(6)) {
            case 0:
                notes.append(newNote(next++));
                break;
            case 1:
                if (count > 0) {
                    notes.removeAt(rng.bounded(count));
                }
                break;
            case 2:
                if (count > 0) {
                    NoteData& n = notes[rng.bounded(count)];
                    // The upper bound is excluded: the shift is -300 to 299, and repeated shifts
                    // can take a note to a negative position.
                    n.left += rng.bounded(-300, 300);
                    n.top += 15;
                }
                break;
            case 3:
                if (count > 0) {
                    notes[rng.bounded(count)].text =
                        QStringLiteral("geändert %1\r\nZeile").arg(step);
                }
                break;
            case 4:
                store.setAutostart(!store.autostart());
                break;
            default:
                break; // a save with nothing changed
            }
            QVERIFY(store.save(notes));
            // Compared after each save, so a failure points to the step that caused it and a later
            // save cannot cover it up.
            QCOMPARE(dumpBranch(store.database()), expectedBranch(notes, store.autostart()));
        }
        // And what is stored loads back as the notes in memory.
        const QStringList before = expectedBranch(notes, store.autostart());
        // A second store on the same file has none of the first one's state, so its notes can come
        // only from what was written.
        NoteStore again(file.path());
        QList<NoteData> loaded;
        for (const NoteEntry& e : again.load()) {
            loaded.append(e.data);
        }
        // Both lists go through the same text form, which rounds coordinates and leaves out fields
        // that expectedBranch does not print.
        QCOMPARE(expectedBranch(loaded, again.autostart()), before);
    }

    // With the address book in the branch too: it is written again only when it changed, and the
    // branch is still what a full rewrite of notes and book gives.
    void withTheAddressBookTheBranchIsWhatAFullRewriteGives()
    {
        TempStoreFile file;
        StoreWithBook kept(file.path());
        QRandomGenerator rng(20261219);
        QList<NoteData> notes = newNotes(5);
        QVERIFY(kept.store.save(notes));
        int next = 5;
        for (int step = 0; step < 150; ++step) {
            const int count = int(notes.size());
            switch (rng.bounded(6)) {
            case 0:
                notes.append(newNote(next++));
                break;
            case 1:
                if (count > 0) {
                    notes.removeAt(rng.bounded(count));
                }
                break;
            case 2:
                if (count > 0) {
                    notes[rng.bounded(count)].left += 15;
                }
                break;
            case 3:
                // The step makes the name unique, so an entry never meets an older one of the same
                // name. The last part of the address stays within 0 to 249.
                kept.book.add({QStringLiteral("pc%1").arg(step),
                               QStringLiteral("10.0.0.%1").arg(step % 250),
                               QStringLiteral("Kommentar %1").arg(step)});
                break;
            case 4:
                if (!kept.book.entries().isEmpty()) {
                    kept.book.remove(kept.book.entries().first().pcName);
                }
                break;
            default:
                // Odd steps choose the address book, even ones everyone. The setting may already
                // have that value, which gives a save without a change.
                kept.book.setReceiveFrom(step % 2 ? ReceiveFrom::AddressBook
                                                  : ReceiveFrom::Everyone);
                break;
            }
            QVERIFY(kept.store.save(notes));
            // The new file holds nothing a save could build on, so everything is written. This
            // second store is the yardstick here because expectedBranch knows no address book
            // lines.
            TempStoreFile fresh;
            StoreWithBook full(fresh.path());
            full.book.setEntries(kept.book.entries());
            full.book.setReceiveFrom(kept.book.receiveFrom());
            QVERIFY(full.store.save(notes));
            QCOMPARE(dumpBranch(kept.store.database()), dumpBranch(full.store.database()));
        }
    }

    void aSaveWritesOnlyWhatChanged()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        QList<NoteData> notes = newNotes(50);
        QVERIFY(store.save(notes));
        StoreDatabase& db = store.database();
        quint64 before = db.changeCount();
        QVERIFY(store.save(notes));
        // The count is compared, not the content: rewriting identical values would leave the same
        // branch and go unnoticed.
        QCOMPARE(db.changeCount(), before); // nothing changed, nothing written
        notes[17].left = 9000;
        before = db.changeCount();
        QVERIFY(store.save(notes));
        // 13 is the number of values expectedBranch lists for a note. One note may be written
        // whole, but not its neighbours; rewriting all 50 would take at least 650 changes.
        QVERIFY(db.changeCount() - before <= 13); // one note's values
        QCOMPARE(dumpBranch(db), expectedBranch(notes, false));
    }

    void somethingWrittenBetweenSavesIsReplacedByAFullRewrite()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        const QList<NoteData> notes = newNotes(3);
        QVERIFY(store.save(notes));
        const Registry reg(store.database());
        // Written past the store, directly into its database. The name starts like a note's key
        // but has no number, and it must still be gone after the save.
        reg.setValue(Key + QStringLiteral("Notebook\\Text"), RegType::String,
                     QStringLiteral("fremd"));
        // The notes in memory stay the same, so comparing them with the last saved ones would show
        // no difference and leave this text in place.
        reg.setValue(Key + QStringLiteral("Note1\\Text"), RegType::String,
                     QStringLiteral("von außen geändert"));
        QVERIFY(store.save(notes));
        QCOMPARE(dumpBranch(store.database()), expectedBranch(notes, false));
    }

    void aFailedSaveIsFollowedByAFullRewrite()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        QList<NoteData> notes = newNotes(3);
        QVERIFY(store.save(notes));
        {
            // Something inside a transaction that is rolled back (as a failed save would be).
            StoreTransaction t(store.database());
            // The transaction object goes out of scope without a commit, which brings Note0 back
            // before the next save.
            Registry(store.database()).deleteKey(Key + QStringLiteral("Note0\\"));
        }
        // Only the last note differs from the previous save, yet the check below covers the whole
        // branch, including the note whose deletion was undone.
        notes[2].text = QStringLiteral("neu");
        QVERIFY(store.save(notes));
        QCOMPARE(dumpBranch(store.database()), expectedBranch(notes, false));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_IncrementalSave)
#include "tst_incrementalsave.moc"
