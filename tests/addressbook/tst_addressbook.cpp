/*
 * Tests the address book in memory and its way through the registry-like store. Tests of the book
 * alone check return values, order, spelling, signals and the revision. The storage tests save one
 * book and load into another, or write raw values first to imitate foreign and damaged data that
 * the book itself would refuse. They share a store on a temporary file, which init() creates anew
 * before each test function or data row and cleanup() releases afterwards.
 */
#include "addressbook/addressbook.h"
#include "addressbook/addressbookstorage.h"
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "support/coretestenv.h"

#include <QSignalSpy>
#include <memory>

namespace {

// Ends in a backslash, so a subkey or value name can be appended directly, as in Program +
// "ReceiveFrom".
const QString Program = QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\");

// Tests that are about names alone leave out the address and comment. The default comment is a
// null QString, which compares equal to an empty one, so an entry read back with an empty comment
// still matches.
AddressBookEntry makeEntry(const QString& name, const QString& ip = QStringLiteral("10.0.0.1"),
                           const QString& comment = QString())
{
    return {name, ip, comment};
}

// Keeps the order of entries(), so comparing the result checks the order as well as the content.
QStringList names(const AddressBook& book)
{
    QStringList result;
    for (const AddressBookEntry& e : book.entries()) {
        result.append(e.pcName);
    }
    return result;
}

QStringList storedKeys(const Registry& registry)
{
    // When there is no list to return, the result is an empty one and callers can compare it
    // directly.
    return registry.subKeyNames(Program).value_or(QStringList());
}

} // namespace

class tst_AddressBook : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStoreFile> m_file;
    // Declared after m_file: members are destroyed in reverse order, so the store goes before the
    // file object even without cleanup().
    std::unique_ptr<StoreDatabase> m_store;

    // Makes a new Registry over the same store at each call, so separate calls see the same data.
    // Valid only between init() and cleanup(), while m_store is set.
    Registry registry() const { return Registry(*m_store); }
    // The leading :: is needed: the member hides the free function of the same name, and without
    // it the call with an argument would not compile.
    QStringList storedKeys() const { return ::storedKeys(registry()); }

private Q_SLOTS:
    void init()
    {
        m_file = std::make_unique<TempStoreFile>();
        // Needs the path from m_file, so the file object has to be created first.
        m_store = std::make_unique<StoreDatabase>(m_file->path());
    }
    void cleanup()
    {
        // The store was opened on the path of m_file, so it is released first.
        m_store.reset();
        m_file.reset();
    }

    void namesAreUniqueWithoutLetterCase_data()
    {
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same name") << QStringLiteral("pc1") << false;
        QTest::newRow("same name in other case") << QStringLiteral("PC1") << false;
        QTest::newRow("mixed case") << QStringLiteral("Pc1") << false;
        QTest::newRow("other name") << QStringLiteral("pc2") << true;
        // Names are compared as they are, without trimming: "pc1 " and "pc1" are two entries.
        QTest::newRow("name with trailing space") << QStringLiteral("pc1 ") << true;
        // Refused although no other entry has an empty name, so this row tests a rule of its own
        // and not uniqueness.
        QTest::newRow("empty name") << QString() << false;
    }
    void namesAreUniqueWithoutLetterCase()
    {
        QFETCH(QString, added);
        QFETCH(bool, accepted);
        AddressBook book;
        QVERIFY(book.add(makeEntry(QStringLiteral("pc1"), QStringLiteral("first"))));
        // Set up after the first add(), so the spy and the saved revision show just what the
        // second add() does.
        QSignalSpy changed(&book, &AddressBook::entriesChanged);
        const quint64 revision = book.revision();

        QCOMPARE(book.add(makeEntry(added, QStringLiteral("second"))), accepted);

        QCOMPARE(book.size(), accepted ? 2 : 1);
        QCOMPARE(changed.size(), accepted ? 1 : 0);
        // The revision must move exactly when an entry was accepted; a refused one leaves it as it
        // was.
        QCOMPARE(book.revision() != revision, accepted);
        // The first entry is untouched either way.
        QCOMPARE(book.entry(QStringLiteral("PC1"))->ip, QStringLiteral("first"));
        // Found through "PC1" but returned as "pc1": the lookup ignores case, while the stored
        // spelling stays.
        QCOMPARE(book.entry(QStringLiteral("PC1"))->pcName, QStringLiteral("pc1"));
    }

    void insertionOrderAndRemoval()
    {
        AddressBook book;
        for (const char* n : {"zeta", "Alpha", "mitte"}) {
            QVERIFY(book.add(makeEntry(QLatin1String(n))));
        }
        // "Alpha" stays between the two others, so the book neither sorts nor reverses what is
        // added.
        QCOMPARE(names(book), (QStringList{"zeta", "Alpha", "mitte"}));
        QVERIFY(!book.remove(QStringLiteral("gibtsnicht")));
        QVERIFY(book.remove(QStringLiteral("ALPHA")));
        QVERIFY(!book.contains(QStringLiteral("alpha")));
        QVERIFY(!book.entry(QStringLiteral("Alpha")).has_value());
        QCOMPARE(names(book), (QStringList{"zeta", "mitte"}));
        // After the removal the name is free again, and the entry goes to the end instead of back
        // to its old second place.
        QVERIFY(book.add(makeEntry(QStringLiteral("alpha"))));
        QCOMPARE(names(book), (QStringList{"zeta", "mitte", "alpha"}));
    }

    // Renaming is a removal and an addition: refused without any change when the new name is
    // empty or taken (also by the entry itself in another letter case), so no entry is lost.
    void rename_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("new name moves to the end")
            << "pc1"
            << "server" << true << QStringList{"pc2", "pc3", "server"};
        QTest::newRow("other case of itself is taken")
            << "pc1"
            << "PC1" << false << QStringList{"pc1", "pc2", "pc3"};
        QTest::newRow("name of another entry")
            << "pc1"
            << "Pc2" << false << QStringList{"pc1", "pc2", "pc3"};
        QTest::newRow("empty name") << "pc2"
                                    << "" << false << QStringList{"pc1", "pc2", "pc3"};
        QTest::newRow("no such entry") << "pc9"
                                       << "neu" << false << QStringList{"pc1", "pc2", "pc3"};
    }
    void rename()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, done);
        QFETCH(QStringList, after);
        AddressBook book;
        for (const char* n : {"pc1", "pc2", "pc3"}) {
            // Address and comment are built from the old name, which shows that they move along:
            // after pc1 becomes server, the entry must still hold "pc1.lan" and "Kommentar pc1".
            QVERIFY(book.add(makeEntry(QLatin1String(n), QLatin1String(n) + QStringLiteral(".lan"),
                                       QStringLiteral("Kommentar ") + QLatin1String(n))));
        }
        QCOMPARE(book.rename(from, to), done);
        QCOMPARE(names(book), after);
        if (done) {
            const AddressBookEntry renamed = *book.entry(to);
            QCOMPARE(renamed.ip, from + QStringLiteral(".lan"));
            QCOMPARE(renamed.comment, QStringLiteral("Kommentar ") + from);
        }
    }

    void editingValuesSignalsOnlyRealChanges()
    {
        AddressBook book;
        QVERIFY(book.add(makeEntry(QStringLiteral("pc1"), QStringLiteral("a"))));
        QSignalSpy changed(&book, &AddressBook::entriesChanged);
        // Returns true because the entry exists, although the value is the same; the return value
        // does not tell whether anything changed.
        QVERIFY(book.setIp(QStringLiteral("PC1"), QStringLiteral("a")));
        QCOMPARE(changed.size(), 0);
        QVERIFY(book.setIp(QStringLiteral("PC1"), QStringLiteral("b")));
        QVERIFY(book.setComment(QStringLiteral("pc1"), QStringLiteral("neu")));
        // Two real changes, the address from a to b and the comment from empty to neu, give one
        // signal each.
        QCOMPARE(changed.size(), 2);
        QVERIFY(!book.setIp(QStringLiteral("pc2"), QStringLiteral("x")));
        QCOMPARE(*book.entry(QStringLiteral("pc1")),
                 makeEntry(QStringLiteral("pc1"), QStringLiteral("b"), QStringLiteral("neu")));
    }

    void entriesSurviveSaveAndReloadInTheirOrder()
    {
        AddressBook book;
        // Twelve entries: the numbers 10 and 11 must not come between 1 and 2.
        for (int i = 0; i < 12; ++i) {
            // The number in the name runs against the position: i = 0 gives "Rechner 11" and i =
            // 11 gives "Rechner 0". A load that sorted by name would therefore fail the comparison
            // too. The comment at i = 3 takes characters outside ASCII through the store.
            QVERIFY(book.add(makeEntry(
                QStringLiteral("Rechner %1").arg(11 - i), QStringLiteral("host%1.lan").arg(i),
                i == 3 ? QStringLiteral("Büro – 2. Stock „Süd“") : QString())));
        }
        saveAddressBook(registry(), book);

        AddressBook loaded;
        loadAddressBook(registry(), loaded);
        QCOMPARE(loaded.entries(), book.entries());
        // Fixes the stored layout as well: the number in the key is the position in the book
        // counted from 0, so the fourth entry is found under AddressBookEntry3.
        QCOMPARE(registry().value(Program + QStringLiteral("AddressBookEntry3\\Comment"),
                                  RegType::String),
                 QVariant(QStringLiteral("Büro – 2. Stock „Süd“")));
    }

    void saveReplacesOnlyEntryKeys()
    {
        const Registry reg = registry();
        AddressBook book;
        for (const char* n : {"a", "b", "c", "d"}) {
            QVERIFY(book.add(makeEntry(QLatin1String(n))));
        }
        // Writes the keys 0 to 3. The second save has two entries and must also clear away the
        // keys it no longer needs.
        saveAddressBook(reg, book);
        // Keys that are not the book's own: a note, and a key spelled with the prefix in lower
        // case.
        reg.setValue(Program + QStringLiteral("Note0\\Text"), RegType::String,
                     QStringLiteral("Notiz"));
        reg.setValue(Program + QStringLiteral("addressbookentryAlt\\PCName"), RegType::String,
                     QStringLiteral("fremd"));
        QVERIFY(book.remove(QStringLiteral("a")));
        QVERIFY(book.remove(QStringLiteral("c")));
        saveAddressBook(reg, book);

        QStringList keys = storedKeys();
        // The order in which the store lists its keys is not under test, so they are sorted to
        // match the expected list.
        keys.sort(Qt::CaseInsensitive);
        // The entries b and d are renumbered to 0 and 1. If key 2 were left over from the first
        // save, the removed entry c would come back at the next load.
        QCOMPARE(keys, (QStringList{"AddressBookEntry0", "AddressBookEntry1", "addressbookentryAlt",
                                    "Note0"}));
        AddressBook loaded;
        loadAddressBook(reg, loaded);
        // "fremd" is missing here, so a key with the prefix in lower case is not read as an entry.
        QCOMPARE(names(loaded), (QStringList{"b", "d"}));
    }

    // The store compares key names without letter case: a foreign key spelled like an entry
    // key would swallow the entry's values and keep its own spelling, so the entry would be
    // lost at the next load.
    void foreignKeyInTheWayOfAnEntryGoes()
    {
        const Registry reg = registry();
        reg.setValue(Program + QStringLiteral("addressbookentry0\\PCName"), RegType::String,
                     QStringLiteral("fremd"));
        AddressBook book;
        QVERIFY(book.add(makeEntry(QStringLiteral("pc1"))));
        saveAddressBook(reg, book);
        AddressBook loaded;
        loadAddressBook(reg, loaded);
        QCOMPARE(loaded.entries(), book.entries());
    }

    void loadDropsDuplicateAndEmptyNames()
    {
        const Registry reg = registry();
        // Writes past the book, because add() would refuse the duplicate and the empty name that
        // this test needs in the store.
        auto write = [&](const QString& key, const QString& name, const QString& ip) {
            reg.setValue(Program + key + QStringLiteral("\\PCName"), RegType::String, name);
            reg.setValue(Program + key + QStringLiteral("\\IP"), RegType::String, ip);
        };
        write(QStringLiteral("AddressBookEntry0"), QStringLiteral("pc1"), QStringLiteral("eins"));
        write(QStringLiteral("AddressBookEntry1"), QStringLiteral("PC1"), QStringLiteral("zwei"));
        write(QStringLiteral("AddressBookEntry2"), QString(), QStringLiteral("leer"));
        // The part after the prefix need not be a number: this key is loaded as well.
        write(QStringLiteral("AddressBookEntryX"), QStringLiteral("pc2"), QStringLiteral("drei"));
        AddressBook loaded;
        loadAddressBook(reg, loaded);
        // The first of two equal names wins, so pc1 keeps "eins" and "zwei" is dropped. The entry
        // without a name is left out and does not stop the ones after it.
        QCOMPARE(loaded.entries(),
                 (QList<AddressBookEntry>{makeEntry("pc1", "eins"), makeEntry("pc2", "drei")}));
    }

    void missingProgramKeyLoadsEmptyBookReceivingFromEveryone()
    {
        AddressBook book;
        // The book is filled and set to Nobody first, which shows that loading replaces the old
        // content and setting instead of adding to them.
        QVERIFY(book.add(makeEntry(QStringLiteral("alt"))));
        book.setReceiveFrom(ReceiveFrom::Nobody);
        loadAddressBook(registry(), book);
        QCOMPARE(book.size(), 0);
        QCOMPARE(book.receiveFrom(), ReceiveFrom::Everyone);
    }

    void receiveSettingRoundTrip_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("everyone") << 0 << 0;
        QTest::newRow("address book") << 1 << 1;
        QTest::newRow("nobody") << 2 << 2;
        QTest::newRow("damaged: too large") << 7 << 0;
        QTest::newRow("damaged: negative") << -1 << 0;
    }
    void receiveSettingRoundTrip()
    {
        QFETCH(int, stored);
        QFETCH(int, loaded);
        const Registry reg = registry();
        // The values 0 to 2 can go through a book and its save. The damaged ones are written to
        // the store directly, as no ReceiveFrom value stands for them.
        if (stored >= 0 && stored <= 2) {
            AddressBook book;
            book.setReceiveFrom(static_cast<ReceiveFrom>(stored));
            saveAddressBook(reg, book);
        } else {
            reg.setValue(Program + QStringLiteral("ReceiveFrom"), RegType::DWord, stored);
        }
        // Checked before loading, so a failure tells whether writing or reading went wrong. The -1
        // must also come back as -1 from the DWord.
        QCOMPARE(reg.value(Program + QStringLiteral("ReceiveFrom"), RegType::DWord).toInt(),
                 stored);
        AddressBook book;
        QSignalSpy spy(&book, &AddressBook::receiveFromChanged);
        loadAddressBook(reg, book);
        QCOMPARE(static_cast<int>(book.receiveFrom()), loaded);
        // A new book already receives from everyone, so a load that ends at 0 changes nothing and
        // sends no signal. This includes the damaged values 7 and -1.
        QCOMPARE(spy.size(), loaded == 0 ? 0 : 1);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_AddressBook)
#include "tst_addressbook.moc"
