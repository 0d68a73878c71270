// The address book lives in the notes' branch of the store and is written in the same
// transaction: whatever moment a save is cut off at, the file holds notes and address book of
// the same save, with the entries in their order.
#include "support/coretestenv.h"
#include "support/saveloop.h"
#include "support/storewithbook.h"

#include <QSignalSpy>
#include <memory>

namespace {

using SaveLoop::noteSet;
constexpr int NotesA = SaveLoop::SetASize;
constexpr int NotesB = SaveLoop::SetBSize;

// Entries in an order that is neither sorted nor reversed, so a store that sorts them shows.
QList<AddressBookEntry> bookSet(char set)
{
    const QStringList names =
        set == 'A'
            ? QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("Mitte")}
            : QStringList{QStringLiteral("Büro"), QStringLiteral("Keller"),
                          QStringLiteral("Atelier"), QStringLiteral("Zimmer 2"),
                          QStringLiteral("Dach")};
    QList<AddressBookEntry> entries;
    for (int i = 0; i < names.size(); ++i) {
        entries.append({QStringLiteral("%1 %2").arg(QLatin1Char(set)).arg(names.at(i)),
                        QStringLiteral("10.231.%1.%2").arg(set == 'A' ? 1 : 2).arg(i + 1),
                        QStringLiteral("Kommentar %1").arg(i)});
    }
    return entries;
}

ReceiveFrom receiveSet(char set)
{
    return set == 'A' ? ReceiveFrom::AddressBook : ReceiveFrom::Nobody;
}

// Saves one set of notes with its address book, as the program does it.
void saveSet(StoreWithBook& s, char set)
{
    s.book.setEntries(bookSet(set));
    s.book.setReceiveFrom(receiveSet(set));
    s.store.save(noteSet(set));
}

} // namespace

class tst_AddressBookCrash : public QObject {
    Q_OBJECT

public:
    tst_AddressBookCrash()
    {
        // The same program is the saving child: it saves until it is killed.
        SaveLoop::runIfChild([](const QString& storePath) -> SaveLoop::SaveSet {
            auto s = std::make_shared<StoreWithBook>(storePath);
            return [s](char set) { saveSet(*s, set); };
        });
    }

private Q_SLOTS:
    void entriesComeBackInTheirOrderAfterARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        {
            StoreWithBook s(path);
            saveSet(s, 'B');
            // A renamed entry goes to the end of the book, and stays there.
            QVERIFY(s.book.rename(QStringLiteral("B Keller"), QStringLiteral("B Vorrat")));
            QVERIFY(s.store.save(noteSet('B')));
        }
        QList<AddressBookEntry> expected = bookSet('B');
        AddressBookEntry moved = expected.takeAt(1);
        moved.pcName = QStringLiteral("B Vorrat");
        expected.append(moved);

        StoreWithBook restarted(path);
        QCOMPARE(restarted.store.load().size(), NotesB);
        QCOMPARE(restarted.book.entries(), expected);
        QCOMPARE(restarted.book.receiveFrom(), ReceiveFrom::Nobody);
    }

    void killedSaveKeepsNotesAndAddressBookOfOneSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        int sawA = 0;
        int sawB = 0;
        for (int round = 0; round < 30; ++round) {
            const QString why = SaveLoop::killInTheMiddleOfASave(path);
            QVERIFY2(why.isEmpty(), qPrintable(why));

            StoreWithBook s(path);
            QSignalSpy damaged(&s.store, &NoteStore::openFailed); // a damaged store is reported
            const QList<NoteEntry> loaded = s.store.load();
            QCOMPARE(damaged.size(), 0);
            const int n = int(loaded.size());
            QVERIFY2(n == NotesA || n == NotesB, qPrintable(QString::number(n)));
            const char set = n == NotesA ? 'A' : 'B';
            (set == 'A' ? sawA : sawB)++;
            // The address book is the one saved with these notes, whole and in its order.
            QCOMPARE(s.book.entries(), bookSet(set));
            QCOMPARE(s.book.receiveFrom(), receiveSet(set));
            for (int i = 0; i < n; ++i) {
                QVERIFY(loaded.at(i).data.text.startsWith(
                    QStringLiteral("%1-%2 ").arg(QLatin1Char(set)).arg(i)));
            }
        }
        qInfo("first set found %d times, second set %d times", sawA, sawB);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_AddressBookCrash)
#include "tst_addressbookcrash.moc"
