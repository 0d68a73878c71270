#include "notes/notestore.h"
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "support/coretestenv.h"
#include "support/samplenote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(NoteData)
Q_DECLARE_METATYPE(StoreDatabase::Access)

namespace {

// Sub-key names are appended to this directly, so it has to end in a backslash.
const QString Key = QString::fromLatin1(NoteStore::ProgramKey);

// The text holds a CR LF, so each round trip with a sample also checks that line breaks come back
// unchanged.
NoteData sample(int i)
{
    return sampleNote(i, QStringLiteral("Notiz %1\r\nzweite Zeile").arg(i));
}

// The first count sample notes.
QList<NoteData> samples(int count)
{
    QList<NoteData> out;
    for (int i = 0; i < count; ++i) {
        out.append(sample(i));
    }
    return out;
}

// Drops the store keys, so that loaded entries can be compared directly with the list of notes
// that was saved.
QList<NoteData> values(const QList<NoteEntry>& entries)
{
    QList<NoteData> out;
    for (const NoteEntry& e : entries) {
        out.append(e.data);
    }
    return out;
}

QStringList keys(const QList<NoteEntry>& entries)
{
    QStringList out;
    for (const NoteEntry& e : entries) {
        out.append(e.key);
    }
    return out;
}

// What a new run on the same store file loads: a store object of its own, opened anew.
struct Reloaded {
    QList<NoteEntry> entries;
    bool autostart = false;
    QStringList openFailures; // the titles of what the user would be told at opening
};
Reloaded restart(const QString& path)
{
    NoteStore store(path);
    Reloaded r;
    QObject::connect(&store, &NoteStore::openFailed,
                     [&r](const QString& title, const QString&) { r.openFailures.append(title); });
    r.entries = store.load();
    r.autostart = store.autostart();
    return r;
}
Reloaded restart(const TempStoreFile& file)
{
    return restart(file.path());
}

// How many note keys the store file holds on its own, without its log: what a copy of the
// file alone would give.
int noteKeysInTheFileAlone(const QString& path)
{
    // SQLite looks for the log beside the database under the same name. Copying the main file
    // alone into another directory therefore leaves out whatever is still in the log.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    // A result of -1 stands for "could not be read", which differs from 0 keys. A caller that
    // polls simply tries again.
    if (!QFile::copy(path, copy)) {
        return -1;
    }
    sqlite3* db = nullptr;
    // Stays -1 if the copy does not open or the query fails, for example because the table has not
    // reached the file yet.
    int count = -1;
    if (sqlite3_open(QFile::encodeName(copy).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM keys WHERE name LIKE 'Note%'", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            count = sqlite3_column_int(st, 0);
        }
        // The statement must be finalized before the close, since sqlite3_close refuses while one
        // is open. Finalizing a null statement does nothing.
        sqlite3_finalize(st);
    }
    // Also needed when the open failed, because SQLite normally hands out a handle even then.
    sqlite3_close(db);
    return count;
}

void writeNoteKey(StoreDatabase& db, const QString& name, const QString& text)
{
    const Registry reg(db);
    reg.setValue(Key + name + QStringLiteral("\\Text"), RegType::String, text);
}

// The test as a user without the right to write what the file modes forbid: the super-user
// writes everything, so it takes the identity of "nobody" (the folder made theirs) for the time
// of the test. Unavailable when the system refuses the change of identity.
class OrdinaryUser {
public:
    explicit OrdinaryUser(const QString& folder)
    {
        if (geteuid() != 0) {
            m_ok = true;
            return;
        }
        m_ok = ::chown(QFile::encodeName(folder).constData(), Nobody, Nobody) == 0 &&
               setegid(Nobody) == 0 && seteuid(Nobody) == 0;
        m_switched = m_ok;
    }
    ~OrdinaryUser()
    {
        if (m_switched) {
            [[maybe_unused]] const int user = seteuid(0);
            [[maybe_unused]] const int group = setegid(0);
        }
    }
    bool isAvailable() const { return m_ok; }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    static constexpr uid_t Nobody = 65534;
    bool m_ok = false;
    bool m_switched = false;
};

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class tst_NoteStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyStoreGivesNoNotes()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        QVERIFY(store.load().isEmpty());
        QVERIFY(!store.autostart());
        // The program key is checked only after a first save, which has to create it on an empty
        // store.
        QVERIFY(store.save({sample(1)}));
        QVERIFY(Registry(store.database()).keyExists(Key));
    }

    void roundTripOfEveryField()
    {
        TempStoreFile file;
        const QList<NoteData> saved = samples(12);
        {
            NoteStore store(file.path());
            store.setAutostart(true);
            QVERIFY(store.save(saved));
        }
        const Reloaded r = restart(file);
        QVERIFY(r.autostart);
        QCOMPARE(values(r.entries), saved); // same fields, same order, twelve notes
        NoteStore store(file.path());
        const QStringList keys =
            Registry(store.database()).subKeyNames(Key).value_or(QStringList());
        QVERIFY(!keys.isEmpty());
        QCOMPARE(keys.first(), QStringLiteral("Note0"));
        QCOMPARE(keys.last(), QStringLiteral("Note11"));
    }

    void longUnicodeTextAndNegativePositionSurviveRestarts()
    {
        TempStoreFile file;
        NoteData d = sample(3);
        // The piece is 16 UTF-16 units long, as each of the two emojis counts two: 16 * 6250 =
        // 100000.
        d.text = QString(QStringLiteral("Grüße äöüß 😀🎉 ")).repeated(6250); // 100,000 UTF-16 units
        QCOMPARE(d.text.size(), 100000);
        // Positions may be negative, so the stored number has to come back with its sign and not
        // as a large unsigned one.
        d.left = -4500;
        d.top = -30;
        {
            NoteStore store(file.path());
            QVERIFY(store.save({d}));
        }
        {
            NoteStore second(file.path());
            // Saves exactly what was loaded, so a conversion that loses or adds something in
            // either direction shows in the comparison after it.
            QVERIFY(second.save(values(second.load()))); // a second cycle must not drift either
        }
        QCOMPARE(values(restart(file).entries), QList<NoteData>{d});
    }

    // A save is safe in the store's log at once; the log is copied into the store file itself
    // once the store has been quiet for a moment, while the program goes on running.
    void savedNotesReachTheFileWhileTheProgramRuns()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        QVERIFY(store.save(samples(5)));
        // The store must stay open here, because closing it would itself copy the log into the
        // file. The macro keeps processing events and repeats the count until it is 5 or its time
        // runs out.
        QTRY_COMPARE(noteKeysInTheFileAlone(file.path()), 5);
    }

    // Saves that never pause (no quiet moment for the log to be copied) still keep the log
    // short; every note is there after a restart.
    void theLogStaysShortWhileSavesNeverPause()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        QList<NoteData> notes;
        constexpr int Count = 2500; // some 10000 pages of log, copied into the file on the way
        // The loop does not return to the event loop between saves, so work that waits for a quiet
        // moment gets no turn. The whole growing list is passed each time: the last call saves
        // 2500 notes.
        for (int i = 0; i < Count; ++i) {
            NoteData note = sample(i % 100); // sizes and places a note can have
            // The sample values repeat after 100 notes; the number in the text keeps every note
            // distinct, so a lost or swapped one is noticed at the end.
            note.text = QStringLiteral("Notiz %1").arg(i);
            notes.append(note);
            QVERIFY(store.save(notes));
        }
        // SQLite names the write-ahead log after the database file with "-wal" added. It is
        // measured while the store is still open, since closing normally removes it.
        const qint64 logSize = QFileInfo(file.path() + QStringLiteral("-wal")).size();
        // The limit is 20 MiB. With pages of 4096 bytes, 10000 pages would be about 39 MiB, so a
        // log that is never copied back on the way goes past it.
        QVERIFY2(logSize < 20 * 1024 * 1024, qPrintable(QString::number(logSize)));
        // The first store is still open here, so the second one also has to see what is only in
        // the log.
        QCOMPARE(values(restart(file).entries), notes);
    }

    void keysAfterLoadAreStorePositions()
    {
        TempStoreFile file;
        {
            NoteStore store(file.path());
            QVERIFY(store.save({sample(0), sample(1), sample(2)}));
        }
        const Reloaded r = restart(file);
        // The key of an entry is its position as text, counted from 0, and not the name "Note0"
        // under which it is stored. The parentheses keep the commas of the list from being taken
        // as macro arguments.
        QCOMPARE(keys(r.entries),
                 (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    }

    void positionsCountOtherSubKeys()
    {
        // Position counts every sub-key; only names starting with "Note" (case-sensitive) load.
        TempStoreFile file;
        NoteStore store(file.path());
        // The four keys get the positions 0 to 3 in the order of these calls. AddressBookEntry0
        // and note5 are not loaded but still take up 0 and 2, which leaves 1 and 3 for the two
        // notes.
        writeNoteKey(store.database(), QStringLiteral("AddressBookEntry0"), QStringLiteral("kein"));
        writeNoteKey(store.database(), QStringLiteral("Note0"), QStringLiteral("erste"));
        writeNoteKey(store.database(), QStringLiteral("note5"), QStringLiteral("klein"));
        // The prefix "Note" is enough: what follows it need not be a number.
        writeNoteKey(store.database(), QStringLiteral("Notebook"), QStringLiteral("zweite"));
        const QList<NoteEntry> loaded = store.load();
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0).data.text, QStringLiteral("erste"));
        QCOMPARE(loaded.at(0).key, QStringLiteral("1"));
        QCOMPARE(loaded.at(1).data.text, QStringLiteral("zweite"));
        QCOMPARE(loaded.at(1).key, QStringLiteral("3"));
    }

    // Value names compare without letter case, as the registry's do: a store written by another
    // hand loads the same; a key below a note key lends the note nothing.
    void valueNamesInAnyLetterCase()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        const Registry reg(store.database());
        const QString p = Key + QStringLiteral("Note0\\");
        reg.setValue(p + QStringLiteral("TEXT"), RegType::String, QStringLiteral("gross"));
        reg.setValue(p + QStringLiteral("color"), RegType::DWord, NoteColor::Blue);
        reg.setValue(p + QStringLiteral("fONTsIZE"), RegType::DWord, 14);
        reg.setValue(p + QStringLiteral("Inner\\FontBold"), RegType::DWord, 1);
        const QList<NoteEntry> loaded = store.load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).data.text, QStringLiteral("gross"));
        QCOMPARE(loaded.at(0).data.color, NoteColor::Blue);
        QCOMPARE(loaded.at(0).data.fontSize, 14);
        QCOMPARE(loaded.at(0).data.bold, false);
    }

    void saveRenumbersAndRemovesWhatIsGone()
    {
        TempStoreFile file;
        {
            NoteStore store(file.path());
            QList<NoteData> notes = samples(5);
            QVERIFY(store.save(notes));
            notes.removeAt(1);
            notes.removeAt(2);
            QVERIFY(store.save(notes));
            QCOMPARE(Registry(store.database()).subKeyNames(Key),
                     (QStringList{QStringLiteral("Note0"), QStringLiteral("Note1"),
                                  QStringLiteral("Note2")}));
        }
        QCOMPARE(values(restart(file).entries), (QList<NoteData>{sample(0), sample(2), sample(4)}));
    }

    void storedValuesInTheirOrder()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        QVERIFY(store.save({sample(2)}));
        const std::optional<QStringList> values =
            Registry(store.database()).valueNames(Key + QStringLiteral("Note0"));
        QVERIFY(values.has_value());
        const QStringList expected = {QStringLiteral("X"),
                                      QStringLiteral("Y"),
                                      QStringLiteral("Width"),
                                      QStringLiteral("Height"),
                                      QStringLiteral("Text"),
                                      QStringLiteral("CreationTime"),
                                      QStringLiteral("Color"),
                                      QStringLiteral("FontSize"),
                                      QStringLiteral("FontBold"),
                                      QStringLiteral("FontItalic"),
                                      QStringLiteral("FontUnderlined"),
                                      QStringLiteral("FontAlignment"),
                                      QStringLiteral("Foreground")};
        QCOMPARE(*values, expected);
    }

    void damagedValuesLoadSafely_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("bold");
        QTest::newRow("alignment 7") << "FontAlignment" << 7 << 0 << 12 << 255 << false;
        QTest::newRow("alignment -1") << "FontAlignment" << -1 << 0 << 12 << 255 << false;
        QTest::newRow("font size 0") << "FontSize" << 0 << 0 << 12 << 255 << false;
        QTest::newRow("font size 400") << "FontSize" << 400 << 0 << 12 << 255 << false;
        QTest::newRow("font size 25 stays") << "FontSize" << 25 << 0 << 25 << 255 << false;
        QTest::newRow("colour outside palette kept")
            << "Color" << 0x123456 << 0 << 12 << 0x123456 << false;
        QTest::newRow("bold any non-zero") << "FontBold" << -7 << 0 << 12 << 255 << true;
    }
    void damagedValuesLoadSafely()
    {
        QFETCH(QString, value);
        QFETCH(int, stored);
        TempStoreFile file;
        NoteStore store(file.path());
        const Registry reg(store.database());
        const QString p = Key + QStringLiteral("Note0\\");
        reg.setValue(p + QStringLiteral("Text"), RegType::String, QStringLiteral("x"));
        reg.setValue(p + QStringLiteral("Color"), RegType::DWord, 255);
        reg.setValue(p + QStringLiteral("FontSize"), RegType::DWord, 12);
        reg.setValue(p + value, RegType::DWord, stored);
        const QList<NoteEntry> loaded = store.load();
        QCOMPARE(loaded.size(), 1);
        const NoteData& n = loaded.at(0).data;
        QTEST(n.alignment, "alignment");
        QTEST(n.fontSize, "fontSize");
        QTEST(n.color, "color");
        QTEST(n.bold, "bold");
    }

    // Every value a damaged store can hold is repaired on load, as a new note has it where a
    // value is missing; the store itself is not changed by loading.
    void missingAndImpossibleValuesAreRepaired_data()
    {
        QTest::addColumn<QStringList>("values"); // name=number, or name= to leave it out
        QTest::addColumn<NoteData>("expected");
        NoteData fresh;
        fresh.text = QStringLiteral("x");
        fresh.creationTime = QString();
        fresh.color = NoteColor::Yellow;
        fresh.left = 0;
        fresh.top = 0;
        QTest::newRow("only a text") << QStringList{} << fresh;
        NoteData black = fresh;
        QTest::newRow("colour 0") << QStringList{QStringLiteral("Color=0")} << black;
        NoteData tiny = fresh;
        tiny.width = MinimumSizeTwips;
        tiny.height = MinimumSizeTwips;
        QTest::newRow("below the smallest size")
            << QStringList{QStringLiteral("Width=15"), QStringLiteral("Height=300")} << tiny;
        NoteData none = fresh;
        QTest::newRow("no size at all")
            << QStringList{QStringLiteral("Width=0"), QStringLiteral("Height=-2400")} << none;
        NoteData placed = fresh;
        placed.left = -3000;
        placed.top = 45;
        placed.width = 4000;
        QTest::newRow("what is there stays")
            << QStringList{QStringLiteral("X=-3000"), QStringLiteral("Y=45"),
                           QStringLiteral("Width=4000")}
            << placed;
    }
    void missingAndImpossibleValuesAreRepaired()
    {
        QFETCH(QStringList, values);
        QFETCH(NoteData, expected);
        TempStoreFile file;
        NoteStore store(file.path());
        const Registry reg(store.database());
        const QString p = Key + QStringLiteral("Note0\\");
        reg.setValue(p + QStringLiteral("Text"), RegType::String, QStringLiteral("x"));
        for (const QString& v : values) {
            reg.setValue(p + v.section(u'=', 0, 0), RegType::DWord, v.section(u'=', 1).toInt());
        }
        const quint64 changes = store.database().changeCount();
        const QList<NoteEntry> loaded = store.load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).data, expected);
        QCOMPARE(store.database().changeCount(), changes); // loading wrote nothing
    }

    // A key whose name the path syntax cannot address is kept, and its values load.
    void aKeyNameWithABackslashStillLoads()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        StoreDatabase& db = store.database();
        const Registry::KeyPathParts program = Registry::splitKeyPath(Key);
        const std::optional<qint64> id = db.createKey(program.root, program.keys);
        QVERIFY(id);
        const std::optional<qint64> note = db.createChildKey(*id, QStringLiteral("Note\\7"));
        QVERIFY(note);
        QVERIFY(db.setValue(*note, QStringLiteral("Text"), RegType::String, QStringLiteral("da")));
        QVERIFY(
            db.setValue(*note, QStringLiteral("Color"), RegType::DWord, qint64(NoteColor::Green)));
        const QList<NoteEntry> loaded = store.load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).data.text, QStringLiteral("da"));
        QCOMPARE(loaded.at(0).data.color, NoteColor::Green);
    }

    void nothingIsSavedOnceTheProgramEnds()
    {
        TempStoreFile file;
        {
            NoteStore store(file.path());
            QVERIFY(store.save({sample(0), sample(1), sample(2)}));
            store.stopSaving();
            QVERIFY(store.isSavingStopped());
            // A handler that was still waiting saves what is left once the notes are unloaded:
            // nothing.
            QVERIFY(store.save({}));
        }
        QCOMPARE(restart(file).entries.size(), 3);
    }

    void aRefusedSaveIsReportedOncePerRun()
    {
        TempStoreFile file;
        NoteStore store(file.path());
        QVERIFY(store.save({sample(0)}));
        QSignalSpy failures(&store, &NoteStore::saveFailed);
        // Another process writing the file: the store cannot begin its transaction.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file.path()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        QString error;
        QVERIFY(!store.save({sample(1)}, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().at(0).toString(), QStringLiteral("Fehler beim Speichern"));
        QCOMPARE(failures.first().at(1).toString(),
                 QStringLiteral("Die Notizen konnten nicht in %1 gespeichert werden (%2).\r\n"
                                "Tavlin versucht es bei der nächsten Änderung erneut.")
                     .arg(QDir::toNativeSeparators(file.path()), error));
        // Every change tries again, without telling the user again.
        QVERIFY(!store.save({sample(2)}));
        QCOMPARE(failures.size(), 1);

        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        QVERIFY(store.save({sample(3)}));
        QCOMPARE(values(restart(file).entries), QList<NoteData>{sample(3)});
        // Once per run: a failure after a good save is not reported either.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!store.save({sample(4)}));
        QCOMPARE(failures.size(), 1);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }

    void foregroundLoadsAsFlagOnly()
    {
        TempStoreFile file;
        NoteData d = sample(1);
        // Set explicitly, so the test does not depend on what the sample has in this field.
        d.foreground = true;
        {
            NoteStore store(file.path());
            QVERIFY(store.save({d}));
        }
        const Reloaded r = restart(file);
        QCOMPARE(r.entries.size(), 1);
        QVERIFY(r.entries.at(0).data.foreground);
    }

    // A store whose file cannot be written: the user is told once when it opens, the notes the
    // file still lets read are there, every save is refused (nothing is said to be stored that
    // no file holds), and the first save after the file can be written again writes them all.
    void aStoreThatCannotBeWrittenRefusesUntilItCan_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<int>("readable");
        // What stands in for the file: what it still lets read, or an empty store in memory.
        QTest::addColumn<StoreDatabase::Access>("access");
        QTest::newRow("the data folder is a file")
            << QStringLiteral("folder is a file") << 0 << StoreDatabase::Access::Volatile;
        QTest::newRow("a read-only folder")
            << QStringLiteral("read-only folder") << 2 << StoreDatabase::Access::ReadOnly;
        QTest::newRow("a read-only file in a read-only folder")
            << QStringLiteral("read-only file") << 2 << StoreDatabase::Access::ReadOnly;
    }
    void aStoreThatCannotBeWrittenRefusesUntilItCan()
    {
        QFETCH(QString, obstacle);
        QFETCH(int, readable);
        QFETCH(StoreDatabase::Access, access);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Tavlin"));
        const QString path = folder + QStringLiteral("/store.sqlite");
        OrdinaryUser user(dir.path());
        if (!user.isAvailable()) {
            QSKIP("the super-user cannot take another identity here, and writes every file");
        }
        if (obstacle == u"folder is a file") {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            {
                NoteStore before(path);
                QVERIFY(before.save(samples(readable)));
            }
            if (obstacle == u"read-only file") {
                QVERIFY(setMode(path, 0444));
            }
            QVERIFY(setMode(folder, 0555));
        }
        const auto removeObstacle = [&] {
            if (obstacle == u"folder is a file") {
                return QFile::remove(folder);
            }
            return setMode(folder, 0755) && setMode(path, 0644);
        };

        {
            NoteStore store(path);
            QSignalSpy opened(&store, &NoteStore::openFailed);
            QSignalSpy refused(&store, &NoteStore::saveFailed);
            QCOMPARE(values(store.load()), samples(readable));
            QCOMPARE(store.database().access(), access);
            QCOMPARE(opened.size(), 1);
            const QString text = opened.first().at(1).toString();
            QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("speichert alles, sobald die Ablage wieder "
                                                  "beschrieben werden kann")),
                     qPrintable(text));

            QString error;
            QVERIFY(!store.save(samples(readable + 1), &error));
            QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
            QVERIFY(!store.save(samples(readable + 2)));
            // Told once, at the opening; the refusals that follow add no message.
            QCOMPARE(opened.size(), 1);
            QCOMPARE(refused.size(), 0);

            QVERIFY(removeObstacle());
            QVERIFY(store.save(samples(readable + 3)));
            QCOMPARE(store.database().access(), StoreDatabase::Access::Writable);
            QCOMPARE(opened.size(), 1);
        }
        const Reloaded again = restart(path);
        QCOMPARE(values(again.entries), samples(readable + 3));
        QVERIFY(again.openFailures.isEmpty());
    }

    // A file that is there but could not be read at all (another program held it when the store
    // opened) is never written over with what this run has, not even once it could be written:
    // every save of the run is refused, and the next start finds every note it held.
    void aStoreThatCouldNotBeReadIsNeverWrittenOver()
    {
        TempStoreFile file;
        {
            NoteStore before(file.path());
            QVERIFY(before.save(samples(3)));
        }
        sqlite3* holder = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file.path()).constData(), &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        {
            NoteStore store(file.path());
            QSignalSpy opened(&store, &NoteStore::openFailed);
            QVERIFY(store.load().isEmpty());
            QCOMPARE(store.database().access(), StoreDatabase::Access::Volatile);
            QCOMPARE(opened.size(), 1);
            QString error;
            QVERIFY(!store.save(samples(1), &error));
            QVERIFY2(error.contains(QDir::toNativeSeparators(file.path())), qPrintable(error));

            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            QVERIFY(!store.save(samples(1)));
            QCOMPARE(store.database().access(), StoreDatabase::Access::Volatile);
            QCOMPARE(opened.size(), 1);
        }
        const Reloaded again = restart(file);
        QCOMPARE(values(again.entries), samples(3));
        QVERIFY(again.openFailures.isEmpty());
    }

    void damagedStoreFileIsKeptAsideAndWhatCanBeReadComesBack_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("Das ist keine Datenbank.\n").repeated(200);
        QTest::newRow("other database") << QByteArray();
        QTest::newRow("cut in the middle") << QByteArray("cut");
        QTest::newRow("pages overwritten") << QByteArray("garbage");
        // Our own store, its schema changed by something else.
        QTest::newRow("unique index missing") << QByteArray("DROP INDEX keys_by_parent");
        QTest::newRow("index no longer unique") << QByteArray(
            "DROP INDEX keys_by_parent; CREATE INDEX keys_by_parent ON keys(parent, name)");
        QTest::newRow("values without their primary key") << QByteArray(
            "DROP TABLE vals; CREATE TABLE vals (key INTEGER NOT NULL, name TEXT NOT "
            "NULL COLLATE NOCASE, seq INTEGER NOT NULL, type INTEGER NOT NULL, data)");
        QTest::newRow("a column missing") << QByteArray("ALTER TABLE vals DROP COLUMN seq");
        QTest::newRow("names compared with case") << QByteArray(
            "DROP INDEX keys_by_parent; ALTER TABLE keys RENAME TO old; CREATE TABLE keys "
            "(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL); CREATE UNIQUE "
            "INDEX keys_by_parent ON keys(parent, name); DROP TABLE old");
        QTest::newRow("a table of someone else") << QByteArray("CREATE TABLE extra(x)");
    }
    void damagedStoreFileIsKeptAsideAndWhatCanBeReadComesBack()
    {
        QFETCH(QByteArray, content);
        TempStoreFile file;
        const QString path = file.path();
        QList<NoteData> stored; // what the file held before it was damaged
        if (content.isEmpty()) {
            // A valid SQLite file that is not ours.
            sqlite3* other = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(other);
        } else if (content.contains("INDEX") || content.contains("TABLE")) {
            stored = {sample(1), sample(2)};
            {
                NoteStore store(path);
                QVERIFY(store.save(stored));
            }
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            char* error = nullptr;
            const int rc = sqlite3_exec(db, content.constData(), nullptr, nullptr, &error);
            QVERIFY2(rc == SQLITE_OK, error);
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else if (content == "cut" || content == "garbage") {
            // A real store with many notes, then damaged on disk.
            stored = samples(200);
            {
                NoteStore store(path);
                QVERIFY(store.save(stored));
            } // closing checkpoints the log into the file
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            QVERIFY(size > 8 * 4096);
            if (content == "cut") {
                QVERIFY(f.resize(size / 2));
            } else {
                f.seek(2 * 4096);
                f.write(QByteArray(4 * 4096, '\x5a'));
            }
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();

        {
            NoteStore store(path);
            QSignalSpy failures(&store, &NoteStore::openFailed);
            // What comes back are notes that were stored, in their order (a note whose values
            // were only partly readable keeps what could be read); the user is told how many.
            const QList<NoteData> back = values(store.load());
            QStringList storedTexts;
            for (const NoteData& d : stored) {
                storedTexts.append(d.text);
            }
            qsizetype next = 0;
            for (const NoteData& d : back) {
                const qsizetype i = storedTexts.indexOf(d.text, next);
                QVERIFY2(i >= 0, qPrintable(d.text));
                next = i + 1;
            }
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures.first().at(0).toString(), QStringLiteral("Notizablage beschädigt"));
            const QString text = failures.first().at(1).toString();
            const QStringList kept = QFileInfo(path).dir().entryList(
                {QFileInfo(path).fileName() + QStringLiteral(".beschaedigt-*")});
            QCOMPARE(kept.size(), 1);
            QVERIFY(text.contains(kept.first()));
            if (back.isEmpty()) {
                QVERIFY(text.contains(QStringLiteral("leeren Ablage")));
            } else {
                QVERIFY2(text.contains(back.size() == 1
                                           ? QStringLiteral("1 Notiz ")
                                           : QStringLiteral("%1 Notizen").arg(back.size())),
                         qPrintable(text));
            }
            QFile aside(QFileInfo(path).dir().filePath(kept.first()));
            QVERIFY(aside.open(QIODevice::ReadOnly));
            QCOMPARE(aside.readAll(), before); // untouched

            // The fresh store works and keeps notes, and is not reported again.
            QVERIFY(store.save({sample(1)}));
            QCOMPARE(failures.size(), 1);
        }
        const Reloaded again = restart(file);
        QCOMPARE(again.entries.size(), 1);
        QVERIFY(again.openFailures.isEmpty());
    }
};

TAVLIN_CORE_TEST_MAIN(tst_NoteStore)
#include "tst_notestore.moc"
