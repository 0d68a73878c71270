/*
 * Exercises the registry layer against a real store file: how a path is split into root, keys and
 * value name, how values are converted and read back, and how keys are listed and deleted. Each
 * test function builds its own fixture, so a data-driven test starts from a fresh store for every
 * row. Calls go through Registry, and what they did is checked by reading back through it. The
 * database underneath is touched directly in two places only, to close it before a read and to
 * open a transaction that is then abandoned.
 */
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "support/coretestenv.h"

// A store file of its own for each test, and the registry working on it.
struct RegistryFixture {
    // Members are built in this order and destroyed in reverse. The database needs the path of the
    // file and the registry needs the database, so reordering these lines would use a member
    // before it exists.
    TempStoreFile file;
    StoreDatabase db{file.path()};
    Registry reg{db};
};

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot of the same name without the suffix runs once per row and picks up the columns with QFETCH.
class tst_Registry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unrecognisedRootTouchesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("lower case") << QStringLiteral("hklm\\Software\\X\\v");
        QTest::newRow("unknown") << QStringLiteral("HKXX\\Software\\v");
        // The text before the first separator is empty here, so no root is named.
        QTest::newRow("leading separator") << QStringLiteral("\\HKLM\\Software\\v");
    }
    void unrecognisedRootTouchesNothing()
    {
        QFETCH(QString, path);
        RegistryFixture f;
        const Registry& reg = f.reg;
        QVERIFY(!reg.setValue(path, RegType::String, QStringLiteral("x")));
        // An unrecognised root gives an invalid QVariant, unlike a missing value under a known
        // root, which reads as a valid empty string or zero.
        QVERIFY(!reg.value(path, RegType::String).isValid());
        QVERIFY(!reg.deleteValue(path));
        QVERIFY(!reg.createKey(path));
        QVERIFY(!reg.deleteKey(path));
        QVERIFY(!reg.subKeyNames(path).has_value());
        QVERIFY(!reg.valueNames(path).has_value());
        // Nothing was created anywhere.
        for (const char* root : {"HKCR", "HKCU", "HKLM", "HKU", "HKCC", "HKDD"}) {
            // A root followed by a separator names the root key itself. The result is an optional,
            // so equality with an empty list also demands that the root exists in a store nobody
            // has written to; a missing key would give no list at all.
            QCOMPARE(reg.subKeyNames(QLatin1String(root) + u'\\'), QStringList());
        }
    }

    void valuePaths_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<QString>("valueName");
        // The last separator divides key from value name. With nothing after it, the name is empty
        // and the path means the default value of HKCR\.tvl.
        QTest::newRow("default value below classes root")
            << QStringLiteral("HKCR\\.tvl\\") << QStringLiteral("HKCR\\.tvl") << QString();
        QTest::newRow("value in the root key")
            << QStringLiteral("HKLM\\Name") << QStringLiteral("HKLM\\") << QStringLiteral("Name");
        // One write has to create A, B and C. The key path ends in a separator here but not in the
        // first row, so both spellings must find the key.
        QTest::newRow("nested keys created")
            << QStringLiteral("HKCU\\A\\B\\C\\v") << QStringLiteral("HKCU\\A\\B\\C\\")
            << QStringLiteral("v");
    }
    void valuePaths()
    {
        QFETCH(QString, written);
        QFETCH(QString, keyPath);
        QFETCH(QString, valueName);
        RegistryFixture f;
        const Registry& reg = f.reg;
        QVERIFY(reg.setValue(written, RegType::String, QStringLiteral("wert")));
        QVERIFY(reg.keyExists(keyPath));
        // Comparing the whole list also shows that nothing else was written to the key. A default
        // value is listed under an empty name.
        QCOMPARE(reg.valueNames(keyPath), QStringList{valueName});
        QCOMPARE(reg.value(written, RegType::String).toString(), QStringLiteral("wert"));
    }

    void textsComeBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing spaces") << QStringLiteral("Notiz   ");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\r\n\r\n");
        QTest::newRow("umlauts and emoji") << QStringLiteral("Grüße, Bär 😀 – “x”");
        QTest::newRow("4095 bytes") << QString(4095, u'x');
        // Five characters repeated 20000 times. The emoji takes two UTF-16 units, so the QString
        // holds 120000 units, and 240000 bytes as UTF-8.
        QTest::newRow("100000 characters") << QString(QStringLiteral("äöü😀ß")).repeated(20000);
        // The length 3 is needed: without it fromUtf16 would stop at the zero and yield just "a".
        QTest::newRow("embedded zero") << QString::fromUtf16(u"a\0b", 3);
    }
    void textsComeBackExactly()
    {
        QFETCH(QString, text);
        RegistryFixture f;
        const Registry& reg = f.reg;
        const QString path = QStringLiteral("HKLM\\Software\\T\\Text");
        reg.setValue(path, RegType::String, text);
        f.db.close(); // read from the file, not from anything held in memory
        // The read follows close(), so it depends on the database opening itself again on demand.
        QCOMPARE(reg.value(path, RegType::String).toString(), text);
    }

    void numbers_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("read");
        QTest::newRow("negative") << QVariant(-1234) << -1234;
        // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding away from zero
        // would give 3 here, and -1 for the -0.5 below.
        QTest::newRow("half rounds to even down") << QVariant(2.5) << 2;
        QTest::newRow("half rounds to even up") << QVariant(3.5) << 4;
        QTest::newRow("negative half") << QVariant(-0.5) << 0;
        QTest::newRow("int32 max") << QVariant(2147483647) << 2147483647;
        // Written as a subtraction because 2147483648 does not fit in an int, so negating that
        // literal would produce a wider type than the column holds.
        QTest::newRow("int32 min") << QVariant(-2147483647 - 1) << (-2147483647 - 1);
    }
    void numbers()
    {
        QFETCH(QVariant, written);
        QFETCH(int, read);
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\K\\n"), RegType::DWord, written);
        QCOMPARE(reg.value(QStringLiteral("HKLM\\K\\n"), RegType::DWord).toInt(), read);
    }

    void missingReadsAsEmptyOrZero()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        // QVariant equality looks at the type as well as the content, so a missing value must come
        // back as the type asked for, not as an invalid variant.
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Nope\\v"), RegType::String), QVariant(QString()));
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Nope\\v"), RegType::DWord), QVariant(qint32(0)));
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Nope\\v"), RegType::ExpandString),
                 QVariant(QString()));
    }

    void namesCompareWithoutCaseAndKeepTheirCase()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\Software\\MixedCase\\Value"), RegType::String,
                     QStringLiteral("1"));
        // Differs from the first write in letter case alone, so it must replace the data of the
        // same value. The first spelling stays in the listings, while the data becomes "2".
        reg.setValue(QStringLiteral("HKLM\\SOFTWARE\\mixedcase\\VALUE"), RegType::String,
                     QStringLiteral("2"));
        QCOMPARE(reg.subKeyNames(QStringLiteral("HKLM\\software")),
                 QStringList{QStringLiteral("MixedCase")});
        QCOMPARE(reg.valueNames(QStringLiteral("HKLM\\Software\\MixedCase")),
                 QStringList{QStringLiteral("Value")});
        QCOMPARE(reg.value(QStringLiteral("HKLM\\software\\MIXEDCASE\\value"), RegType::String)
                     .toString(),
                 QStringLiteral("2"));
    }

    void enumerationKeepsInsertionOrder()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        QStringList expected;
        // Twelve names are enough to tell insertion order from alphabetical order, which would put
        // Note10 and Note11 before Note2.
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("Note") + QString::number(i);
            reg.createKey(QStringLiteral("HKLM\\P\\") + name);
            expected.append(name);
        }
        QCOMPARE(reg.subKeyNames(QStringLiteral("HKLM\\P\\")), expected);
    }

    // The sub-keys that begin with a prefix: exactly those subKeyNames lists that begin with it
    // (A to Z without letter case), in the same order, whatever sorts next to them.
    void subKeysStartingWithAPrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("mixed case") << QStringLiteral("AddressBookEntry");
        QTest::newRow("lower case") << QStringLiteral("addressbookentry");
        // Z is the last letter to be folded, so the characters right after it matter: "EntrZ{"
        // begins with the prefix, while "Entr[" does not, although [ follows Z directly in ASCII.
        QTest::newRow("ending in Z") << QStringLiteral("EntrZ");
        // Letter case is ignored for A to Z alone, so this prefix finds "Notiz ä1" but not "Notiz
        // Ä2".
        QTest::newRow("not ASCII") << QStringLiteral("Notiz ä");
        QTest::newRow("empty") << QString();
    }
    void subKeysStartingWithAPrefix()
    {
        QFETCH(QString, prefix);
        RegistryFixture f;
        const Registry& reg = f.reg;
        // Near misses surround the matches: one name is a letter too short, one has the prefix
        // after a leading X, and others differ in the last letter. For "AddressBookEntry" four
        // remain, in this order: AddressBookEntry1, addressbookentry0, AddressBookEntry,
        // AddressBookEntrY~.
        const QStringList names = {QStringLiteral("Note0"),
                                   QStringLiteral("AddressBookEntry1"),
                                   QStringLiteral("AddressBookEntr"),
                                   QStringLiteral("addressbookentry0"),
                                   QStringLiteral("AddressBookEntrz"),
                                   QStringLiteral("AddressBookEntry"),
                                   QStringLiteral("AddressBookEntrY~"),
                                   QStringLiteral("XAddressBookEntry2"),
                                   QStringLiteral("EntrZ"),
                                   QStringLiteral("entrz1"),
                                   QStringLiteral("Entr["),
                                   QStringLiteral("EntrZ{"),
                                   QStringLiteral("Notiz ä1"),
                                   QStringLiteral("Notiz Ä2"),
                                   QStringLiteral("Notiz ã"),
                                   QStringLiteral("Note1")};
        for (const QString& name : names) {
            QVERIFY(reg.createKey(QStringLiteral("HKLM\\P\\") + name));
        }
        const QStringList all =
            reg.subKeyNames(QStringLiteral("HKLM\\P\\")).value_or(QStringList());
        QCOMPARE(all.size(), names.size());
        QStringList expected;
        for (const QString& name : std::as_const(all)) {
            // The length check keeps name.at(i) in range below. An empty prefix skips the loop, so
            // all 16 names are expected.
            bool begins = name.size() >= prefix.size();
            for (qsizetype i = 0; begins && i < prefix.size(); ++i) {
                auto fold = [](QChar c) {
                    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
                };
                begins = fold(name.at(i)) == fold(prefix.at(i));
            }
            if (begins) {
                expected.append(name);
            }
        }
        // Makes sure the row tests something: two empty lists would also compare equal.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(reg.subKeysStartingWith(QStringLiteral("HKLM\\P\\"), prefix), expected);
        // A missing key gives an empty list here, whereas subKeyNames reports it as no value.
        QVERIFY(reg.subKeysStartingWith(QStringLiteral("HKLM\\Missing\\"), prefix).isEmpty());
    }

    void namesOfEmptyAndMissingKeys()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.createKey(QStringLiteral("HKLM\\Empty"));
        // An existing key without content yields an empty list, a missing key yields no list.
        // Callers can tell the two apart.
        QCOMPARE(reg.subKeyNames(QStringLiteral("HKLM\\Empty")), QStringList());
        QCOMPARE(reg.valueNames(QStringLiteral("HKLM\\Empty")), QStringList());
        QVERIFY(!reg.subKeyNames(QStringLiteral("HKLM\\Missing")).has_value());
        QVERIFY(!reg.valueNames(QStringLiteral("HKLM\\Missing")).has_value());
    }

    void deleteKeyRemovesSubtree()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\Tree\\A\\B\\v"), RegType::String, QStringLiteral("x"));
        reg.setValue(QStringLiteral("HKLM\\Tree\\A\\w"), RegType::DWord, 5);
        reg.setValue(QStringLiteral("HKLM\\Keep\\v"), RegType::String, QStringLiteral("y"));
        QVERIFY(reg.deleteKey(QStringLiteral("HKLM\\Tree\\")));
        QVERIFY(!reg.keyExists(QStringLiteral("HKLM\\Tree")));
        QVERIFY(!reg.keyExists(QStringLiteral("HKLM\\Tree\\A\\B")));
        // Zero is what a missing number reads as, so the 5 stored above is gone.
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Tree\\A\\w"), RegType::DWord).toInt(), 0);
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Keep\\v"), RegType::String).toString(),
                 QStringLiteral("y"));
        // The same names can be written again afterwards.
        reg.setValue(QStringLiteral("HKLM\\Tree\\A\\w"), RegType::DWord, 7);
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Tree\\A\\w"), RegType::DWord).toInt(), 7);
    }

    void deleteValue()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\K\\a"), RegType::String, QStringLiteral("1"));
        reg.setValue(QStringLiteral("HKLM\\K\\b"), RegType::String, QStringLiteral("2"));
        // The value was written as "a"; deleting ignores letter case too, and must leave its
        // neighbour "b" alone.
        QVERIFY(reg.deleteValue(QStringLiteral("HKLM\\K\\A")));
        QCOMPARE(reg.valueNames(QStringLiteral("HKLM\\K")), QStringList{QStringLiteral("b")});
    }

    void rootsAreSeparate()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        // The paths differ in the root alone, so a lookup that ignored the root would let the
        // second write replace the first.
        reg.setValue(QStringLiteral("HKCU\\K\\v"), RegType::String, QStringLiteral("user"));
        reg.setValue(QStringLiteral("HKLM\\K\\v"), RegType::String, QStringLiteral("machine"));
        QCOMPARE(reg.value(QStringLiteral("HKCU\\K\\v"), RegType::String).toString(),
                 QStringLiteral("user"));
        QCOMPARE(reg.value(QStringLiteral("HKLM\\K\\v"), RegType::String).toString(),
                 QStringLiteral("machine"));
    }

    void rolledBackTransactionLeavesStoreAsItWas()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\K\\v"), RegType::String, QStringLiteral("before"));
        {
            // The block ends without commit(), and leaving it rolls back both changes. The reads
            // must come after the closing brace, since inside it they would belong to the open
            // transaction.
            StoreTransaction t(f.db);
            reg.deleteKey(QStringLiteral("HKLM\\K\\"));
            reg.setValue(QStringLiteral("HKLM\\K\\new"), RegType::String, QStringLiteral("x"));
        }
        QCOMPARE(reg.value(QStringLiteral("HKLM\\K\\v"), RegType::String).toString(),
                 QStringLiteral("before"));
        QVERIFY(reg.value(QStringLiteral("HKLM\\K\\new"), RegType::String).toString().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included below, after
// the full class definition.
TAVLIN_CORE_TEST_MAIN(tst_Registry)
#include "tst_registry.moc"
