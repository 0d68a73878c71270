/*
 * Exercises the sync id a note carries through its life in a collection: given on load or on
 * arrival, kept through changes, freed on removal and left out of export files and network
 * commands. Most tests open a store on a temporary file, put a collection on top, load it and then
 * read the ids back. Where survival matters, a second store and collection open the same file and
 * must show the same ids in the same order. Two rules recur: ids in a collection are distinct, and
 * an id already held stays with the note that holds it.
 */
#include "exchange/exportfile.h"
#include "exchange/fileimport.h"
#include "network/protocolsender.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "rescue/notetrash.h"
#include "support/coretestenv.h"
#include "support/samplenote.h"

#include <QSet>
#include <QTest>
#include <QUuid>

namespace {

// The text mixes an umlaut, a dash and an emoji that takes two UTF-16 units, so saving and loading
// also covers characters outside ASCII. Tests call this again with the same count to get the
// expected values, which works because equal numbers give equal notes.
QList<NoteData> samples(int n)
{
    QList<NoteData> out;
    for (int i = 0; i < n; ++i) {
        out.append(sampleNote(i, QStringLiteral("Notiz %1 – ä 😀").arg(i)));
    }
    return out;
}

// The ids come in the order of the entries, so comparing two of these lists checks the order of
// the notes as well as their ids.
QStringList idsOf(const NoteCollection& notes)
{
    QStringList out;
    for (const NoteEntry& e : notes.noteEntries()) {
        out.append(e.data.syncId);
    }
    return out;
}

// An empty id fails because it parses to a null UUID. QUuid also accepts the form in braces, hence
// the extra test for the plain form. Duplicates shrink the set: ids a, a, b give 2 against 3. An
// empty list passes.
bool allDistinctUuids(const QStringList& ids)
{
    for (const QString& id : ids) {
        if (QUuid::fromString(id).isNull() || id.startsWith(u'{')) {
            return false;
        }
    }
    return QSet<QString>(ids.begin(), ids.end()).size() == ids.size();
}

} // namespace

class tst_SyncId : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oldStoreGetsIdsThatStayAcrossARestart()
    {
        TempStoreFile file;
        {
            // A store of a version without sync ids.
            NoteStore old(file.path());
            QVERIFY(old.save(samples(4)));
        }
        QStringList ids;
        {
            // Store and collection end with this block, so the ones opened below start from the
            // file alone. The collection is declared after the store it works on and is therefore
            // destroyed before it.
            NoteStore store(file.path());
            NoteCollection notes(store);
            // Made smaller on load: the store keeps the size until the next save.
            notes.load(QSizeF(2000, 2000));
            // Nothing in this block calls save(). Ids that come back after the restart must have
            // been stored by load() itself.
            ids = idsOf(notes);
            QVERIFY(allDistinctUuids(ids));
        }
        NoteStore store(file.path());
        NoteCollection notes(store);
        notes.load();
        QCOMPARE(idsOf(notes), ids);
        // The second load passes no size, so it shows the width as stored. It equals the sample's
        // width, which means storing the new ids did not write the reduced size along with them.
        QCOMPARE(notes.note(QStringLiteral("1"))->width, samples(4).at(1).width);
    }

    // Of two stored notes with one id, the first in order keeps it and the second gets a new one.
    // The third note shows that ids without a conflict are left as they were.
    void anIdTwoStoredNotesHoldStaysWithTheFirst()
    {
        TempStoreFile file;
        QList<NoteData> stored = samples(3);
        stored[0].syncId = newSyncId();
        stored[1].syncId = stored[0].syncId; // a key copied by hand
        stored[2].syncId = newSyncId();
        {
            NoteStore old(file.path());
            QVERIFY(old.save(stored));
        }
        NoteStore store(file.path());
        NoteCollection notes(store);
        notes.load();
        const QStringList ids = idsOf(notes);
        QCOMPARE(ids.at(0), stored[0].syncId);
        QCOMPARE(ids.at(2), stored[2].syncId);
        QVERIFY(allDistinctUuids(ids));
        // Looking up the id that was held twice must lead to the first note, not to the one that
        // lost it.
        QCOMPARE(notes.keyOfSyncId(stored[0].syncId), notes.keys().at(0));
    }

    // The flag says whether an id nobody else holds is kept. It is for notes added locally, while
    // both ways of receiving replace it with a new one.
    void notesComingInGetIds_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("keepsFreeId");
        QTest::newRow("add") << QStringLiteral("add") << true;
        QTest::newRow("insert") << QStringLiteral("insert") << true;
        QTest::newRow("arrivals") << QStringLiteral("arrivals") << true;
        QTest::newRow("received") << QStringLiteral("received") << false;
        QTest::newRow("received, stored later") << QStringLiteral("receive") << false;
    }
    void notesComingInGetIds()
    {
        QFETCH(QString, way);
        QFETCH(bool, keepsFreeId);
        TempStoreFile file;
        NoteStore store(file.path());
        NoteCollection notes(store);
        notes.load();
        const QString held = notes.add(sampleNote(0, QStringLiteral("schon da")));
        const QString heldId = notes.note(held)->syncId;
        // Brings one note in by the way under test and returns its key. The two receiving calls
        // give no key here, so the last key is taken, which relies on received notes going to the
        // end.
        auto bring = [&](const NoteData& n) -> QString {
            if (way == QLatin1String("add")) {
                return notes.add(n);
            }
            if (way == QLatin1String("insert")) {
                return notes.insert(n, 0);
            }
            if (way == QLatin1String("arrivals")) {
                return notes.addArrivals({n}).constFirst();
            }
            if (way == QLatin1String("received")) {
                notes.addReceived(n);
            } else {
                notes.receive(n, {});
            }
            return notes.keys().constLast();
        };
        NoteData none = sampleNote(1, QStringLiteral("ohne"));
        NoteData free = sampleNote(2, QStringLiteral("eigene"));
        free.syncId = newSyncId();
        NoteData taken = sampleNote(3, QStringLiteral("vergeben"));
        taken.syncId = heldId;
        const QString keyNone = bring(none);
        const QString keyFree = bring(free);
        const QString keyTaken = bring(taken);
        QVERIFY(!notes.note(keyNone)->syncId.isEmpty());
        // Both sides are booleans: where the flag is false, the check demands that the id was
        // replaced, not merely that it may be.
        QCOMPARE(notes.note(keyFree)->syncId == free.syncId, keepsFreeId);
        QVERIFY(notes.note(keyTaken)->syncId != heldId);
        QCOMPARE(notes.note(held)->syncId, heldId);
        QVERIFY(allDistinctUuids(idsOf(notes)));
        QCOMPARE(notes.keyOfSyncId(notes.note(keyTaken)->syncId), keyTaken);
        // What the store holds after a restart.
        notes.save();
        const QStringList ids = idsOf(notes);
        // This store opens the file while the first is still open, so it sees what save() wrote,
        // including notes that came in by receive() and are stored later.
        NoteStore again(file.path());
        NoteCollection reloaded(again);
        reloaded.load();
        QCOMPARE(idsOf(reloaded), ids);
    }

    void changeKeepsTheId_data()
    {
        QTest::addColumn<QString>("handedBack"); // the id the changed value comes with
        QTest::newRow("none, as an editor gives it") << QString();
        QTest::newRow("another") << newSyncId();
    }
    // The id belongs to the entry under the key, not to the value handed in. An empty id must not
    // erase it and a foreign one must not replace it, through change() as well as changeShared().
    void changeKeepsTheId()
    {
        QFETCH(QString, handedBack);
        TempStoreFile file;
        NoteStore store(file.path());
        NoteCollection notes(store);
        notes.load();
        const QString key = notes.add(sampleNote(1, QStringLiteral("vorher")));
        const QString id = notes.note(key)->syncId;
        NoteData changed = sampleNote(2, QStringLiteral("nachher"));
        changed.syncId = handedBack;
        QVERIFY(notes.change(key, changed));
        QCOMPARE(notes.note(key)->syncId, id);
        // Shows that the change did take effect; otherwise an unchanged id would prove nothing.
        QCOMPARE(notes.note(key)->text, QStringLiteral("nachher"));
        QVERIFY(notes.changeShared({{key, changed}}));
        QCOMPARE(notes.note(key)->syncId, id);
        QCOMPARE(notes.keyOfSyncId(id), key);
    }

    // A shared change takes over content but leaves geometry and id with the receiving note. Two
    // notes changed in one call must cost one durable commit, counted as a difference because
    // earlier calls have committed too.
    void sharedChangeKeepsPlaceAndSize()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        NoteCollection notes(store);
        notes.load();
        const QStringList keys = notes.add(samples(3));
        const NoteData before = *notes.note(keys.at(1));
        NoteData other = sampleNote(9, QStringLiteral("von drüben"));
        other.setGeometry(QRectF(1, 2, 3000, 4000));
        const quint64 commits = store.database().durableCommitCount();
        QVERIFY(notes.changeShared({{keys.at(1), other}, {keys.at(2), other}}));
        QCOMPARE(store.database().durableCommitCount() - commits, quint64(1));
        // Built from the incoming note with two parts put back, so comparing whole notes also
        // proves that the remaining fields came from the other side.
        NoteData expected = other;
        expected.setGeometry(before.geometry());
        expected.syncId = before.syncId;
        QCOMPARE(*notes.note(keys.at(1)), expected);
        QCOMPARE(notes.note(keys.at(2))->geometry(), samples(3).at(2).geometry());
    }

    void trashRoundTripKeepsTheId()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        NoteCollection notes(store);
        notes.load();
        NoteTrash trash(store.database());
        const QString key = notes.add(sampleNote(4, QStringLiteral("weg und wieder da")));
        // Copied before the removal because the checks below need the values after the entry is
        // gone.
        const NoteData deleted = *notes.note(key);
        QVERIFY(trash.push(deleted, QDateTime::currentDateTimeUtc(), 0));
        QVERIFY(notes.remove(key));
        QVERIFY(notes.keyOfSyncId(deleted.syncId).isEmpty());
        const std::optional<NoteTrash::Entry> back = trash.pop();
        QVERIFY(back);
        QCOMPARE(back->note, deleted);
        // Removal freed the id, so insert() can keep it, as in the "insert" row of
        // notesComingInGetIds().
        const QString again = notes.insert(back->note, back->position);
        QCOMPARE(notes.note(again)->syncId, deleted.syncId);
    }

    void exportFilesAndTheNetworkDoNotCarryIt()
    {
        // The two notes differ in nothing but the id, so equal files and equal commands show that
        // it has no influence on either.
        NoteData withId = sampleNote(5, QStringLiteral("ausgeführt"));
        withId.syncId = newSyncId();
        NoteData withoutId = withId;
        withoutId.syncId.clear();
        TempStoreFile dir;
        const QString a = dir.folder() + QStringLiteral("/a.tvl");
        const QString b = dir.folder() + QStringLiteral("/b.tvl");
        QCOMPARE(writeExportFile(a, {withId}).status, ExportFileWriting::Status::Written);
        QCOMPARE(writeExportFile(b, {withoutId}).status, ExportFileWriting::Status::Written);
        QCOMPARE(fileBytes(a), fileBytes(b));
        QVERIFY(!fileBytes(a).contains(withId.syncId.toLatin1()));
        QCOMPARE(NoteProtocolSender::noteCommands(withId),
                 NoteProtocolSender::noteCommands(withoutId));

        // Imported, the note is a new one beside the one it was exported from.
        TempStoreFile file;
        NoteStore store(file.path());
        NoteCollection notes(store);
        notes.load();
        const QString original = notes.add(withId);
        const std::optional<QList<NoteData>> read = readNotesFromExportFile(a);
        QVERIFY(read && read->size() == 1);
        const QString imported = notes.add(read->constFirst());
        // The file holds no id, so the import gets a fresh one and both notes can stand side by
        // side.
        QVERIFY(notes.note(imported)->syncId != notes.note(original)->syncId);
        QVERIFY(allDistinctUuids(idsOf(notes)));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_SyncId)
#include "tst_syncid.moc"
