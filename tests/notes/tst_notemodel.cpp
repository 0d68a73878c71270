// The note values and what is shown of them; the note windows that show them are tested in
// tst_noteboardmodel.
#include "notes/notedata.h"
#include "support/coretestenv.h"

class tst_NoteModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QCOMPARE(TextCleaned(text), cleaned);
    }

    void displayColor_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("yellow deep") << 24 << 65535 << 9764606;
        QTest::newRow("green deep") << 24 << 65280 << 8257405;
        QTest::newRow("red deep") << 32 << 255 << 8421631;
        QTest::newRow("blue deep") << 16 << 16776960 << 16760101;
        QTest::newRow("outside palette deep is black") << 24 << 0x123456 << 0;
        QTest::newRow("9 bits are more than 256 colours") << 9 << 255 << 8421631;
        QTest::newRow("256 colours as stored") << 8 << 65535 << 65535;
        QTest::newRow("16 colours as stored") << 4 << 16776960 << 16776960;
        QTest::newRow("outside palette shallow as stored") << 8 << 0x123456 << 0x123456;
    }
    void displayColor()
    {
        QFETCH(int, depth);
        QFETCH(int, stored);
        QTEST(DisplayColor(stored, depth), "shown");
    }

    void sanitizedRepairsOnlyWhatIsOutOfRange()
    {
        NoteData d;
        d.alignment = 2;
        d.fontSize = 8;
        d.color = 42;
        QCOMPARE(sanitized(d), d);
        d.alignment = 3;
        d.fontSize = 26;
        const NoteData s = sanitized(d);
        QCOMPARE(s.alignment, 0);
        QCOMPARE(s.fontSize, 12);
        QCOMPARE(s.color, 42);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_NoteModel)
#include "tst_notemodel.moc"
