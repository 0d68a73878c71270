/*
 * Checks a note search that ignores case and accents, from the folding of single texts up to whole
 * result lists. A query is split into words, text and words are compared in folded form, and the
 * hits are reported as ranges in the unfolded text. find() applies this to a note list, while
 * markedHtml() and excerpt() turn a match into something to display. Ranges are pairs of start and
 * length in UTF-16 units.
 */
#include "rescue/notesearch.h"
#include "support/coretestenv.h"

#include <QTest>

using namespace NoteSearch;

namespace {

// The notes with these texts, under the keys 1, 2, ...
NoteList listOf(const QStringList& texts)
{
    NoteList notes;
    for (const QString& text : texts) {
        notes.add(text);
    }
    return notes;
}

} // namespace

// Lets a list of ranges serve as a test data column. The macro specialises a Qt template and
// therefore has to stand at global scope.
Q_DECLARE_METATYPE(QList<NoteSearch::Range>)

class tst_NoteSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("umlaut") << QStringLiteral("Müsli") << QStringLiteral("musli");
        QTest::newRow("decomposed umlaut")
            << QStringLiteral("Mu\u0308sli") << QStringLiteral("musli");
        QTest::newRow("sharp s") << QStringLiteral("Straße") << QStringLiteral("strasse");
        QTest::newRow("capital sharp s")
            << QStringLiteral("STRA\u1E9EE") << QStringLiteral("strasse");
        QTest::newRow("accents") << QStringLiteral("Crème BRÛLÉE")
                                 << QStringLiteral("creme brulee");
        QTest::newRow("no letters") << QStringLiteral("12:30 & €") << QStringLiteral("12:30 & €");
        QTest::newRow("outside the BMP")
            << QStringLiteral("a\U0001F600b") << QStringLiteral("a\U0001F600b");
    }
    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        const FoldedText f = fold(text);
        QCOMPARE(f.text, folded);
        // Each folded character needs an entry in origin, because folding changes lengths:
        // "Straße" grows from 6 to 7, while the decomposed "Müsli" shrinks from 6 to 5.
        QCOMPARE(f.origin.size(), f.text.size());
    }

    // Ranges come back sorted by position, not in the order of the typed words, and touching or
    // overlapping ones are joined. In "Einkaufsliste" the word "kauf" covers 3 to 6 and "aufs" 4
    // to 7, which gives {3, 5}.
    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<Range>>("ranges");
        QTest::newRow("umlaut typed plain")
            << QStringLiteral("Müsli kaufen") << QStringLiteral("musli") << QList<Range>{{0, 5}};
        QTest::newRow("plain typed with umlaut")
            << QStringLiteral("Musli") << QStringLiteral("MÜSLI") << QList<Range>{{0, 5}};
        QTest::newRow("ss for sharp s")
            << QStringLiteral("Hauptstraße 5") << QStringLiteral("strasse") << QList<Range>{{5, 6}};
        // The folded text is "assb" and the hit starts at its second s. That s belongs to the ß at
        // index 1, so the range starts there and takes in the whole letter.
        QTest::newRow("half of a sharp s marks it whole")
            << QStringLiteral("aßb") << QStringLiteral("sb") << QList<Range>{{1, 2}};
        QTest::newRow("decomposed text")
            << QStringLiteral("Mu\u0308sli") << QStringLiteral("müsli") << QList<Range>{{0, 6}};
        QTest::newRow("every word, any order")
            << QStringLiteral("Brot und Müsli") << QStringLiteral("  müsli\tbrot ")
            << QList<Range>{{0, 4}, {9, 5}};
        QTest::newRow("a missing word fails all")
            << QStringLiteral("Brot und Müsli") << QStringLiteral("müsli milch") << QList<Range>{};
        QTest::newRow("every occurrence")
            << QStringLiteral("aa ba") << QStringLiteral("a") << QList<Range>{{0, 2}, {4, 1}};
        QTest::newRow("overlapping words merge")
            << QStringLiteral("Einkaufsliste") << QStringLiteral("kauf aufs")
            << QList<Range>{{3, 5}};
        QTest::newRow("emoji") << QStringLiteral("x\U0001F600y") << QStringLiteral("\U0001F600")
                               << QList<Range>{{1, 2}};
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QList<Range>, ranges);
        QCOMPARE(matchRanges(text, searchWords(query)), ranges);
    }

    void findsNotesInOrderOnTheirOneLineText()
    {
        const NoteList notes =
            listOf({QStringLiteral("Müsli\r\nkaufen"), QStringLiteral("Zahnarzt"),
                    QStringLiteral("MUSLI für morgen"), QStringLiteral("")});
        const QList<Match> found = find(notes, QStringLiteral("musli"));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].key, QStringLiteral("1"));
        // The line break has become one space, and the ranges count in this one-line text, not in
        // the stored one.
        QCOMPARE(found[0].text, QStringLiteral("Müsli kaufen"));
        QCOMPARE(found[0].ranges, (QList<Range>{{0, 5}}));
        QCOMPARE(found[1].key, QStringLiteral("3"));
        // Words on two lines of a note are found together.
        QCOMPARE(find(notes, QStringLiteral("kaufen müsli")).size(), 1);
        // Nothing typed: every note, nothing marked.
        const QList<Match> all = find(notes, QStringLiteral("  "));
        // The empty note is listed too. Empty ranges therefore do not mean a miss here: with
        // nothing typed every note matches, while "zebra" gives no entries.
        QCOMPARE(all.size(), 4);
        QVERIFY(all[1].ranges.isEmpty());
        QCOMPARE(find(notes, QStringLiteral("zebra")).size(), 0);
    }

    void markingIsEscapedHtml()
    {
        // The range counts in the raw text. Start 1 skips the single "<", although that takes four
        // characters once escaped.
        const QString html = markedHtml(QStringLiteral("<Müsli> & Brot"), {{1, 5}});
        QCOMPARE(html, QStringLiteral("&lt;<b style=\"background-color:#ffe16b; "
                                      "color:#000000\">Müsli</b>&gt; &amp; Brot"));
        QCOMPARE(markedHtml(QStringLiteral("a<b"), {}), QStringLiteral("a&lt;b"));
    }

    void longTextIsCutAroundTheFirstMatch()
    {
        const QString text =
            QString(300, u'x') + QStringLiteral(" hier Müsli und ") + QString(300, u'y');
        const Match m{QStringLiteral("7"), text,
                      matchRanges(text, searchWords(QStringLiteral("musli")))};
        const Match cut = excerpt(m, 120);
        // 120 characters of text plus three dots at either end make at most 126.
        QVERIFY(cut.text.size() <= 126);
        QVERIFY(cut.text.startsWith(QStringLiteral("...")));
        QVERIFY(cut.text.endsWith(QStringLiteral("...")));
        QCOMPARE(cut.ranges.size(), 1);
        // The match began at 306 in the full text, so its range must have been shifted to fit the
        // cut text and the leading dots.
        QCOMPARE(cut.text.mid(cut.ranges[0].start, cut.ranges[0].length), QStringLiteral("Müsli"));
        // A short text stays as it is.
        const Match shortOne{QStringLiteral("1"), QStringLiteral("Müsli"), {{0, 5}}};
        QCOMPARE(excerpt(shortOne), shortOne);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_NoteSearch)
#include "tst_notesearch.moc"
