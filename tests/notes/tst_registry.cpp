/*
 * Checks the registry-like interface that keeps keys and values in an SQLite store: how paths are
 * split, how names compare, what is returned for things that do not exist, and in which order keys
 * are listed. Each test builds its own fixture with a fresh file and works through the registry on
 * it, reaching for the database object just where it has to close it or open a transaction. A path
 * starts with a root name, and its last backslash separates the key from the value name. Several
 * tests read a result back by another route than it was written, such as a different spelling or
 * an enumeration.
 */
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "support/coretestenv.h"

// A store file of its own for each test, and the registry working on it.
struct RegistryFixture {
    // The order of the members matters: the database needs the file's path and the registry needs
    // the database. They are destroyed in reverse, so the database is closed before the file
    // object goes.
    TempStoreFile file;
    StoreDatabase db{file.path()};
    Registry reg{db};
};

class tst_Registry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unrecognisedRootTouchesNothing_data()
    {
        QTest::addColumn<QString>("path");
        // Root names are compared with letter case, unlike the names of keys and values below
        // them.
        QTest::newRow("lower case") << QStringLiteral("hklm\\Software\\X\\v");
        QTest::newRow("unknown") << QStringLiteral("HKXX\\Software\\v");
        // A leading backslash makes the first part of the path empty, and that is not a root.
        QTest::newRow("leading separator") << QStringLiteral("\\HKLM\\Software\\v");
    }
    void unrecognisedRootTouchesNothing()
    {
        QFETCH(QString, path);
        RegistryFixture f;
        const Registry& reg = f.reg;
        QVERIFY(!reg.setValue(path, Registry::REG_SZ, QStringLiteral("x")));
        QVERIFY(!reg.value(path, Registry::REG_SZ).isValid());
        QVERIFY(!reg.deleteValue(path));
        QVERIFY(!reg.createKey(path));
        QVERIFY(!reg.deleteKey(path));
        // With an unknown root the list is left as it was. For a missing key below a known root
        // the result is also -1, but the list is replaced, as enumKeysOfEmptyAndMissingKeys shows.
        QStringList keys{QStringLiteral("untouched")};
        QCOMPARE(reg.enumKeys(path, keys), -1);
        QCOMPARE(keys, QStringList{QStringLiteral("untouched")});
        // Nothing was created anywhere.
        for (const char* root : {"HKCR", "HKCU", "HKLM", "HKU", "HKCC", "HKDD"}) {
            QStringList all;
            // The result is 0 and not -1, so the known roots count as existing keys even in an
            // empty store.
            QCOMPARE(reg.enumKeys(QLatin1String(root) + u'\\', all), 0);
        }
    }

    void valuePaths_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<QString>("valueName");
        // A path that ends in a backslash has an empty value name, which is the default value of
        // the key: the key is HKCR\.tvl and the name is empty.
        QTest::newRow("default value below classes root")
            << QStringLiteral("HKCR\\.tvl\\") << QStringLiteral("HKCR\\.tvl") << QString();
        QTest::newRow("value in the root key")
            << QStringLiteral("HKLM\\Name") << QStringLiteral("HKLM\\") << QStringLiteral("Name");
        // Writing a value creates the keys A, B and C on the way; no createKey is needed before.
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
        QVERIFY(reg.setValue(written, Registry::REG_SZ, QStringLiteral("wert")));
        // The rows give the key path both with and without a backslash at the end, and either form
        // has to find the key.
        QVERIFY(reg.keyExists(keyPath));
        QStringList values;
        QVERIFY(reg.enumValues(keyPath, values));
        QCOMPARE(values, QStringList{valueName});
        QCOMPARE(reg.value(written, Registry::REG_SZ).toString(), QStringLiteral("wert"));
    }

    void textsComeBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing spaces") << QStringLiteral("Notiz   ");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\r\n\r\n");
        QTest::newRow("umlauts and emoji") << QStringLiteral("Grüße, Bär 😀 – “x”");
        QTest::newRow("4095 bytes") << QString(4095, u'x');
        // Five characters repeated 20000 times; as the emoji takes two UTF-16 units, the string is
        // 120000 units long.
        QTest::newRow("100000 characters") << QString(QStringLiteral("äöü😀ß")).repeated(20000);
        // The length is given because the text would otherwise end at the zero. The same must not
        // happen when it is stored and read.
        QTest::newRow("embedded zero") << QString::fromUtf16(u"a\0b", 3);
    }
    void textsComeBackExactly()
    {
        QFETCH(QString, text);
        RegistryFixture f;
        const Registry& reg = f.reg;
        const QString path = QStringLiteral("HKLM\\Software\\T\\Text");
        reg.setValue(path, Registry::REG_SZ, text);
        // The registry keeps its reference to the closed database, and the next read has to open
        // it again by itself.
        f.db.close(); // read from the file, not from anything held in memory
        QCOMPARE(reg.value(path, Registry::REG_SZ).toString(), text);
    }

    void numbers_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("read");
        QTest::newRow("negative") << QVariant(-1234) << -1234;
        // A half goes to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and -0.5 becomes 0.
        // Rounding away from zero would give 3, 4 and -1.
        QTest::newRow("half rounds to even down") << QVariant(2.5) << 2;
        QTest::newRow("half rounds to even up") << QVariant(3.5) << 4;
        QTest::newRow("negative half") << QVariant(-0.5) << 0;
        QTest::newRow("int32 max") << QVariant(2147483647) << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, and the minus sign
        // would be applied only after that.
        QTest::newRow("int32 min") << QVariant(-2147483647 - 1) << (-2147483647 - 1);
    }
    void numbers()
    {
        QFETCH(QVariant, written);
        QFETCH(int, read);
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\K\\n"), Registry::REG_DWORD, written);
        QCOMPARE(reg.value(QStringLiteral("HKLM\\K\\n"), Registry::REG_DWORD).toInt(), read);
    }

    void missingReadsAsEmptyOrZero()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        // A missing value is not reported as an error: texts read as an empty string and numbers
        // as 0. A caller that has to tell missing from empty needs enumValues or keyExists.
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Nope\\v"), Registry::REG_SZ), QVariant(QString()));
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Nope\\v"), Registry::REG_DWORD),
                 QVariant(qint32(0)));
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Nope\\v"), Registry::REG_EXPAND_SZ),
                 QVariant(QString()));
    }

    void namesCompareWithoutCaseAndKeepTheirCase()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\Software\\MixedCase\\Value"), Registry::REG_SZ,
                     QStringLiteral("1"));
        // Addresses the same key and value as the write before it. The data is replaced, so "2" is
        // read at the end, but the names keep the spelling of the first write.
        reg.setValue(QStringLiteral("HKLM\\SOFTWARE\\mixedcase\\VALUE"), Registry::REG_SZ,
                     QStringLiteral("2"));
        QStringList keys;
        QCOMPARE(reg.enumKeys(QStringLiteral("HKLM\\software"), keys), 1);
        QCOMPARE(keys, QStringList{QStringLiteral("MixedCase")});
        QStringList values;
        QVERIFY(reg.enumValues(QStringLiteral("HKLM\\Software\\MixedCase"), values));
        QCOMPARE(values, QStringList{QStringLiteral("Value")});
        QCOMPARE(reg.value(QStringLiteral("HKLM\\software\\MIXEDCASE\\value"), Registry::REG_SZ)
                     .toString(),
                 QStringLiteral("2"));
    }

    void enumerationKeepsInsertionOrder()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        QStringList expected;
        // Twelve keys, so that Note10 and Note11 would move ahead of Note2 if the listing were
        // sorted by name.
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("Note") + QString::number(i);
            reg.createKey(QStringLiteral("HKLM\\P\\") + name);
            expected.append(name);
        }
        QStringList keys;
        QCOMPARE(reg.enumKeys(QStringLiteral("HKLM\\P\\"), keys), 12);
        QCOMPARE(keys, expected);
    }

    // The sub-keys that begin with a prefix: exactly those enumKeys lists that begin with it
    // (A to Z without letter case), in the same order, whatever sorts next to them.
    void subKeysStartingWithAPrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("mixed case") << QStringLiteral("AddressBookEntry");
        QTest::newRow("lower case") << QStringLiteral("addressbookentry");
        QTest::newRow("ending in Z") << QStringLiteral("EntrZ");
        QTest::newRow("not ASCII") << QStringLiteral("Notiz ä");
        QTest::newRow("empty") << QString();
    }
    void subKeysStartingWithAPrefix()
    {
        QFETCH(QString, prefix);
        RegistryFixture f;
        const Registry& reg = f.reg;
        // The names lie close to the limits of a range search. "Entr[" comes right after "EntrZ"
        // in ASCII but does not begin with it, whereas "EntrZ{" does. For the prefix
        // "AddressBookEntry" four names match, "AddressBookEntrY~" among them, while
        // "AddressBookEntrz" does not.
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
        QStringList all;
        // No two names differ only in the case of A to Z, since they would then be one key and
        // this count would be too small.
        QCOMPARE(reg.enumKeys(QStringLiteral("HKLM\\P\\"), all), names.size());
        QStringList expected;
        for (const QString& name : std::as_const(all)) {
            // The expected list is worked out from the full listing, which gives it the right
            // order as well. The length check keeps name.at(i) in range, and with an empty prefix
            // every name matches.
            bool begins = name.size() >= prefix.size();
            for (qsizetype i = 0; begins && i < prefix.size(); ++i) {
                // Adding 32 turns an ASCII capital into its small letter; other characters stay.
                // So "Notiz Ä2" does not match the prefix "Notiz ä", but "Notiz ä1" does.
                auto fold = [](QChar c) {
                    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
                };
                begins = fold(name.at(i)) == fold(prefix.at(i));
            }
            if (begins) {
                expected.append(name);
            }
        }
        // Guards the test itself: with nothing expected, a search that finds nothing would pass.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(reg.subKeysStartingWith(QStringLiteral("HKLM\\P\\"), prefix), expected);
        QVERIFY(reg.subKeysStartingWith(QStringLiteral("HKLM\\Missing\\"), prefix).isEmpty());
    }

    void enumKeysOfEmptyAndMissingKeys()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.createKey(QStringLiteral("HKLM\\Empty"));
        QStringList keys{QStringLiteral("old")};
        QCOMPARE(reg.enumKeys(QStringLiteral("HKLM\\Empty"), keys), 0);
        // When there are no sub-keys the list holds one empty string and is not empty. Callers
        // have to go by the returned number: 0 for an existing key without sub-keys, -1 for a
        // missing one.
        QCOMPARE(keys, QStringList{QString()});
        keys = QStringList{QStringLiteral("old")};
        QCOMPARE(reg.enumKeys(QStringLiteral("HKLM\\Missing"), keys), -1);
        QCOMPARE(keys, QStringList{QString()});
        QStringList values;
        QVERIFY(!reg.enumValues(QStringLiteral("HKLM\\Missing"), values));
    }

    void deleteKeyRemovesSubtree()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        // Values are placed at two depths, so the deletion has to reach the key B below A as well
        // as the values in A itself.
        reg.setValue(QStringLiteral("HKLM\\Tree\\A\\B\\v"), Registry::REG_SZ, QStringLiteral("x"));
        reg.setValue(QStringLiteral("HKLM\\Tree\\A\\w"), Registry::REG_DWORD, 5);
        reg.setValue(QStringLiteral("HKLM\\Keep\\v"), Registry::REG_SZ, QStringLiteral("y"));
        QVERIFY(reg.deleteKey(QStringLiteral("HKLM\\Tree\\")));
        QVERIFY(!reg.keyExists(QStringLiteral("HKLM\\Tree")));
        QVERIFY(!reg.keyExists(QStringLiteral("HKLM\\Tree\\A\\B")));
        // The value is gone and therefore reads as 0, no longer as 5.
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Tree\\A\\w"), Registry::REG_DWORD).toInt(), 0);
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Keep\\v"), Registry::REG_SZ).toString(),
                 QStringLiteral("y"));
        // The same names can be written again afterwards.
        reg.setValue(QStringLiteral("HKLM\\Tree\\A\\w"), Registry::REG_DWORD, 7);
        QCOMPARE(reg.value(QStringLiteral("HKLM\\Tree\\A\\w"), Registry::REG_DWORD).toInt(), 7);
    }

    void deleteValue()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\K\\a"), Registry::REG_SZ, QStringLiteral("1"));
        reg.setValue(QStringLiteral("HKLM\\K\\b"), Registry::REG_SZ, QStringLiteral("2"));
        // Removes "a" through the spelling "A"; the neighbouring value "b" has to stay.
        QVERIFY(reg.deleteValue(QStringLiteral("HKLM\\K\\A")));
        QStringList values;
        reg.enumValues(QStringLiteral("HKLM\\K"), values);
        QCOMPARE(values, QStringList{QStringLiteral("b")});
    }

    void rootsAreSeparate()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        // The path below the root is the same in both writes, so only the root can keep the two
        // values apart.
        reg.setValue(QStringLiteral("HKCU\\K\\v"), Registry::REG_SZ, QStringLiteral("user"));
        reg.setValue(QStringLiteral("HKLM\\K\\v"), Registry::REG_SZ, QStringLiteral("machine"));
        QCOMPARE(reg.value(QStringLiteral("HKCU\\K\\v"), Registry::REG_SZ).toString(),
                 QStringLiteral("user"));
        QCOMPARE(reg.value(QStringLiteral("HKLM\\K\\v"), Registry::REG_SZ).toString(),
                 QStringLiteral("machine"));
    }

    void rolledBackTransactionLeavesStoreAsItWas()
    {
        RegistryFixture f;
        const Registry& reg = f.reg;
        reg.setValue(QStringLiteral("HKLM\\K\\v"), Registry::REG_SZ, QStringLiteral("before"));
        {
            // The transaction is not committed, so the end of the block rolls it back. The
            // registry works on the same database object, which is why its deletion and its new
            // value both belong to the transaction and are undone together.
            StoreTransaction t(f.db);
            reg.deleteKey(QStringLiteral("HKLM\\K\\"));
            reg.setValue(QStringLiteral("HKLM\\K\\new"), Registry::REG_SZ, QStringLiteral("x"));
        }
        QCOMPARE(reg.value(QStringLiteral("HKLM\\K\\v"), Registry::REG_SZ).toString(),
                 QStringLiteral("before"));
        QVERIFY(reg.value(QStringLiteral("HKLM\\K\\new"), Registry::REG_SZ).toString().isEmpty());
    }
};

// The class is defined in a .cpp file, so the moc output has to be included after it; without that
// the link would lack the meta-object through which Qt Test finds the slots.
TAVLIN_CORE_TEST_MAIN(tst_Registry)
#include "tst_registry.moc"
