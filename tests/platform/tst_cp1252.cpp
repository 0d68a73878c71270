/*
 * Checks the conversion between QString and the code page windows-1252 from several sides: known
 * bytes, the whole range 0 to 255, characters the page cannot hold, and the summary of what would
 * be lost. A lost character turns into a question mark, so the bytes alone cannot tell a loss from
 * a real one; canEncode() and lostCharacters() are checked beside encode() for that reason.
 * Results are held against written-out values, against the program's own table and against Qt's
 * converter, so that the three ways cannot drift apart.
 */
#include "platform/cp1252.h"
#include "support/coretestenv.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>
#include <algorithm>

class tst_Cp1252 : public QObject {
    Q_OBJECT

private:
    static QByteArray allBytes()
    {
        // The array may start uninitialized because the loop writes all 256 places. Byte i stands
        // at index i, so a decoded text can be indexed by byte value.
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i) {
            all[i] = static_cast<char>(i);
        }
        return all;
    }

private slots:
    void systemConverterServes()
    {
        // The program relies on the system's converter; the table is only the fall-back.
        QVERIFY(Cp1252::detail::systemConverterAvailable());
    }

    void decodesLikeWindows_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("unicode");
        QTest::newRow("NUL") << 0x00 << 0x0000;
        QTest::newRow("SUB") << 0x1A << 0x001A;
        QTest::newRow("A") << 0x41 << 0x0041;
        QTest::newRow("DEL") << 0x7F << 0x007F;
        QTest::newRow("euro") << 0x80 << 0x20AC;
        // The page assigns nothing to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. Each becomes the control
        // character of the same number, so that it can be written back as the same byte.
        QTest::newRow("undefined 81") << 0x81 << 0x0081;
        QTest::newRow("low quote") << 0x82 << 0x201A;
        QTest::newRow("ellipsis") << 0x85 << 0x2026;
        QTest::newRow("S caron") << 0x8A << 0x0160;
        QTest::newRow("undefined 8D") << 0x8D << 0x008D;
        QTest::newRow("Z caron") << 0x8E << 0x017D;
        QTest::newRow("undefined 8F") << 0x8F << 0x008F;
        QTest::newRow("undefined 90") << 0x90 << 0x0090;
        QTest::newRow("left quote") << 0x93 << 0x201C;
        QTest::newRow("en dash") << 0x96 << 0x2013;
        QTest::newRow("trade mark") << 0x99 << 0x2122;
        QTest::newRow("undefined 9D") << 0x9D << 0x009D;
        QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
        // From 0xA0 on the byte and the code point have the same number; the differences lie
        // between 0x80 and 0x9F.
        QTest::newRow("nbsp") << 0xA0 << 0x00A0;
        QTest::newRow("a umlaut") << 0xE4 << 0x00E4;
        QTest::newRow("sharp s") << 0xDF << 0x00DF;
        QTest::newRow("y diaeresis") << 0xFF << 0x00FF;
    }
    void decodesLikeWindows()
    {
        QFETCH(int, byte);
        QFETCH(int, unicode);
        // The form with a count makes an array of exactly one byte even for NUL, which would end a
        // plain C string at once.
        const QString s = Cp1252::decode(QByteArray(1, static_cast<char>(byte)));
        QCOMPARE(s.size(), 1);
        QCOMPARE(int(s.at(0).unicode()), unicode);
        QCOMPARE(int(Cp1252::detail::tableChar(static_cast<unsigned char>(byte))), unicode);
        QCOMPARE(Cp1252::encode(s), QByteArray(1, static_cast<char>(byte)));
    }

    void wholeByteRangeRoundTrips()
    {
        const QByteArray all = allBytes();
        const QString text = Cp1252::decode(all);
        QCOMPARE(text.size(), 256);
        QVERIFY(Cp1252::canEncode(text));
        QCOMPARE(Cp1252::encode(text), all);
        // Each byte on its own, and the program's table against the system converter.
        for (int i = 0; i < 256; ++i) {
            const QByteArray one(1, static_cast<char>(i));
            const QString c = Cp1252::decode(one);
            QCOMPARE(c.size(), 1);
            QCOMPARE(c.at(0).unicode(), Cp1252::detail::tableChar(static_cast<unsigned char>(i)));
            QCOMPARE(Cp1252::encode(c), one);
        }
        // Every character of the page is a different one.
        QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
    }

    void bytesSurviveInAnyArrangement()
    {
        // Repeated and reversed runs, NUL bytes inside, nothing stateful between calls.
        const QByteArray all = allBytes();
        QByteArray reversed = all;
        std::reverse(reversed.begin(), reversed.end());
        // The joins repeat bytes: 0xFF stands twice in a row in the middle, and five NULs follow
        // each other where the reversed run, the three extra ones and the last run meet.
        const QByteArray mixed = all + reversed + QByteArray(3, '\0') + all;
        QCOMPARE(Cp1252::encode(Cp1252::decode(mixed)), mixed);
        QCOMPARE(Cp1252::decode(QByteArray()), QString());
        QCOMPARE(Cp1252::encode(QString()), QByteArray());
    }

    void unrepresentableBecomesQuestionMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cjk") << QString::fromUtf8("a\u4E2Db") << QByteArray("a?b");
        // The emoji takes two UTF-16 units but is one character, so one question mark is expected,
        // not two.
        QTest::newRow("emoji is one character")
            << QString::fromUtf8("x\U0001F600y") << QByteArray("x?y");
        QTest::newRow("two emoji") << QString::fromUtf8("\U0001F600\U0001F601") << QByteArray("??");
        // Half a pair costs one question mark, and the letter after it must not be swallowed as if
        // it were the other half.
        QTest::newRow("lone high surrogate")
            << (QString(u'a') + QChar(0xD83D) + u'b') << QByteArray("a?b");
        QTest::newRow("lone low surrogate") << (QString(QChar(0xDE00)) + u'b') << QByteArray("?b");
        QTest::newRow("high surrogate at end")
            << (QString(u'a') + QChar(0xD83D)) << QByteArray("a?");
        QTest::newRow("A macron") << QString(QChar(0x0100)) << QByteArray("?");
        // Some converters write a plain "A" for this look-alike; here that counts as a loss.
        QTest::newRow("fullwidth A not best-fitted") << QString(QChar(0xFF21)) << QByteArray("?");
        QTest::newRow("line separator") << QString(QChar(0x2028)) << QByteArray("?");
        QTest::newRow("replacement char") << QString(QChar(0xFFFD)) << QByteArray("?");
        // U+001A has a byte of its own, so it must come through unchanged and not be taken for a
        // failed conversion.
        QTest::newRow("SUB itself is held") << QString(QChar(0x1A)) << QByteArray("\x1A");
        QTest::newRow("question mark itself") << QStringLiteral("?") << QByteArray("?");
        QTest::newRow("euro and umlauts") << QString::fromUtf8("\u20AC \u00E4\u00F6\u00FC\u00DF")
                                          << QByteArray("\x80 \xE4\xF6\xFC\xDF");
        QTest::newRow("German quotes")
            << QString::fromUtf8("\u201EHallo\u201C") << QByteArray("\x84Hallo\x93");
    }
    void unrepresentableBecomesQuestionMark()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1252::encode(text), bytes);
        // A question mark in the bytes means a loss unless the text holds one itself. A new row
        // must therefore not mix a real question mark with a lost character, or this line would
        // expect the wrong answer.
        QCOMPARE(Cp1252::canEncode(text), !bytes.contains('?') || text.contains(u'?'));
    }

    void convertsAsTheSystemConverterDoes()
    {
        // The conversions run on tables learnt from the system's converter: they must give what
        // the converter itself gives, for every byte and for every character it can write.
        const QByteArray all = allBytes();
        // Stateless makes each call start afresh, so decoding the reversed bytes does not depend
        // on the call before.
        QStringDecoder decoder("windows-1252", QStringDecoder::Flag::Stateless);
        QStringEncoder encoder("windows-1252", QStringEncoder::Flag::Stateless);
        QVERIFY(decoder.isValid() && encoder.isValid());
        const QString decoded = decoder.decode(all);
        QCOMPARE(Cp1252::decode(all), decoded);
        QByteArray reversed = all;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(Cp1252::decode(reversed), decoder.decode(reversed));
        QCOMPARE(Cp1252::encode(decoded), encoder.encode(decoded));
    }

    void tableAloneGivesTheSameResults()
    {
        // What runs when the system has no converter for the code page.
        const QByteArray all = allBytes();
        QCOMPARE(Cp1252::detail::decodeByTable(all), Cp1252::decode(all));
        QCOMPARE(Cp1252::detail::encodeByTable(Cp1252::decode(all)), all);
        const QString odd = QString::fromUtf8("\u20AC\u4E2D\U0001F600\u0178\u00FF") + QChar(0xDC00);
        QCOMPARE(Cp1252::detail::encodeByTable(odd), Cp1252::encode(odd));
        // The fixed bytes keep both ways from being wrong alike: euro, two losses, 0x9F, 0xFF, and
        // a loss for the lone surrogate. Seven UTF-16 units give six bytes.
        QCOMPARE(Cp1252::detail::encodeByTable(odd), QByteArray("\x80??\x9F\xFF?"));
    }

    void lostCharactersAreNamedOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lost");
        QTest::newRow("all held") << QString::fromUtf8("Grüße – 5 € „ok“") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("check mark and emoji, repeated")
            << QString::fromUtf8("✓ Brot 😀 ✓ Milch 😀") << QString::fromUtf8("✓😀");
        // Both are U+D83D followed by U+DE00 or U+DE01. Looking for repeats by single units would
        // take the second emoji for a partly known one.
        QTest::newRow("two emoji sharing a high surrogate")
            << QString::fromUtf8("😀😁😀") << QString::fromUtf8("😀😁");
        QTest::newRow("lone surrogate")
            << (QString(u'a') + QChar(0xD83D) + u'b') << QString(QChar(0xD83D));
        QTest::newRow("question mark is held") << QStringLiteral("?") << QString();
    }
    void lostCharactersAreNamedOnce()
    {
        QFETCH(QString, text);
        QFETCH(QString, lost);
        QCOMPARE(Cp1252::lostCharacters(text), lost);
        QCOMPARE(Cp1252::canEncode(text), lost.isEmpty());
    }

    void lossSummaryNamesTheNotesThatLoseCharacters()
    {
        const QString summary = Cp1252::lossSummary(
            {QStringLiteral("Einkaufen: Brot"), QString::fromUtf8("Erledigt ✓\r\nZahnarzt 🦷"),
             QString::fromUtf8("Gute Nacht 🌙 und eine sehr lange Zeile dahinter")});
        // The note without a loss is left out. The line break becomes two spaces, one for each of
        // its characters, and the dots follow even the first text, which has only 22 characters.
        // The second is cut after 25, with the moon counted as one.
        QCOMPARE(summary.split(QStringLiteral("\r\n")),
                 QStringList({QString::fromUtf8("\"Erledigt ✓  Zahnarzt 🦷...\" (✓ 🦷)"),
                              QString::fromUtf8("\"Gute Nacht 🌙 und eine seh...\" (🌙)")}));
        QCOMPARE(Cp1252::lossSummary({QStringLiteral("abc"), QString::fromUtf8("äöü €")}),
                 QString());

        // An emoji at the cut stays whole, and counts as one character.
        const QString cut = QString(24, u'x') + QString::fromUtf8("😀");
        QVERIFY(Cp1252::lossSummary({cut}).startsWith(u'"' + cut + QStringLiteral("...\"")));

        // Of many lost characters ten are named.
        QString chinese;
        for (char16_t c = 0x4E00; c < 0x4E00 + 30; ++c) {
            chinese += QChar(c);
        }
        // The quoted start has 25 of the 30 characters and the list ten. Splitting at an empty
        // text gives the single characters plus empty ends, which are dropped.
        QCOMPARE(Cp1252::lossSummary({chinese}),
                 u'"' + chinese.left(25) + QStringLiteral("...\" (") +
                     QStringList(chinese.left(10).split(QString(), Qt::SkipEmptyParts)).join(u' ') +
                     QStringLiteral(" ...)"));

        // Ten notes are named, the rest counted.
        QStringList many;
        for (int i = 0; i < 13; ++i) {
            many.append(QString::number(i) + QString::fromUtf8(" ✓"));
        }
        const QStringList lines = Cp1252::lossSummary(many).split(QStringLiteral("\r\n"));
        // Ten notes, numbered 0 to 9, and the closing line for the other three make eleven.
        QCOMPARE(lines.size(), 11);
        QVERIFY(lines.at(9).startsWith(QStringLiteral("\"9 ")));
        QCOMPARE(lines.last(), QStringLiteral("und 3 weitere Notizen"));
    }

    void canEncodeCodePoints()
    {
        QVERIFY(Cp1252::canEncode(char32_t(0x20AC)));
        QVERIFY(Cp1252::canEncode(char32_t(0x0081)));
        QVERIFY(!Cp1252::canEncode(char32_t(0x0080))); // U+0080 is not byte 0x80
        QVERIFY(!Cp1252::canEncode(char32_t(0x009E))); // byte 0x9E is z caron, not U+009E
        QVERIFY(!Cp1252::canEncode(char32_t(0x1F600)));
        // A surrogate on its own is no character, so it has no byte.
        QVERIFY(!Cp1252::canEncode(char32_t(0xD800)));
        QCOMPARE(Cp1252::encode(QString(QChar(0x0080))), QByteArray("?"));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_Cp1252)
#include "tst_cp1252.moc"
