#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "rescue/storebackup.h"
#include "rescuefixture.h"
#include "support/coretestenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <sqlite3.h>

namespace {

QDateTime at(int day, int hour = 9, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 1).addDays(day), QTime(hour, minute));
}

QStringList backupFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_StoreBackup : public QObject, private StoreUnderTest {
    Q_OBJECT

private Q_SLOTS:
    void init() { openFreshStore(); }
    void cleanup() { closeStore(); }

    void copyOfAnOpenStoreIsAValidStoreWithTheSameNotes()
    {
        StoreDatabase& db = openStore(m_path);
        const QStringList texts = {QStringLiteral("Müsli kaufen"),
                                   QStringLiteral("Zeile 1\r\nZeile 2"), QString(5000, u'x')};
        writeNotes(db, texts);
        // The notes sit in the write-ahead log of the connection that is still open: a copy of the
        // file alone would not have them.
        QVERIFY(QFileInfo(m_path + QStringLiteral("-wal")).size() > 0);

        StoreBackup backup(m_path);
        const QString copy = backup.makeBackup(at(0));
        QVERIFY2(!copy.isEmpty(), qPrintable(backup.lastError()));
        QCOMPARE(QFileInfo(copy).absolutePath(), m_dir->filePath(QStringLiteral("backups")));
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("store-2026-03-01-090000.sqlite"));
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-wal")));
        QCOMPARE(backupFiles(backup.folder()), QStringList{QFileInfo(copy).fileName()});
        QVERIFY(StoreBackup::isUsableStore(copy));
        QCOMPARE(StoreBackup::noteCount(copy), 3);

        // The copy opens as a store of its own and holds the same notes.
        QCOMPARE(readNotes(openStore(copy)), texts);
        QVERIFY(!m_db->isVolatile());
    }

    void copyThroughAnOpenConnection()
    {
        writeNotes(openStore(m_path), {QStringLiteral("a"), QStringLiteral("b")});
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &db), SQLITE_OK);
        StoreBackup backup(m_path);
        const QString copy = backup.makeBackup(db, at(0));
        sqlite3_close(db);
        QVERIFY2(!copy.isEmpty(), qPrintable(backup.lastError()));
        QCOMPARE(StoreBackup::noteCount(copy), 2);
    }

    void noStoreYetMeansNoCopyAndNoError()
    {
        m_db->close();
        QFile::remove(m_path);
        StoreBackup backup(m_dir->filePath(QStringLiteral("missing.sqlite")));
        QVERIFY(backup.makeBackup(at(0)).isEmpty());
        QVERIFY(backup.lastError().isEmpty());
        QVERIFY(!QFileInfo::exists(backup.folder()) || backupFiles(backup.folder()).isEmpty());
    }

    void damagedStoreGivesNoCopy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no database") << QByteArray("this is not a database at all", 29);
        QTest::newRow("foreign database") << QByteArray(); // filled in the test
    }
    void damagedStoreGivesNoCopy()
    {
        QFETCH(QByteArray, content);
        m_db->close();
        const QString path = m_dir->filePath(QStringLiteral("other.sqlite"));
        if (content.isEmpty()) {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1)", nullptr, nullptr,
                         nullptr);
            sqlite3_close(db);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.repeated(200));
        }
        StoreBackup backup(path);
        QVERIFY(backup.makeBackup(at(0)).isEmpty());
        QVERIFY(!backup.lastError().isEmpty());
        // Not even the half-made copy stays behind, so it can never push a good one out.
        QCOMPARE(backupFiles(backup.folder()), QStringList());
    }

    void twoCopiesInOneSecondKeepBoth()
    {
        writeNotes(openStore(m_path), {QStringLiteral("a")});
        StoreBackup backup(m_path);
        const QString first = backup.makeBackup(at(0));
        const QString second = backup.makeBackup(at(0));
        QVERIFY(!first.isEmpty());
        QVERIFY(!second.isEmpty());
        QVERIFY(first != second);
        QCOMPARE(backup.list().size(), 2);
        QCOMPARE(backup.list().first().filePath, second); // the newest first
    }

    void retentionKeepsSevenDailyAndFourWeeklyOverSixtyDays()
    {
        writeNotes(openStore(m_path), {QStringLiteral("a")});
        StoreBackup backup(m_path);
        for (int day = 0; day < 60; ++day) {
            // Started twice a day: only the first start makes the copy of the day.
            const QString made = backup.makeDailyBackupIfDue(at(day, 8));
            QVERIFY2(!made.isEmpty(), qPrintable(backup.lastError()));
            QVERIFY(backup.makeDailyBackupIfDue(at(day, 17)).isEmpty());
            QVERIFY(backup.lastError().isEmpty());

            const QList<QDateTime> kept = backup.existingTimes();
            QCOMPARE(kept.last(), at(day, 8)); // today's copy is never let go
            QVERIFY(kept.size() <= StoreBackup::KeepDays + StoreBackup::KeepWeeks);
            // The 7 most recent days are all there.
            for (int back = 0; back < StoreBackup::KeepDays && back <= day; ++back) {
                QVERIFY(kept.contains(at(day - back, 8)));
            }
            // Older copies: one per week, in distinct weeks, covering the 4 weeks before.
            QSet<int> weeks;
            for (const QDateTime& t : kept) {
                if (t < at(day - StoreBackup::KeepDays + 1, 0)) {
                    QVERIFY(!weeks.contains(t.date().weekNumber()));
                    weeks.insert(t.date().weekNumber());
                }
            }
            QVERIFY(weeks.size() <= StoreBackup::KeepWeeks);
            if (day >= 40) {
                QCOMPARE(kept.size(), StoreBackup::KeepDays + StoreBackup::KeepWeeks);
                QVERIFY(kept.first() >=
                        at(day - StoreBackup::KeepDays - 7 * StoreBackup::KeepWeeks));
            }
        }
        // What the folder holds is exactly what the listing shows, and no leftovers.
        QCOMPARE(backupFiles(backup.folder()).size(), 11);
        QCOMPARE(backup.list().size(), 11);
    }

    void retentionCountsDaysWithCopiesNotCalendarDays()
    {
        // Eight copies a week apart (the program ran only on those days): the newest seven
        // days with copies stay, and the eighth as the weekly copy of its week.
        QList<QDateTime> times;
        for (int i = 0; i < 8; ++i) {
            times.append(at(7 * i));
        }
        QCOMPARE(StoreBackup::expendable(times), QList<QDateTime>());
        // Several copies on one day (a restore) all stay while that day is among the last 7.
        QList<QDateTime> sameDay = {at(0, 9), at(0, 10), at(0, 11)};
        QCOMPARE(StoreBackup::expendable(sameDay), QList<QDateTime>());
        // Once older: only the newest of its week stays.
        for (int d = 1; d <= 7; ++d) {
            sameDay.append(at(d));
        }
        QCOMPARE(StoreBackup::expendable(sameDay), (QList<QDateTime>{at(0, 10), at(0, 9)}));
    }

    void listShowsDateAndNoteCount()
    {
        StoreDatabase& db = openStore(m_path);
        StoreBackup backup(m_path);
        writeNotes(db, {QStringLiteral("a")});
        backup.makeBackup(at(0));
        writeNotes(db, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        backup.makeBackup(at(1));
        // A key that merely begins with "note" in lower case is no note key.
        const auto branch = db.findKey(Root, Branch);
        db.createChildKey(*branch, QStringLiteral("note9"));
        db.createChildKey(*branch, QStringLiteral("AddressBookEntry0"));
        backup.makeBackup(at(2));
        const QList<StoreBackup::Info> list = backup.list();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].made, at(2));
        QCOMPARE(list[0].noteCount, 3);
        QCOMPARE(list[1].made, at(1));
        QCOMPARE(list[1].noteCount, 3);
        QCOMPARE(list[2].made, at(0));
        QCOMPARE(list[2].noteCount, 1);
        // A foreign file in the folder is not listed; a damaged copy is listed as unreadable.
        QFile junk(backup.folder() + QStringLiteral("/readme.txt"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        QFile broken(backup.folder() + u'/' + StoreBackup::fileNameFor(at(3)));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("garbage");
        broken.close();
        QCOMPARE(backup.list().size(), 4);
        QCOMPARE(backup.list().last().noteCount, -1);
    }

    // The copies that hold notes stand above those that do not (an empty store's, a damaged
    // one's), however new those are: the last good one is the first the user sees.
    void copiesWithNotesAreListedFirst()
    {
        StoreDatabase& db = openStore(m_path);
        StoreBackup backup(m_path);
        writeNotes(db, {QStringLiteral("a")});
        QVERIFY(!backup.makeBackup(at(0)).isEmpty());
        writeNotes(db, {QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(!backup.makeBackup(at(1)).isEmpty());
        writeNotes(db, {});
        {
            // A copy of the empty store, as an older program made them.
            sqlite3* raw = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &raw), SQLITE_OK);
            QVERIFY(!backup.makeBackup(raw, at(2)).isEmpty());
            sqlite3_close(raw);
        }
        QFile broken(backup.folder() + u'/' + StoreBackup::fileNameFor(at(3)));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("garbage");
        broken.close();
        QList<QPair<QDateTime, int>> listed;
        for (const StoreBackup::Info& info : backup.list()) {
            listed.append({info.made, info.noteCount});
        }
        QCOMPARE(listed,
                 (QList<QPair<QDateTime, int>>{{at(1), 2}, {at(0), 1}, {at(3), -1}, {at(2), 0}}));
    }

    // A store without notes (the fresh one after a damaged store was set aside) gets no copy
    // while there is a copy with notes: not at the daily copy, not before a new version writes.
    void noCopyOfAStoreWithoutNotesWhileAGoodCopyExists()
    {
        StoreDatabase& db = openStore(m_path);
        StoreBackup backup(m_path);
        writeNotes(db, {QStringLiteral("gut")});
        QCOMPARE(backup.makeDailyBackupIfDue(at(0)),
                 backup.folder() + u'/' + StoreBackup::fileNameFor(at(0)));
        writeNotes(db, {});
        QVERIFY(backup.makeDailyBackupIfDue(at(1)).isEmpty());
        QVERIFY(backup.lastError().isEmpty());
        QVERIFY(backup.makeBackup(at(1, 10)).isEmpty());
        QCOMPARE(backup.existingTimes(), QList<QDateTime>{at(0)});
        // Once the user has added something, the copies go on.
        writeNotes(db, {QStringLiteral("neu")});
        QVERIFY(!backup.makeDailyBackupIfDue(at(1, 11)).isEmpty());
        QCOMPARE(backup.list().first().made, at(1, 11));
    }

    // A damaged store is set aside and the program goes on with what came back from it: the
    // copy made the day before stays the first in the list, and the message names it, until the
    // user has added a note.
    void afterASetAsideTheGoodCopyStaysFirst_data()
    {
        QTest::addColumn<bool>("partlyReadable");
        QTest::newRow("nothing could be read") << false;
        QTest::newRow("most notes came back") << true;
    }
    void afterASetAsideTheGoodCopyStaysFirst()
    {
        QFETCH(bool, partlyReadable);
        StoreDatabase& db = openStore(m_path);
        QStringList texts;
        for (int i = 0; i < 200; ++i) {
            texts.append(QStringLiteral("Notiz %1 ").arg(i) + QString(100, u'x'));
        }
        writeNotes(db, texts);
        StoreBackup backup(m_path);
        QVERIFY(!backup.makeBackup(at(0)).isEmpty());
        closeStore();
        {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (partlyReadable) {
                f.seek(f.size() / 2 - (f.size() / 2) % 4096);
                f.write(QByteArray(64, '\xa5'));
            } else {
                f.resize(0);
                f.write(QByteArray("kaputt\n").repeated(1000));
            }
        }
        QStringList told;
        StoreDatabase& fresh = openStore(m_path);
        // As the program wires them.
        backup.setNotesNeeded([&] {
            const std::optional<int> salvaged = fresh.notesSalvaged();
            return salvaged ? *salvaged + 1 : 1;
        });
        fresh.setBackupsAvailable([&] { return !backup.list().isEmpty(); });
        fresh.setOpenFailureHandler(
            [&](const StoreDatabase::OpenFailure& failure) { told.append(failure.text); });
        const QStringList back = readNotes(fresh);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("\"Sicherung wiederherstellen...\"")),
                 qPrintable(told.first()));
        QVERIFY2(partlyReadable ? back.size() > 150 : back.isEmpty(), qPrintable(told.first()));
        QCOMPARE(fresh.notesSalvaged(), std::optional<int>(int(back.size())));

        QVERIFY(backup.makeDailyBackupIfDue(at(1)).isEmpty());
        QVERIFY(backup.lastError().isEmpty());
        QCOMPARE(backup.list().size(), 1);
        QCOMPARE(backup.list().first().made, at(0));
        QCOMPARE(backup.list().first().noteCount, 200);
        // A note added: from now on the store is the user's again, and is copied.
        writeNotes(fresh, back + QStringList{QStringLiteral("neu")});
        QVERIFY(!backup.makeDailyBackupIfDue(at(1, 10)).isEmpty());
    }

    void restoreReplacesTheNotesAndBacksUpTheReplacedStore()
    {
        StoreDatabase& db = openStore(m_path);
        StoreBackup backup(m_path);
        writeNotes(db, {QStringLiteral("alt 1"), QStringLiteral("alt 2")});
        const QString old = backup.makeBackup(at(0));
        writeNotes(db, {QStringLiteral("neu")});

        QVERIFY2(backup.restore(old, at(5, 12)), qPrintable(backup.lastError()));
        // The program opens the store anew and loads what is in it now.
        m_db->close();
        QCOMPARE(readNotes(*m_db), (QStringList{"alt 1", "alt 2"}));
        QVERIFY(!m_db->isVolatile());
        // The replaced notes are a copy of their own, made at the time of the restore.
        const QList<StoreBackup::Info> list = backup.list();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].made, at(5, 12));
        QCOMPARE(list[0].noteCount, 1);
        QCOMPARE(readNotes(openStore(list[0].filePath)), QStringList{"neu"});
        // And the store still takes changes afterwards.
        writeNotes(openStore(m_path), {QStringLiteral("danach")});
        m_db->close();
        QCOMPARE(readNotes(*m_db), QStringList{"danach"});
    }

    void restoreThroughTheOpenConnection()
    {
        StoreDatabase& db = openStore(m_path);
        StoreBackup backup(m_path);
        writeNotes(db, {QStringLiteral("alt")});
        const QString old = backup.makeBackup(at(0));
        writeNotes(db, {QStringLiteral("neu"), QStringLiteral("neu 2")});
        sqlite3* open = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &open), SQLITE_OK);
        const bool restored = backup.restore(open, old, at(1));
        sqlite3_close(open);
        QVERIFY2(restored, qPrintable(backup.lastError()));
        m_db->close();
        QCOMPARE(readNotes(*m_db), QStringList{"alt"});
        QCOMPARE(backup.list().first().noteCount, 2);
    }

    void restoreOfTheOldestCopyWhileRetentionMovesOn()
    {
        // The chosen copy is the oldest one that retention keeps; the copy of the replaced
        // store must not push it out before it has been read.
        StoreDatabase& db = openStore(m_path);
        StoreBackup backup(m_path);
        int day = 0;
        for (;; ++day) {
            QVERIFY(day < 60);
            writeNotes(db, {QStringLiteral("Tag %1").arg(day)});
            backup.makeDailyBackupIfDue(at(day));
            // Stop on the first day whose next copy lets the oldest one go.
            if (day > 20 && StoreBackup::expendable(backup.existingTimes() << at(day + 1))
                                .contains(backup.existingTimes().first())) {
                break;
            }
        }
        const StoreBackup::Info oldest = backup.list().last();
        QVERIFY2(backup.restore(oldest.filePath, at(day + 1)), qPrintable(backup.lastError()));
        m_db->close();
        const qint64 oldestDay = at(0).daysTo(oldest.made);
        QCOMPARE(readNotes(*m_db), QStringList{QStringLiteral("Tag %1").arg(oldestDay)});
        // Retention has its way afterwards: the restored copy itself has gone.
        QCOMPARE(backup.list().size(), StoreBackup::KeepDays + StoreBackup::KeepWeeks);
        QVERIFY(!QFileInfo::exists(oldest.filePath));
    }

    void restoreRefusesAnUnusableCopy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("garbage").repeated(1000);
        QTest::newRow("missing") << QByteArray();
    }
    void restoreRefusesAnUnusableCopy()
    {
        QFETCH(QByteArray, content);
        StoreDatabase& db = openStore(m_path);
        writeNotes(db, {QStringLiteral("bleibt")});
        const QString bad = m_dir->filePath(QStringLiteral("bad.sqlite"));
        if (!content.isEmpty()) {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        StoreBackup backup(m_path);
        QVERIFY(!backup.restore(bad, at(0)));
        QVERIFY(!backup.lastError().isEmpty());
        m_db->close();
        QCOMPARE(readNotes(*m_db), QStringList{"bleibt"});
        QCOMPARE(backup.list().size(), 0);
    }

    void restoreRefusesACopyWithPagesOverwritten()
    {
        StoreDatabase& db = openStore(m_path);
        QStringList many;
        for (int i = 0; i < 200; ++i) {
            many.append(QString(200, QChar(u'a' + i % 26)));
        }
        writeNotes(db, many);
        StoreBackup backup(m_path);
        const QString copy = backup.makeBackup(at(0));
        QVERIFY(!copy.isEmpty());
        writeNotes(db, {QStringLiteral("bleibt")});
        {
            QFile f(copy);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 3 * 4096);
            f.seek(2 * 4096 + 10);
            f.write(QByteArray(3000, '\xff'));
        }
        QVERIFY(!StoreBackup::isUsableStore(copy));
        QVERIFY(!backup.restore(copy, at(1)));
        m_db->close();
        QCOMPARE(readNotes(*m_db), QStringList{"bleibt"});
    }

    void versionChangeAsksForACopyOnce()
    {
        StoreDatabase& db = openStore(m_path);
        QVERIFY(StoreBackup::versionBackupDue(db, QStringLiteral("1.6.1")));
        QVERIFY(StoreBackup::rememberVersion(db, QStringLiteral("1.6.1")));
        QVERIFY(!StoreBackup::versionBackupDue(db, QStringLiteral("1.6.1")));
        // The program's save rewrites its own branch only; the version stays, also after a restart.
        writeNotes(db, {QStringLiteral("a")});
        QVERIFY(Registry(db).deleteKey(QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\")));
        m_db->close();
        QVERIFY(!StoreBackup::versionBackupDue(*m_db, QStringLiteral("1.6.1")));
        QVERIFY(StoreBackup::versionBackupDue(*m_db, QStringLiteral("1.7.0")));
    }

    void scheduleMakesOneCopyADay()
    {
        writeNotes(openStore(m_path), {QStringLiteral("a")});
        FakeClock clock(at(0, 10));
        StoreBackup backup(m_path);
        {
            BackupSchedule schedule(backup);
            QSignalSpy made(&schedule, &BackupSchedule::backupMade);
            schedule.start();
            QCOMPARE(made.size(), 1);
        }
        BackupSchedule again(backup);
        QSignalSpy made(&again, &BackupSchedule::backupMade);
        again.start();
        QCOMPARE(made.size(), 0);
        clock.time = at(1, 0, 5);
        BackupSchedule nextDay(backup);
        QSignalSpy madeNext(&nextDay, &BackupSchedule::backupMade);
        nextDay.start();
        QCOMPARE(madeNext.size(), 1);
        QCOMPARE(backup.existingTimes(), (QList<QDateTime>{at(0, 10), at(1, 0, 5)}));
    }

    // Nothing wakes the program between two checks: one single-shot timer to the next day.
    void scheduleWaitsForTheNextDay_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("expectedMs");
        const qint64 hour = 3600 * 1000;
        QTest::newRow("just after midnight") << at(0, 0, 10) << 23 * hour + 50 * 60000 + 1000;
        QTest::newRow("in the morning") << at(0, 9) << 15 * hour + 1000;
        QTest::newRow("half a second before midnight")
            << at(0, 23, 59).addMSecs(59500) << qint64(1500);
        QTest::newRow("at the check itself") << at(1, 0, 0).addSecs(1) << 24 * hour;
    }

    void scheduleWaitsForTheNextDay()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, expectedMs);
        QCOMPARE(BackupSchedule::msUntilNextCheck(now), expectedMs);

        writeNotes(openStore(m_path), {QStringLiteral("a")});
        FakeClock clock(now);
        StoreBackup backup(m_path);
        BackupSchedule schedule(backup);
        schedule.start();
        auto* timer = schedule.findChild<QTimer*>(QStringLiteral("backupTimer"));
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), static_cast<int>(expectedMs));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_StoreBackup)
#include "tst_storebackup.moc"
