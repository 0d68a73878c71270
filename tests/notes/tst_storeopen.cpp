// What opening the store does with the file it finds: a damaged one is set aside exactly as found
// and what can still be read comes back; one that cannot be reached now, or that a newer program
// wrote, stays where it is, untouched. Each time the user is told what is wrong.
#include "notes/notestore.h"
#include "notes/storedatabase.h"
#include "support/coretestenv.h"
#include "support/filesizelimit.h"
#include "support/samplenote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString DamagedTitle = QStringLiteral("Notizablage beschädigt");

NoteData sample(int i, const QString& prefix = QStringLiteral("Notiz"))
{
    return sampleNote(i, QStringLiteral("%1 %2\r\nzweite Zeile").arg(prefix, QString::number(i)));
}

QList<NoteData> samples(int count, const QString& prefix = QStringLiteral("Notiz"))
{
    QList<NoteData> out;
    for (int i = 0; i < count; ++i) {
        out.append(sample(i, prefix));
    }
    return out;
}

QStringList texts(const QList<NoteEntry>& entries)
{
    QStringList out;
    for (const NoteEntry& e : entries) {
        out.append(e.data.text);
    }
    return out;
}

// Every file in a folder with its bytes.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        out.insert(name, fileBytes(dir.filePath(name)));
    }
    return out;
}

QStringList setAsideFiles(const QString& path)
{
    return QFileInfo(path).dir().entryList(
        {QFileInfo(path).fileName() + QStringLiteral(".beschaedigt-*")}, QDir::Files, QDir::Name);
}

void saveNotes(const QString& path, const QList<NoteData>& notes)
{
    NoteStore store(path);
    QVERIFY(store.save(notes));
} // closing the store copies its log into the file

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// What opening told, and what the store loaded.
struct Opened {
    QList<NoteEntry> notes;
    QStringList titles;
    QStringList messages;
    StoreDatabase::Access access = StoreDatabase::Access::Writable;
    QString problem;
};

Opened openAndLoad(const QString& path)
{
    NoteStore store(path);
    Opened out;
    QObject::connect(&store, &NoteStore::openFailed,
                     [&out](const QString& title, const QString& text) {
                         out.titles.append(title);
                         out.messages.append(text);
                     });
    out.notes = store.load();
    out.access = store.database().access();
    out.problem = store.database().openProblem();
    return out;
}

} // namespace

class tst_StoreOpen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A store put back by hand over an old one finds the old one's log beside it: the log must
    // not be copied into it, everything found is kept exactly, and the notes of the file come
    // back.
    void aForeignLogIsKeptAsFoundAndTheNotesOfTheFileComeBack_data()
    {
        QTest::addColumn<bool>("withIndex");
        QTest::newRow("log only") << false;
        QTest::newRow("log and its index") << true;
    }
    void aForeignLogIsKeptAsFoundAndTheNotesOfTheFileComeBack()
    {
        QFETCH(bool, withIndex);
        TempStoreFile good;
        saveNotes(good.path(), samples(20));
        QVERIFY(!QFileInfo::exists(good.path() + QStringLiteral("-wal")));

        // Another store, its log caught before anything copied it into its file.
        TempStoreFile other;
        saveNotes(other.path(), samples(60, QStringLiteral("Fremd")));
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(other.path()).constData(), &writer), SQLITE_OK);
        QVERIFY(exec(writer, "PRAGMA wal_autocheckpoint=0"));
        QVERIFY(exec(writer, "UPDATE vals SET data = data || ' geändert' WHERE type = 1"));
        QVERIFY(exec(writer, "DELETE FROM vals WHERE name = 'Color'"));
        QVERIFY(exec(writer, "DELETE FROM keys WHERE name = 'Note3'"));
        const QByteArray foreignLog = fileBytes(other.path() + QStringLiteral("-wal"));
        const QByteArray foreignIndex = fileBytes(other.path() + QStringLiteral("-shm"));
        sqlite3_close(writer);
        QVERIFY(foreignLog.size() > 4096);

        QVERIFY(writeFileBytes(good.path() + QStringLiteral("-wal"), foreignLog));
        if (withIndex) {
            QVERIFY(writeFileBytes(good.path() + QStringLiteral("-shm"), foreignIndex));
        }
        const QMap<QString, QByteArray> found = folderContents(good.folder());

        const Opened opened = openAndLoad(good.path());
        QCOMPARE(opened.titles, QStringList{DamagedTitle});
        const QStringList kept = setAsideFiles(good.path());
        QStringList expectedNames{kept.value(0), kept.value(0) + QStringLiteral("-wal")};
        if (withIndex) {
            expectedNames.append(kept.value(0) + QStringLiteral("-shm"));
        }
        std::sort(expectedNames.begin(), expectedNames.end());
        QCOMPARE(kept, expectedNames);
        // Byte for byte what was found, under the new names.
        const QString name = QFileInfo(good.path()).fileName();
        for (const QString& keptName : kept) {
            const QString foundName = name + keptName.mid(kept.first().size());
            QVERIFY2(fileBytes(good.folder() + u'/' + keptName) == found.value(foundName),
                     qPrintable(keptName));
        }
        // The file alone holds all its notes: they are back, and the user is told so.
        QStringList storedTexts;
        for (const NoteData& d : samples(20)) {
            storedTexts.append(d.text);
        }
        QCOMPARE(texts(opened.notes), storedTexts);
        QCOMPARE(opened.notes.last().data, sample(19));
        QVERIFY2(opened.messages.first().contains(QStringLiteral("20 Notizen")),
                 qPrintable(opened.messages.first()));
        QVERIFY(opened.messages.first().contains(kept.first()));
        QCOMPARE(opened.access, StoreDatabase::Access::Writable);

        // The next start finds the rescued notes in a sound store.
        const Opened again = openAndLoad(good.path());
        QVERIFY(again.titles.isEmpty());
        QCOMPARE(again.notes.size(), 20);
    }

    // Damage in the middle of a large store loses only what lies there.
    void mostNotesOfADamagedStoreComeBack_data()
    {
        QTest::addColumn<int>("where"); // the damaged bytes' place, in 1/1000 of the file
        QTest::addColumn<bool>("pageStart");
        QTest::newRow("64 bytes at the start of the middle page") << 500 << true;
        QTest::newRow("64 bytes in the middle of the file") << 500 << false;
        QTest::newRow("64 bytes at the start of a page near the end") << 900 << true;
    }
    void mostNotesOfADamagedStoreComeBack()
    {
        QFETCH(int, where);
        QFETCH(bool, pageStart);
        TempStoreFile file;
        const QList<NoteData> stored = samples(200);
        saveNotes(file.path(), stored);
        QByteArray bytes = fileBytes(file.path());
        qsizetype at = bytes.size() * where / 1000;
        if (pageStart) {
            at -= at % 4096;
        }
        bytes.replace(at, 64, QByteArray(64, '\xa5'));
        QVERIFY(writeFileBytes(file.path(), bytes));

        const Opened opened = openAndLoad(file.path());
        // Every note that comes back is one that was stored, in its place in the order, and
        // most of them come back.
        const QStringList back = texts(opened.notes);
        QStringList storedTexts;
        for (const NoteData& d : stored) {
            storedTexts.append(d.text);
        }
        qsizetype next = 0;
        for (const QString& text : back) {
            const qsizetype i = storedTexts.indexOf(text, next);
            QVERIFY2(i >= 0, qPrintable(text));
            next = i + 1;
        }
        QVERIFY2(back.size() >= 180, qPrintable(QString::number(back.size())));
        if (!opened.titles.isEmpty()) {
            // Found damaged: set aside as it was, and the user learns how many came back.
            QCOMPARE(opened.titles, QStringList{DamagedTitle});
            const QStringList kept = setAsideFiles(file.path());
            QCOMPARE(kept.size(), 1);
            QCOMPARE(fileBytes(file.folder() + u'/' + kept.first()), bytes);
            QVERIFY2(
                opened.messages.first().contains(QStringLiteral("%1 Notizen").arg(back.size())),
                qPrintable(opened.messages.first()));
            QCOMPARE(openAndLoad(file.path()).notes.size(), back.size());
        } else {
            QVERIFY(setAsideFiles(file.path()).isEmpty());
        }
        if (pageStart) {
            QCOMPARE(opened.titles.size(), 1); // a page that cannot be read is found
        }
    }

    // Nothing wrong with the file: the disk, a lock, the folder. It stays as it is.
    void aStoreThatCannotBeReachedNowIsLeftAlone_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("the data folder is a file") << QStringLiteral("folder");
        QTest::newRow("another program holds the file") << QStringLiteral("locked");
        QTest::newRow("the disk is full") << QStringLiteral("full");
        QTest::newRow("a folder that may not be written") << QStringLiteral("read-only");
    }
    void aStoreThatCannotBeReachedNowIsLeftAlone()
    {
        QFETCH(QString, situation);
        if (situation == QLatin1String("read-only") && geteuid() == 0) {
            QSKIP("runs as root, whom no folder permission keeps from writing");
        }
        TempStoreFile file;
        QString path = file.path();
        const QList<NoteData> stored = samples(20);
        if (situation == QLatin1String("folder")) {
            QVERIFY(writeFileBytes(file.folder() + QStringLiteral("/Tavlin"), "eine Datei"));
            path = file.folder() + QStringLiteral("/Tavlin/store.sqlite");
        } else {
            saveNotes(path, stored);
        }
        QMap<QString, QByteArray> found = folderContents(file.folder());

        Opened opened;
        if (situation == QLatin1String("locked")) {
            sqlite3* holder = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
            QVERIFY(exec(holder, "PRAGMA locking_mode=EXCLUSIVE"));
            QVERIFY(exec(holder, "BEGIN EXCLUSIVE"));
            found = folderContents(file.folder());
            opened = openAndLoad(path);
            const QMap<QString, QByteArray> whileHeld = folderContents(file.folder());
            QCOMPARE(whileHeld, found);
            exec(holder, "ROLLBACK");
            sqlite3_close(holder);
        } else if (situation == QLatin1String("full")) {
            // Room for nothing more than the files there are.
            FileSizeLimit limit(4096);
            QVERIFY(limit.isSet());
            opened = openAndLoad(path);
        } else if (situation == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(file.folder(),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            opened = openAndLoad(path);
            QVERIFY(QFile::setPermissions(file.folder(), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner));
        } else {
            opened = openAndLoad(path);
        }

        QCOMPARE(opened.titles.size(), 1);
        QVERIFY(opened.titles.first() != DamagedTitle);
        QVERIFY(opened.access != StoreDatabase::Access::Writable);
        QVERIFY(!opened.problem.isEmpty());
        // The user learns what is wrong and what to do.
        QVERIFY2(opened.messages.first().contains(opened.problem),
                 qPrintable(opened.messages.first()));
        QVERIFY2(opened.messages.first().contains(QStringLiteral("Prüfen Sie")) ||
                     opened.messages.first().contains(QStringLiteral("Beenden Sie")) ||
                     opened.messages.first().contains(QStringLiteral("Schaffen Sie")),
                 qPrintable(opened.messages.first()));
        QVERIFY(setAsideFiles(path).isEmpty());
        if (situation != QLatin1String("locked")) {
            QCOMPARE(folderContents(file.folder()), found);
        }
        // What could be read is shown; nothing else stands in for it.
        if (opened.access == StoreDatabase::Access::ReadOnly) {
            QCOMPARE(opened.notes.size(), stored.size());
        } else {
            QVERIFY(opened.notes.isEmpty());
        }
        if (situation != QLatin1String("folder")) {
            // Once the cause is gone, the next start has every note.
            const Opened later = openAndLoad(path);
            QVERIFY(later.titles.isEmpty());
            QCOMPARE(later.notes.size(), stored.size());
        }
    }

    void aStoreTheUserMayNotReadIsNotSetAside()
    {
        if (geteuid() == 0) {
            QSKIP("runs as root, whom no file permission keeps from reading");
        }
        TempStoreFile file;
        saveNotes(file.path(), samples(3));
        QVERIFY(QFile::setPermissions(file.path(), QFileDevice::WriteOwner));
        const Opened opened = openAndLoad(file.path());
        QFile::setPermissions(file.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(opened.titles.size(), 1);
        QVERIFY(opened.titles.first() != DamagedTitle);
        QVERIFY(setAsideFiles(file.path()).isEmpty());
        QCOMPARE(openAndLoad(file.path()).notes.size(), 3);
    }

    // A newer program's store is not damaged: it is left as it is, and this one writes nothing.
    void aStoreOfANewerVersionIsRefusedAndLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("a higher version") << QByteArray("PRAGMA user_version=2");
        QTest::newRow("a higher version with tables of its own")
            << QByteArray("CREATE TABLE later(x); PRAGMA user_version=9");
    }
    void aStoreOfANewerVersionIsRefusedAndLeftAlone()
    {
        QFETCH(QByteArray, change);
        TempStoreFile file;
        saveNotes(file.path(), samples(5));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file.path()).constData(), &db), SQLITE_OK);
        QVERIFY(exec(db, change.constData()));
        sqlite3_close(db);
        const QMap<QString, QByteArray> found = folderContents(file.folder());

        {
            NoteStore store(file.path());
            QSignalSpy failures(&store, &NoteStore::openFailed);
            QVERIFY(store.load().isEmpty());
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures.first().at(0).toString(),
                     QStringLiteral("Notizablage einer neueren Version"));
            QVERIFY(failures.first().at(1).toString().contains(QStringLiteral("neuere Version")));
            QVERIFY(store.database().isVolatile());
            store.save(samples(1, QStringLiteral("Neu")));
        }
        QVERIFY(setAsideFiles(file.path()).isEmpty());
        QCOMPARE(folderContents(file.folder()), found);
    }

    // The error the user is told is the one that made the save fail, not that of the rollback
    // after it.
    void aFailedTransactionKeepsItsFirstError()
    {
        TempStoreFile file;
        saveNotes(file.path(), samples(2));
        StoreDatabase db(file.path());
        const std::optional<qint64> key =
            db.createKey(QStringLiteral("HKLM"), {QStringLiteral("Software")});
        QVERIFY(key);
        QString error;
        {
            FileSizeLimit limit(QFileInfo(file.path()).size() + 64 * 1024);
            QVERIFY(limit.isSet());
            StoreTransaction transaction(db);
            for (int i = 0; i < 40; ++i) {
                db.setValue(*key, QStringLiteral("v%1").arg(i), RegType::String,
                            QString(16 * 1024, QChar(u'a' + i % 26)));
            }
            QVERIFY(!transaction.commit());
            error = db.lastError();
        }
        const QStringList real = {QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)),
                                  QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR))};
        QVERIFY2(real.contains(error), qPrintable(error));
        // The store still holds what it held.
        QCOMPARE(openAndLoad(file.path()).notes.size(), 2);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_StoreOpen)
#include "tst_storeopen.moc"
