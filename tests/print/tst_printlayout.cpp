/*
 * Checks the print layout as plain arithmetic: splitting text at separators, wrapping it to a
 * width, converting margins, rounding progress and placing lines on pages. Made-up font metrics
 * replace real fonts, so every expected position can be worked out by hand. Positions are in
 * twips, 1440 to the inch. Most slots come in pairs, where the _data slot fills a table and its
 * partner runs once per row.
 */
#include "print/printlayout.h"
#include "support/coretestenv.h"

#include <QTest>

namespace {

// Every character 100 twips wide; a line is 25 twips per point high.
class FixedMetrics final : public PrintMetrics {
public:
    // The default of 100 twips keeps widths easy to count; the page width test passes 1 to reach a
    // limit to the exact twip.
    explicit FixedMetrics(double charWidth = 100) : m_charWidth(charWidth) {}
    // Ignores the font, so wrapping here never depends on size or style.
    double textWidth(const PrintFont&, const QString& line) const override
    {
        return m_charWidth * line.size();
    }
    // 12 points give 300 twips, 20 give 500 and 8 give 200; the vertical distances in the tests
    // below follow from these.
    double lineHeight(const PrintFont& font) const override { return 25.0 * font.pointSize; }

private:
    double m_charWidth;
};

// The creation time is a fixed text, so a test can compare the printed time line with it.
NoteData note(const QString& text, qint32 size = 12, bool bold = false)
{
    NoteData n;
    n.text = text;
    n.fontSize = size;
    n.bold = bold;
    n.creationTime = QStringLiteral("01.02.2024, 10:11:12");
    return n;
}

const QString CrLf = QStringLiteral("\r\n");

// Includes the empty line that the layout puts after a note, which is why the expected lists end
// with an empty string.
QStringList textsOf(const PrintedPage& page)
{
    QStringList out;
    for (const PrintedLine& l : page.lines) {
        out.append(l.text);
    }
    return out;
}

} // namespace

// Lets PrintFont be a column type in the test table of fonts(). The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(PrintFont)

class tst_PrintLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A run of neighbouring separators makes one cut, not several. With keep, the run stays at the
    // end of the token before it; without keep it is dropped. Text that starts with separators
    // yields them as a token of their own, or an empty token when they are dropped.
    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separators");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QStringList>("tokens");
        const QString wrap = wrapSeparators();
        QTest::newRow("words keep their separators")
            << QStringLiteral("Hallo, Welt.\r\nNeu") << wrap << true
            << QStringList{QStringLiteral("Hallo, "), QStringLiteral("Welt.\r\n"),
                           QStringLiteral("Neu")};
        // The four characters between a and b form a single run of separators, so no empty token
        // arises between them.
        QTest::newRow("empty line between lines vanishes")
            << QStringLiteral("a\r\n\r\nb") << CrLf << false
            << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("trailing break gives an empty last token")
            << QStringLiteral("a\r\n") << CrLf << false << QStringList{QStringLiteral("a"), {}};
        QTest::newRow("leading separators with keep")
            << QStringLiteral("  ab") << wrap << true
            << QStringList{QStringLiteral("  "), QStringLiteral("ab")};
        QTest::newRow("leading separators without keep")
            << QStringLiteral("\r\nab") << CrLf << false << QStringList{{}, QStringLiteral("ab")};
        QTest::newRow("empty text is one empty token")
            << QString() << wrap << true << QStringList{QString()};
        // The space in "a b" survives because only CR and LF separate when no separators are
        // given.
        QTest::newRow("empty separator text means CR LF")
            << QStringLiteral("a b\r\nc") << QString() << false
            << QStringList{QStringLiteral("a b"), QStringLiteral("c")};
        QTest::newRow("umlauts are ordinary characters")
            << QStringLiteral("Grüße, Jürgen") << wrap << true
            << QStringList{QStringLiteral("Grüße, "), QStringLiteral("Jürgen")};
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(QString, separators);
        QFETCH(bool, keep);
        QFETCH(QStringList, tokens);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside the class.
        QCOMPARE(::splitText(text, separators, keep), tokens);
    }

    // The rule is mm / 25.4 * 1440, rounded to a whole number: 5 mm give 283.46 and so 283, while
    // 20 mm give 1133.86 and so 1134.
    void marginTwips_data()
    {
        QTest::addColumn<int>("mm");
        QTest::addColumn<int>("twips");
        QTest::newRow("5") << 5 << 283;
        QTest::newRow("15") << 15 << 850;
        QTest::newRow("20") << 20 << 1134;
        QTest::newRow("80") << 80 << 4535;
    }
    void marginTwips()
    {
        QFETCH(int, mm);
        QFETCH(int, twips);
        QCOMPARE(PrintUnits::marginTwips(mm), twips);
    }

    void progress_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("three") << 3 << QList<int>{33, 67, 100};
        QTest::newRow("one") << 1 << QList<int>{100};
        // 12.5 and 62.5 round to the even neighbour, 37.5 and 87.5 as well.
        QTest::newRow("eight") << 8 << QList<int>{12, 25, 38, 50, 62, 75, 88, 100};
    }
    void progress()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, values);
        QList<int> shown;
        // Counts from 1, so the last step always shows 100. With three steps the raw values are
        // 33.3, 66.7 and 100.
        for (int k = 1; k <= count; ++k) {
            shown.append(printProgress(k, count));
        }
        QCOMPARE(shown, values);
    }

    // At 100 twips per character, a width of 1000 holds ten characters. Separators stay with the
    // word before them and count towards its width, even a space at the end of a line.
    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("three words on one line") << QStringLiteral("eins zwei drei") << 2000.0
                                                 << QStringList{QStringLiteral("eins zwei drei")};
        // "eins zwei " is exactly 1000 wide and still fits; "drei" goes to the next line.
        QTest::newRow("exact fit stays")
            << QStringLiteral("eins zwei drei") << 1000.0
            << QStringList{QStringLiteral("eins zwei "), QStringLiteral("drei")};
        // "eins zwei " needs 1000 and no longer fits into 999, so "zwei " moves down and shares
        // the next line with "drei".
        QTest::newRow("one twip less breaks")
            << QStringLiteral("eins zwei drei") << 999.0
            << QStringList{QStringLiteral("eins "), QStringLiteral("zwei drei")};
        QTest::newRow("long word runs past the margin")
            << QStringLiteral("Donaudampfschifffahrt") << 1000.0
            << QStringList{QStringLiteral("Donaudampfschifffahrt")};
        // "a b c" would need just 500 of the 1000 twips, yet the expected result gives each of
        // these words its own line once an overlong word came before them.
        QTest::newRow("after a long word every word gets a line")
            << QStringLiteral("Donaudampfschifffahrt a b c") << 1000.0
            << QStringList{QStringLiteral("Donaudampfschifffahrt "), QStringLiteral("a "),
                           QStringLiteral("b "), QStringLiteral("c")};
        // The two parts are 800 and 500 wide, more than 1000 together. The second still stays
        // whole, because the width is counted afresh after a hard break.
        QTest::newRow("hard breaks count per line")
            << QStringLiteral("aaaaaaaa\r\nbb cc") << 1000.0
            << QStringList{QStringLiteral("aaaaaaaa"), QStringLiteral("bb cc")};
        QTest::newRow("empty lines inside vanish")
            << QStringLiteral("oben\r\n\r\n\r\nunten") << 5000.0
            << QStringList{QStringLiteral("oben"), QStringLiteral("unten")};
        QTest::newRow("break at the start prints an empty first line")
            << QStringLiteral("\r\nText") << 5000.0
            << QStringList{QString(), QStringLiteral("Text")};
        // "Nord-" is 500 wide, "Süd!" 400 and "Ost" 300. Any two neighbours exceed 600, so every
        // part stands alone, with its hyphen or exclamation mark kept at the end.
        QTest::newRow("hyphen and punctuation are break points")
            << QStringLiteral("Nord-Süd!Ost") << 600.0
            << QStringList{QStringLiteral("Nord-"), QStringLiteral("Süd!"), QStringLiteral("Ost")};
    }
    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(QStringList, lines);
        const auto measure = [](const QString& s) { return 100.0 * s.size(); };
        // wrapText() does the wrapping and printedLines() turns its result into the list of lines,
        // so the table covers both steps together.
        QCOMPARE(printedLines(wrapText(text, width, measure)), lines);
    }

    // On the first page y starts at the exact 20 mm, 1133.858 twips, while x uses the rounded left
    // margin, 850 instead of 850.39. The second line is the empty one after the note, 300 twips
    // further down.
    void firstLineAtUnroundedTopMargin()
    {
        FixedMetrics metrics;
        PrintSettings s; // 15/15/20/20
        const auto pages =
            layOutNotes({note(QStringLiteral("eins zwei drei"))}, s, QSizeF(11906, 16838), metrics);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(textsOf(pages[0]), (QStringList{QStringLiteral("eins zwei drei"), QString()}));
        QCOMPARE(pages[0].lines[0].x, 850.0);
        QVERIFY(qAbs(pages[0].lines[0].y - 1133.8582677) < 1e-6);
        QVERIFY(qAbs(pages[0].lines[1].y - (1133.8582677 + 300)) < 1e-6);
    }

    void printableWidthUsesRoundedPageAndMargins_data()
    {
        QTest::addColumn<double>("pageWidth");
        QTest::addColumn<int>("lineCount");
        // "a " and 10204 characters of one twip are 10206 wide: they fit exactly when the page
        // width rounds to 11906 (11906 - 850 - 850), not when it rounds to 11905.
        QTest::newRow("11905.5 rounds up to even") << 11905.5 << 1;
        QTest::newRow("11905.4 rounds down") << 11905.4 << 2;
    }
    void printableWidthUsesRoundedPageAndMargins()
    {
        QFETCH(double, pageWidth);
        QFETCH(int, lineCount);
        FixedMetrics metrics(1);
        const auto pages = layOutNotes({note(QStringLiteral("a ") + QString(10204, u'x'))},
                                       PrintSettings(), QSizeF(pageWidth, 16838), metrics);
        // One more than the row says, for the empty line after the note. When the text does not
        // fit, "a " stands alone on the first line and the long word follows on the second.
        QCOMPARE(pages[0].lines.size(), lineCount + 1);
    }

    // Both notes have three lines and both fit, for different reasons: on page one the third line
    // starts just above the limit, on page two exactly on it. A line moves to a new page only when
    // its start lies beyond the limit.
    void pageBreaks()
    {
        // Bottom limit 2017 - 283 = 1734, lines 300 high.
        FixedMetrics metrics;
        PrintSettings s;
        // 5 mm are 283 twips, which puts the limit at 1734 on this short page.
        s.bottomMargin = 5;
        const QSizeF page(11906, 2017);
        const QString threeLines = QStringLiteral("a\r\nb\r\nc");
        const auto pages =
            layOutNotes({note(threeLines), note(QStringLiteral("d\r\ne\r\nf"))}, s, page, metrics);
        QCOMPARE(pages.size(), 2);
        // a, b at 1133.86 and 1433.86; c at 1733.86 is not below 1734; the empty line after the
        // note has no check and lands at 2033.86, inside the bottom margin.
        QCOMPARE(textsOf(pages[0]), (QStringList{"a", "b", "c", ""}));
        QVERIFY(pages[0].lines[3].y > 1734);
        // The next note starts a new page at the rounded top margin; a line starting exactly
        // on the limit (1734) stays on its page.
        QCOMPARE(textsOf(pages[1]), (QStringList{"d", "e", "f", ""}));
        QCOMPARE(pages[1].lines[0].y, 1134.0);
        QCOMPARE(pages[1].lines[2].y, 1734.0);
        QCOMPARE(pages[1].lines[3].y, 2034.0);
    }

    // The fourth line would start at 1133.86 + 3 * 300 = 2033.86, beyond the limit of 1734. It
    // moves to a new page in the middle of the note, and the empty line follows it there.
    void lastLineBreaksPageOfItsOwn()
    {
        FixedMetrics metrics;
        PrintSettings s;
        s.bottomMargin = 5;
        const auto pages = layOutNotes({note(QStringLiteral("a\r\nb\r\nc\r\nd"))}, s,
                                       QSizeF(11906, 2017), metrics);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(textsOf(pages[1]), (QStringList{"d", ""}));
        QCOMPARE(pages[1].lines[0].y, 1134.0);
    }

    // Two columns use 0 with different meanings: in dateSize it asks for the size of the text, in
    // timeSize it says that no time line is expected.
    void fonts_data()
    {
        QTest::addColumn<bool>("formatting");
        QTest::addColumn<bool>("creationTime");
        QTest::addColumn<int>("dateSize");
        QTest::addColumn<PrintFont>("textFont");
        QTest::addColumn<int>("timeSize"); // 0: no time line
        const PrintFont own{QStringLiteral("Arial"), 20, true, true, true};
        // With note formatting off, the text falls back to 12 points without any style, whatever
        // the note itself says.
        const PrintFont plain{QStringLiteral("Arial"), 12, false, false, false};
        QTest::newRow("own format") << true << false << 0 << own << 0;
        QTest::newRow("formatting off") << false << false << 0 << plain << 0;
        QTest::newRow("time at its own size") << true << true << 8 << own << 8;
        QTest::newRow("time at the text's size") << true << true << 0 << own << 20;
        QTest::newRow("time at the plain size") << false << true << 0 << plain << 12;
    }
    void fonts()
    {
        QFETCH(bool, formatting);
        QFETCH(bool, creationTime);
        QFETCH(int, dateSize);
        QFETCH(PrintFont, textFont);
        QFETCH(int, timeSize);
        FixedMetrics metrics;
        PrintSettings s;
        s.noteFormatting = formatting;
        s.creationTime = creationTime;
        s.dateFontSize = dateSize;
        // The note differs from the plain font in size and in all three styles, so a setting that
        // is wrongly applied or ignored shows up.
        NoteData n = note(QStringLiteral("Text"), 20, true);
        n.italic = true;
        n.underlined = true;
        // Copies the lines on purpose: the list of pages is a temporary that is gone after this
        // statement, so a reference into it would dangle.
        const auto lines = layOutNotes({n}, s, QSizeF(11906, 16838), metrics)[0].lines;
        QCOMPARE(lines[0].font, textFont);
        if (timeSize == 0) {
            QCOMPARE(lines.size(), 2);
            return;
        }
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1].text, n.creationTime);
        // The time line takes no style from the note, not even when it takes its size.
        const PrintFont timeFont{QStringLiteral("Arial"), timeSize, false, false, false};
        QCOMPARE(lines[1].font, timeFont);
        // The time line follows the text by one text line, the empty line follows it by one
        // time line.
        QCOMPARE(lines[1].y - lines[0].y, 25.0 * textFont.pointSize);
        QCOMPARE(lines[2].y - lines[1].y, 25.0 * timeSize);
    }

    // The page check is repeated for the time line, so it can be parted from its text: a, b and c
    // stay on page one, and the time line opens page two at the rounded top margin, followed by
    // the empty line.
    void timeLineHasItsOwnPageCheck()
    {
        FixedMetrics metrics;
        PrintSettings s;
        s.bottomMargin = 5;
        s.creationTime = true;
        s.dateFontSize = 8;
        // Lines at 1133.86, 1433.86 and 1733.86; then y is 2033.86, below the limit 1734.
        const auto pages =
            layOutNotes({note(QStringLiteral("a\r\nb\r\nc"))}, s, QSizeF(11906, 2017), metrics);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(textsOf(pages[1]), (QStringList{QStringLiteral("01.02.2024, 10:11:12"), ""}));
        QCOMPARE(pages[1].lines[0].y, 1134.0);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_PrintLayout)
#include "tst_printlayout.moc"
