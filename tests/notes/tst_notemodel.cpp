// The note values and what is shown of them; the note windows that show them are tested in
// tst_noteboardmodel.
#include "notes/notedata.h"
#include "support/coretestenv.h"

// Checks the free functions that cut note text to a number of visible characters, flatten it to
// one line, choose the colour to draw and repair a note's values. Qt Test calls each slot ending
// in _data first, then runs the slot of the same name once for every row, which fetches its
// columns by name. The rows share no state, so each can fail or be run by itself.
class tst_NoteModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leftCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        const QString e = QStringLiteral("\U0001F600");
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // a flag: two code points
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469"); // joined by ZWJ
        QTest::newRow("plain") << QStringLiteral("abcdef") << 3 << QStringLiteral("abc");
        QTest::newRow("shorter") << QStringLiteral("ab") << 5 << QStringLiteral("ab");
        // A character here is what the reader sees, not a UTF-16 unit: the emoji takes two units,
        // so a count of 3 returns four units and the surrogate pair stays whole.
        QTest::newRow("emoji at the cut")
            << (QStringLiteral("ab") + e + QStringLiteral("c")) << 3 << (QStringLiteral("ab") + e);
        QTest::newRow("emoji after the cut") << (QStringLiteral("ab") + e) << 2 << "ab";
        QTest::newRow("accent joined")
            << QStringLiteral("xe\u0301y") << 2 << QStringLiteral("xe\u0301");
        QTest::newRow("flag") << (flag + flag) << 1 << flag;
        QTest::newRow("joined emoji") << (family + QStringLiteral("z")) << 1 << family;
        QTest::newRow("none") << QStringLiteral("abc") << 0 << QString();
    }
    void leftCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // The leading :: is needed because the slot has the same name and would hide the function
        // under test.
        QCOMPARE(::leftCharacters(text, count), expected);
        // Cross-checks the expected column with characterCount: "ab" cut to 5 must count min(5, 2)
        // = 2.
        QCOMPARE(characterCount(expected), qMin<qsizetype>(count, characterCount(text)));
    }

    void textCleaned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("CR LF is one space") << "a\r\nb"
                                            << "a b";
        QTest::newRow("ends in a line break") << "a\r\n"
                                              << "a ";
        QTest::newRow("two LF are one space") << "a\n\nb"
                                              << "a b";
        QTest::newRow("two CR are two spaces") << "a\r\rb"
                                               << "a  b";
        QTest::newRow("tab LF is one space") << "a\t\nb"
                                             << "a b";
        QTest::newRow("tab") << "a\tb"
                             << "a b";
        // An LF directly after a CR, LF or tab shares its space and is then used up, so the pairs
        // are CR LF, CR LF and a lone LF: three spaces.
        QTest::newRow("only line breaks") << "\r\n\r\n\n"
                                          << "   ";
        QTest::newRow("nothing to clean") << "Grüße"
                                          << "Grüße";
        QTest::newRow("empty") << ""
                               << "";
    }
    void textCleaned()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(::textCleaned(text), cleaned);
    }

    void displayColor_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("yellow deep") << 24 << 65535 << 9764606;
        QTest::newRow("green deep") << 24 << 65280 << 8257405;
        // Colours hold red in the lowest byte: 255 is 0x0000FF, pure red, and 8421631 is 0x8080FF,
        // a lighter red.
        QTest::newRow("red deep") << 32 << 255 << 8421631;
        QTest::newRow("blue deep") << 16 << 16776960 << 16760101;
        QTest::newRow("outside palette deep is black") << 24 << 0x123456 << 0;
        // Pins the limit: depth 8 still shows the stored value, 9 already maps it.
        QTest::newRow("9 bits are more than 256 colours") << 9 << 255 << 8421631;
        QTest::newRow("256 colours as stored") << 8 << 65535 << 65535;
        QTest::newRow("16 colours as stored") << 4 << 16776960 << 16776960;
        QTest::newRow("outside palette shallow as stored") << 8 << 0x123456 << 0x123456;
    }
    void displayColor()
    {
        QFETCH(int, depth);
        QFETCH(int, stored);
        QTEST(::displayColor(stored, depth), "shown");
    }

    void sanitizedRepairsOnlyWhatIsOutOfRange()
    {
        NoteData d;
        d.alignment = 2;
        d.fontSize = 8;
        d.color = 42;
        // Alignment 2 and size 8 are still accepted, and colour 42 stays although displayColor
        // does not know it.
        QCOMPARE(sanitized(d), d);
        d.alignment = 3;
        d.fontSize = 26;
        const NoteData s = sanitized(d);
        QCOMPARE(s.alignment, 0);
        QCOMPARE(s.fontSize, 12);
        QCOMPARE(s.color, 42);
    }
};

// The moc include has to follow the class, since Q_OBJECT is used in a .cpp file.
TAVLIN_CORE_TEST_MAIN(tst_NoteModel)
#include "tst_notemodel.moc"
