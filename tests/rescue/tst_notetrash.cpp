/*
 * Checks that deleted notes put into NoteTrash come back unchanged, newest first, and that they
 * outlive a reopened store and a save of the program's branch. Each test starts on a fresh SQLite
 * file from StoreUnderTest and builds its NoteTrash on the connection that openStore() returns.
 * That reference ends with the next openStore(), so no trash may be used beyond it. The largest
 * test runs scripts of steps and compares the count kept in memory with the file after each one.
 * Times are passed in, not read from the clock.
 */
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "rescue/notetrash.h"
#include "rescue/storebackup.h"
#include "rescuefixture.h"
#include "support/coretestenv.h"
#include "support/samplenote.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The number makes each note distinguishable; the line break, tab, ampersand and umlauts show
// whether the text survives storage unchanged.
NoteData sample(int i)
{
    return sampleNote(i, QStringLiteral("Notiz %1\r\nMüsli & Brot\tß").arg(i));
}

const QDateTime T0(QDate(2026, 5, 4), QTime(14, 3, 27), Qt::UTC);

} // namespace

class tst_NoteTrash : public QObject, private StoreUnderTest {
    Q_OBJECT

private Q_SLOTS:
    void init() { openFreshStore(); }
    // Needs the connection init() made: closeStore() uses m_db without testing it.
    void cleanup() { closeStore(); }

    void emptyTrash()
    {
        NoteTrash trash(openStore(m_path));
        QVERIFY(trash.isEmpty());
        QCOMPARE(trash.count(), 0);
        // Taking from an empty trash is no error: both calls return an empty result.
        QVERIFY(!trash.pop());
        QVERIFY(!trash.peek());
    }

    void notesComeBackNewestFirstWithEveryValue()
    {
        NoteTrash trash(openStore(m_path));
        // Delete one, bring it back; delete two, bring them back twice.
        QVERIFY(trash.push(sample(1), T0, 0));
        QVERIFY(!trash.isEmpty());
        const auto first = trash.pop();
        QVERIFY(first);
        QCOMPARE(first->note, sample(1));
        QCOMPARE(first->deleted, T0);
        QCOMPARE(first->position, 0);
        QVERIFY(trash.isEmpty());

        QVERIFY(trash.push(sample(2), T0.addSecs(60), 3));
        QVERIFY(trash.push(sample(3), T0.addSecs(120), 1));
        // peek() leaves the entry in place, so the pop() that follows must return the same note.
        QCOMPARE(trash.peek()->note, sample(3));
        const auto second = trash.pop();
        const auto third = trash.pop();
        // Checked together before either is dereferenced. Note 3 went in last and comes out first,
        // each with its own position and time.
        QVERIFY(second && third);
        QCOMPARE(second->note, sample(3));
        QCOMPARE(second->position, 1);
        QCOMPARE(third->note, sample(2));
        QCOMPARE(third->deleted, T0.addSecs(60));
        QCOMPARE(third->position, 3);
        QVERIFY(trash.isEmpty());
        QVERIFY(!trash.pop());
    }

    void trashSurvivesARestartAndTheProgramsSave()
    {
        {
            NoteTrash trash(openStore(m_path));
            QVERIFY(trash.push(sample(4), T0));
            QVERIFY(trash.push(sample(5), T0.addSecs(1)));
        }
        // Every save rewrites the program's branch, and nothing else.
        const Registry reg(*m_db);
        // Creates the branch first, so that the deletion after it has something to remove.
        QVERIFY(reg.setValue(QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\Note0\\Text"),
                             RegType::String, QStringLiteral("x")));
        QVERIFY(reg.deleteKey(QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\")));
        m_db->close();

        // Built after close(), so its count has to come from the file. The connection is used
        // again without being reopened here.
        NoteTrash again(*m_db);
        QCOMPARE(again.count(), 2);
        QCOMPARE(again.pop()->note, sample(5));
        m_db->close();
        NoteTrash third(*m_db);
        // The pop() before the close must have reached the file as well, or this would still be 2.
        QCOMPARE(third.count(), 1);
        QCOMPARE(third.pop()->note, sample(4));
    }

    void forgetsAfterThirtyDays()
    {
        NoteTrash trash(openStore(m_path));
        QVERIFY(trash.push(sample(1), T0));
        QVERIFY(trash.push(sample(2), T0.addDays(10)));
        trash.expire(T0.addDays(NoteTrash::KeepDays));
        QCOMPARE(trash.count(), 2); // 30 days to the second still kept
        // Note 1 is now one second past the limit and goes. Note 2, deleted ten days later, is 20
        // days and a second old and stays.
        trash.expire(T0.addDays(NoteTrash::KeepDays).addSecs(1));
        QCOMPARE(trash.count(), 1);
        QCOMPARE(trash.peek()->note, sample(2));
        // A new deletion also ages the old ones.
        m_db->close();
        NoteTrash later(*m_db);
        // No expire() here: push() itself removes what is too old by the time it is given. Note 2
        // is 45 - 10 = 35 days old and goes, so only the new one is left.
        QVERIFY(later.push(sample(3), T0.addDays(45)));
        QCOMPARE(later.count(), 1);
        QCOMPARE(later.pop()->note, sample(3));
    }

    void keepsAtMostOneHundred()
    {
        NoteTrash trash(openStore(m_path));
        for (int i = 0; i < NoteTrash::MaxNotes + 5; ++i) {
            QVERIFY(trash.push(sample(i), T0.addSecs(i)));
        }
        QCOMPARE(trash.count(), NoteTrash::MaxNotes);
        // entries() runs from oldest to newest, the reverse of pop(). With notes 0 to 104 pushed
        // and a limit of 100, it holds 5 to 104.
        const QList<NoteTrash::Entry> kept = trash.entries();
        QCOMPARE(kept.first().note, sample(5)); // the five oldest went
        QCOMPARE(kept.last().note, sample(NoteTrash::MaxNotes + 4));
        // Popping and pushing again keeps the order of deletion.
        QCOMPARE(trash.pop()->note, sample(NoteTrash::MaxNotes + 4));
        QVERIFY(trash.push(sample(500), T0.addSecs(500)));
        QCOMPARE(trash.pop()->note, sample(500));
        QCOMPARE(trash.pop()->note, sample(NoteTrash::MaxNotes + 3));
    }

    // The count the menu shows is kept in memory: after every step it is what the file holds,
    // as another connection reads it.
    void countFollowsTheStore_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Each row is a script of words separated by single blanks, which countFollowsTheStore()
        // carries out in turn.
        const auto row = [](const char* name, const char* steps) {
            QTest::newRow(name) << QString::fromLatin1(steps).split(QLatin1Char(' '));
        };
        // Counts 1, 2, 1, 2, 1, 0, and the last pop meets an empty trash, where the count must not
        // drop below 0.
        row("push and pop", "push push pop push pop pop pop");
        row("beyond one hundred", "push*105 pop push");
        // "late" only moves the time, so the count stays at 2 until "expire" brings it to 0; the
        // last push makes it 1.
        row("expired", "push push late expire push");
        row("push in an undone transaction", "push undone-push undone-push");
        row("program's save beside it", "push save push save pop");
        row("backup restored with fewer", "push backup push push restore");
        row("backup restored with more", "push push push backup pop pop pop restore pop");
        row("store reopened", "push close push close pop");
    }
    void countFollowsTheStore()
    {
        QFETCH(QStringList, steps);
        StoreDatabase& db = openStore(m_path);
        writeNotes(db, {QStringLiteral("eins")}); // a backup needs a store with notes
        NoteTrash trash(db);
        QDateTime now = T0;
        QString backup;
        int pushed = 0;
        // Every deletion is a minute later than the one before and has a new number. The lambda
        // returns the result so that QVERIFY stands in the test function and can end it.
        const auto push = [&] {
            now = now.addSecs(60);
            return trash.push(sample(++pushed), now);
        };
        QCOMPARE(trash.count(), 0);
        for (const QString& step : std::as_const(steps)) {
            if (step == QLatin1String("push")) {
                QVERIFY(push());
            } else if (step.startsWith(QLatin1String("push*"))) {
                // The number follows the five characters of "push*": "push*105" gives 105.
                for (int i = step.mid(5).toInt(); i > 0; --i) {
                    QVERIFY(push());
                }
            } else if (step == QLatin1String("pop")) {
                trash.pop();
            } else if (step == QLatin1String("late")) {
                now = now.addDays(NoteTrash::KeepDays + 1);
            } else if (step == QLatin1String("expire")) {
                trash.expire(now);
            } else if (step == QLatin1String("undone-push")) {
                // As the sync pass pushes inside its own transaction, which may be undone.
                QVERIFY(db.begin());
                QVERIFY(push());
                // Inside the open transaction the count must already include the push. It is
                // compared over the same connection, since another one can't see uncommitted rows.
                // After the rollback the check at the end of the loop expects the old count again.
                QCOMPARE(qsizetype(trash.count()), trash.entries().size());
                db.rollback();
            } else if (step == QLatin1String("save")) {
                writeNotes(db, {QStringLiteral("eins"), QStringLiteral("zwei")});
            } else if (step == QLatin1String("backup")) {
                db.close(); // the copy is made from the file
                backup = StoreBackup(m_path).makeBackup(now);
                QVERIFY(!backup.isEmpty());
            } else if (step == QLatin1String("restore")) {
                now = now.addSecs(60);
                QVERIFY(StoreBackup(m_path).restore(backup, now));
                db.close(); // as the program does before it loads the restored store
            } else if (step == QLatin1String("close")) {
                db.close();
            } else {
                // A misspelt step in a row fails the test instead of being skipped.
                QFAIL(qPrintable(step));
            }
            // A new connection for every step sees only what is committed. It counts the entries
            // it reads, so the count under test is not checked against another kept count.
            StoreDatabase other(m_path);
            const int inFile = static_cast<int>(NoteTrash(other).entries().size());
            other.close();
            QVERIFY2(trash.count() == inFile,
                     qPrintable(
                         QStringLiteral("after %1: %2 counted, %3 in the file")
                             .arg(step, QString::number(trash.count()), QString::number(inFile))));
            QCOMPARE(trash.isEmpty(), inFile == 0);
        }
    }

    void localDeletionTimeComesBackAsTheSameMoment()
    {
        NoteTrash trash(openStore(m_path));
        // The 125 milliseconds would be lost if only whole seconds were stored. QDateTime compares
        // moments, so the time may come back in UTC and still be equal.
        const QDateTime local(QDate(2026, 7, 1), QTime(23, 30, 0, 125), Qt::LocalTime);
        QVERIFY(trash.push(sample(1), local));
        QCOMPARE(trash.pop()->deleted, local);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_NoteTrash)
#include "tst_notetrash.moc"
