#include "notes/clsregistry.h"
#include "notes/storedatabase.h"
#include "support/testenv.h"

class tst_Registry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::freshStore(); }

    void unrecognisedRootTouchesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("lower case") << QStringLiteral("hklm\\Software\\X\\v");
        QTest::newRow("unknown") << QStringLiteral("HKXX\\Software\\v");
        QTest::newRow("leading separator") << QStringLiteral("\\HKLM\\Software\\v");
    }
    void unrecognisedRootTouchesNothing()
    {
        QFETCH(QString, path);
        const clsRegistry reg;
        QVERIFY(!reg.SetValue(path, clsRegistry::REG_SZ, QStringLiteral("x")));
        QVERIFY(!reg.GetValue(path, clsRegistry::REG_SZ).isValid());
        QVERIFY(!reg.DeleteValue(path));
        QVERIFY(!reg.CreateKey(path));
        QVERIFY(!reg.DeleteKey(path));
        QStringList keys{QStringLiteral("untouched")};
        QCOMPARE(reg.EnumKeys(path, keys), -1);
        QCOMPARE(keys, QStringList{QStringLiteral("untouched")});
        // Nothing was created anywhere.
        for (const char* root : {"HKCR", "HKCU", "HKLM", "HKU", "HKCC", "HKDD"}) {
            QStringList all;
            QCOMPARE(reg.EnumKeys(QLatin1String(root) + u'\\', all), 0);
        }
    }

    void valuePaths_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<QString>("valueName");
        QTest::newRow("default value below classes root")
            << QStringLiteral("HKCR\\.tvl\\") << QStringLiteral("HKCR\\.tvl") << QString();
        QTest::newRow("value in the root key")
            << QStringLiteral("HKLM\\Name") << QStringLiteral("HKLM\\") << QStringLiteral("Name");
        QTest::newRow("nested keys created")
            << QStringLiteral("HKCU\\A\\B\\C\\v") << QStringLiteral("HKCU\\A\\B\\C\\")
            << QStringLiteral("v");
    }
    void valuePaths()
    {
        QFETCH(QString, written);
        QFETCH(QString, keyPath);
        QFETCH(QString, valueName);
        const clsRegistry reg;
        QVERIFY(reg.SetValue(written, clsRegistry::REG_SZ, QStringLiteral("wert")));
        QVERIFY(reg.KeyExists(keyPath));
        QStringList values;
        QVERIFY(reg.EnumValues(keyPath, values));
        QCOMPARE(values, QStringList{valueName});
        QCOMPARE(reg.GetValue(written, clsRegistry::REG_SZ).toString(), QStringLiteral("wert"));
    }

    void textsComeBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing spaces") << QStringLiteral("Notiz   ");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\r\n\r\n");
        QTest::newRow("umlauts and emoji") << QStringLiteral("Grüße, Bär 😀 – “x”");
        QTest::newRow("4095 bytes") << QString(4095, u'x');
        QTest::newRow("100000 characters") << QString(QStringLiteral("äöü😀ß")).repeated(20000);
        QTest::newRow("embedded zero") << QString::fromUtf16(u"a\0b", 3);
    }
    void textsComeBackExactly()
    {
        QFETCH(QString, text);
        const clsRegistry reg;
        const QString path = QStringLiteral("HKLM\\Software\\T\\Text");
        reg.SetValue(path, clsRegistry::REG_SZ, text);
        StoreDatabase::close(); // read from the file, not from anything held in memory
        QCOMPARE(reg.GetValue(path, clsRegistry::REG_SZ).toString(), text);
    }

    void numbers_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("read");
        QTest::newRow("negative") << QVariant(-1234) << -1234;
        QTest::newRow("half rounds to even down") << QVariant(2.5) << 2;
        QTest::newRow("half rounds to even up") << QVariant(3.5) << 4;
        QTest::newRow("negative half") << QVariant(-0.5) << 0;
        QTest::newRow("int32 max") << QVariant(2147483647) << 2147483647;
        QTest::newRow("int32 min") << QVariant(-2147483647 - 1) << (-2147483647 - 1);
    }
    void numbers()
    {
        QFETCH(QVariant, written);
        QFETCH(int, read);
        const clsRegistry reg;
        reg.SetValue(QStringLiteral("HKLM\\K\\n"), clsRegistry::REG_DWORD, written);
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\K\\n"), clsRegistry::REG_DWORD).toInt(), read);
    }

    void missingReadsAsEmptyOrZero()
    {
        const clsRegistry reg;
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\Nope\\v"), clsRegistry::REG_SZ),
                 QVariant(QString()));
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\Nope\\v"), clsRegistry::REG_DWORD),
                 QVariant(qint32(0)));
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\Nope\\v"), clsRegistry::REG_EXPAND_SZ),
                 QVariant(QString()));
    }

    void namesCompareWithoutCaseAndKeepTheirCase()
    {
        const clsRegistry reg;
        reg.SetValue(QStringLiteral("HKLM\\Software\\MixedCase\\Value"), clsRegistry::REG_SZ,
                     QStringLiteral("1"));
        reg.SetValue(QStringLiteral("HKLM\\SOFTWARE\\mixedcase\\VALUE"), clsRegistry::REG_SZ,
                     QStringLiteral("2"));
        QStringList keys;
        QCOMPARE(reg.EnumKeys(QStringLiteral("HKLM\\software"), keys), 1);
        QCOMPARE(keys, QStringList{QStringLiteral("MixedCase")});
        QStringList values;
        QVERIFY(reg.EnumValues(QStringLiteral("HKLM\\Software\\MixedCase"), values));
        QCOMPARE(values, QStringList{QStringLiteral("Value")});
        QCOMPARE(
            reg.GetValue(QStringLiteral("HKLM\\software\\MIXEDCASE\\value"), clsRegistry::REG_SZ)
                .toString(),
            QStringLiteral("2"));
    }

    void enumerationKeepsInsertionOrder()
    {
        const clsRegistry reg;
        QStringList expected;
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("Note") + QString::number(i);
            reg.CreateKey(QStringLiteral("HKLM\\P\\") + name);
            expected.append(name);
        }
        QStringList keys;
        QCOMPARE(reg.EnumKeys(QStringLiteral("HKLM\\P\\"), keys), 12);
        QCOMPARE(keys, expected);
    }

    void enumKeysOfEmptyAndMissingKeys()
    {
        const clsRegistry reg;
        reg.CreateKey(QStringLiteral("HKLM\\Empty"));
        QStringList keys{QStringLiteral("old")};
        QCOMPARE(reg.EnumKeys(QStringLiteral("HKLM\\Empty"), keys), 0);
        QCOMPARE(keys, QStringList{QString()});
        keys = QStringList{QStringLiteral("old")};
        QCOMPARE(reg.EnumKeys(QStringLiteral("HKLM\\Missing"), keys), -1);
        QCOMPARE(keys, QStringList{QString()});
        QStringList values;
        QVERIFY(!reg.EnumValues(QStringLiteral("HKLM\\Missing"), values));
    }

    void deleteKeyRemovesSubtree()
    {
        const clsRegistry reg;
        reg.SetValue(QStringLiteral("HKLM\\Tree\\A\\B\\v"), clsRegistry::REG_SZ,
                     QStringLiteral("x"));
        reg.SetValue(QStringLiteral("HKLM\\Tree\\A\\w"), clsRegistry::REG_DWORD, 5);
        reg.SetValue(QStringLiteral("HKLM\\Keep\\v"), clsRegistry::REG_SZ, QStringLiteral("y"));
        QVERIFY(reg.DeleteKey(QStringLiteral("HKLM\\Tree\\")));
        QVERIFY(!reg.KeyExists(QStringLiteral("HKLM\\Tree")));
        QVERIFY(!reg.KeyExists(QStringLiteral("HKLM\\Tree\\A\\B")));
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\Tree\\A\\w"), clsRegistry::REG_DWORD).toInt(),
                 0);
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\Keep\\v"), clsRegistry::REG_SZ).toString(),
                 QStringLiteral("y"));
        // The same names can be written again afterwards.
        reg.SetValue(QStringLiteral("HKLM\\Tree\\A\\w"), clsRegistry::REG_DWORD, 7);
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\Tree\\A\\w"), clsRegistry::REG_DWORD).toInt(),
                 7);
    }

    void deleteValue()
    {
        const clsRegistry reg;
        reg.SetValue(QStringLiteral("HKLM\\K\\a"), clsRegistry::REG_SZ, QStringLiteral("1"));
        reg.SetValue(QStringLiteral("HKLM\\K\\b"), clsRegistry::REG_SZ, QStringLiteral("2"));
        QVERIFY(reg.DeleteValue(QStringLiteral("HKLM\\K\\A")));
        QStringList values;
        reg.EnumValues(QStringLiteral("HKLM\\K"), values);
        QCOMPARE(values, QStringList{QStringLiteral("b")});
    }

    void rootsAreSeparate()
    {
        const clsRegistry reg;
        reg.SetValue(QStringLiteral("HKCU\\K\\v"), clsRegistry::REG_SZ, QStringLiteral("user"));
        reg.SetValue(QStringLiteral("HKLM\\K\\v"), clsRegistry::REG_SZ, QStringLiteral("machine"));
        QCOMPARE(reg.GetValue(QStringLiteral("HKCU\\K\\v"), clsRegistry::REG_SZ).toString(),
                 QStringLiteral("user"));
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\K\\v"), clsRegistry::REG_SZ).toString(),
                 QStringLiteral("machine"));
    }

    void rolledBackTransactionLeavesStoreAsItWas()
    {
        const clsRegistry reg;
        reg.SetValue(QStringLiteral("HKLM\\K\\v"), clsRegistry::REG_SZ, QStringLiteral("before"));
        {
            StoreTransaction t;
            reg.DeleteKey(QStringLiteral("HKLM\\K\\"));
            reg.SetValue(QStringLiteral("HKLM\\K\\new"), clsRegistry::REG_SZ, QStringLiteral("x"));
        }
        QCOMPARE(reg.GetValue(QStringLiteral("HKLM\\K\\v"), clsRegistry::REG_SZ).toString(),
                 QStringLiteral("before"));
        QVERIFY(
            reg.GetValue(QStringLiteral("HKLM\\K\\new"), clsRegistry::REG_SZ).toString().isEmpty());
    }
};

TAVLIN_TEST_MAIN(tst_Registry)
#include "tst_registry.moc"
