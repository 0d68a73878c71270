#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "rescue/notetrash.h"
#include "rescuefixture.h"
#include "support/coretestenv.h"
#include "support/samplenote.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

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
    void cleanup() { closeStore(); }

    void emptyTrash()
    {
        NoteTrash trash(openStore(m_path));
        QVERIFY(trash.isEmpty());
        QCOMPARE(trash.count(), 0);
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
        QCOMPARE(trash.peek()->note, sample(3));
        const auto second = trash.pop();
        const auto third = trash.pop();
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
        QVERIFY(reg.setValue(QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\Note0\\Text"),
                             RegType::String, QStringLiteral("x")));
        QVERIFY(reg.deleteKey(QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\")));
        m_db->close();

        NoteTrash again(*m_db);
        QCOMPARE(again.count(), 2);
        QCOMPARE(again.pop()->note, sample(5));
        m_db->close();
        NoteTrash third(*m_db);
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
        trash.expire(T0.addDays(NoteTrash::KeepDays).addSecs(1));
        QCOMPARE(trash.count(), 1);
        QCOMPARE(trash.peek()->note, sample(2));
        // A new deletion also ages the old ones.
        m_db->close();
        NoteTrash later(*m_db);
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
        const QList<NoteTrash::Entry> kept = trash.entries();
        QCOMPARE(kept.first().note, sample(5)); // the five oldest went
        QCOMPARE(kept.last().note, sample(NoteTrash::MaxNotes + 4));
        // Popping and pushing again keeps the order of deletion.
        QCOMPARE(trash.pop()->note, sample(NoteTrash::MaxNotes + 4));
        QVERIFY(trash.push(sample(500), T0.addSecs(500)));
        QCOMPARE(trash.pop()->note, sample(500));
        QCOMPARE(trash.pop()->note, sample(NoteTrash::MaxNotes + 3));
    }

    void localDeletionTimeComesBackAsTheSameMoment()
    {
        NoteTrash trash(openStore(m_path));
        const QDateTime local(QDate(2026, 7, 1), QTime(23, 30, 0, 125), Qt::LocalTime);
        QVERIFY(trash.push(sample(1), local));
        QCOMPARE(trash.pop()->deleted, local);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_NoteTrash)
#include "tst_notetrash.moc"
