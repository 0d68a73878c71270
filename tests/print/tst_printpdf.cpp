/*
 * Prints notes into real PDF files, reads them back through PdfReader and compares positions,
 * fonts, pixels and texts with the expected ones, with positions in twips (1/1440 inch). The
 * layout and font tests go through printPdf(), which sets up an A4 printer and returns the path.
 * The progress and cancel tests build their own printer, since they must connect to
 * progressChanged before print() runs. The output files share one temporary folder, and fakeBox
 * collects message boxes across tests, so init() has to empty it before each one. The last tests
 * drive PrintProgressDialog alone, without a printer.
 */
#include "pdfreader.h"
#include "print/notelistprinter.h"
#include "print/printeroutput.h"
#include "print/printprogressdialog.h"
#include "support/testenv.h"

#include <QKeyEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// The creation time is fixed, so fonts() can expect the exact text of the date line. Size 12 and
// regular are also what a note prints in with formatting switched off.
NoteData note(const QString& text, qint32 size = 12, bool bold = false)
{
    NoteData n;
    n.text = text;
    n.fontSize = size;
    n.bold = bold;
    n.creationTime = QStringLiteral("01.02.2024, 10:11:12");
    return n;
}

// A4: 11906 x 16838 twips.
constexpr double PageWidth = 11906;

} // namespace

class tst_PrintPdf : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first file is out1.pdf and no two jobs of the suite share a path.
    // The cancel test depends on this: it takes a file at its path as a sign that something was
    // printed.
    int m_count = 0;

    QString pdfPath() { return m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_count)); }

    // Prints into a new PDF file and returns its path.
    QString printPdf(const QList<NoteData>& notes, const PrintSettings& settings = {},
                     NoteListPrinter::Result expected = NoteListPrinter::Result::Printed)
    {
        // QCOMPARE leaves its function by a bare return and so can't stand in one that returns a
        // string. An unexpected result is therefore logged with the printer's error text, and the
        // test itself fails by what it reads from the path.
        const QString path = pdfPath();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        NoteListPrinter p(printer);
        const auto result = p.print(notes, settings);
        if (result != expected) {
            qWarning("unexpected result %d: %s", int(result), qPrintable(p.errorText()));
        }
        return path;
    }

private Q_SLOTS:
    // Qt Test calls this before each data row too, so a test that expects exactly one message box
    // sees only its own.
    void init() { fakeBox.shown.clear(); }

    void marginsPlaceEveryLine()
    {
        // Lines enough to spill onto a second page.
        QStringList lines;
        // Lines may start between 1134 and 15704 twips, so the 60th falls onto page 2 once the
        // line step exceeds 14570 / 59, about 247 twips. A smaller font here would need more
        // lines.
        for (int i = 1; i <= 60; ++i) {
            lines.append(QStringLiteral("Zeile%1").arg(i));
        }
        const QString path = printPdf({note(lines.join(QStringLiteral("\r\n")))});
        QCOMPARE(PdfReader::pageCount(path), 2);
        const auto read = PdfReader::lines(path);
        QCOMPARE(read.size(), 60);
        // The first line starts 20 mm down, unrounded; the first after the break at the rounded
        // 1134; every line 850 twips (15 mm, rounded) from the left paper edge.
        QVERIFY2(qAbs(read[0][0].yMin - 1133.86) < 0.05,
                 qPrintable(QString::number(read[0][0].yMin)));
        // Stays -1 if no line is on page 2, while 0 would mean that page 1 holds none. The check
        // for more than 0 below rules out both, which also keeps the index firstOnPage2 - 1 valid.
        int firstOnPage2 = -1;
        for (int i = 0; i < read.size(); ++i) {
            QVERIFY2(qAbs(read[i][0].xMin - 850) < 0.05,
                     qPrintable(QString::number(read[i][0].xMin)));
            if (firstOnPage2 < 0 && read[i][0].page == 2) {
                firstOnPage2 = i;
            }
        }
        QVERIFY(firstOnPage2 > 0);
        QVERIFY2(qAbs(read[firstOnPage2][0].yMin - 1134) < 0.05,
                 qPrintable(QString::number(read[firstOnPage2][0].yMin)));
        // The last line of page 1 starts at or above the bottom limit 16838 - 1134.
        QVERIFY(read[firstOnPage2 - 1][0].yMin <= 16838 - 1134);
    }

    void longWordOverrunsAndBreaksTheRest()
    {
        // A word wider than the 10206 twips between the margins, but narrower than the paper.
        QPrinter probe(QPrinter::HighResolution);
        // Same mode and format as in printPdf(), so the widths measured here hold for the printed
        // page.
        probe.setOutputFormat(QPrinter::PdfFormat);
        PrinterOutput metrics(probe);
        // The size has to match the 25 passed to note() below, or the measured word is not the
        // printed one.
        const PrintFont font{QStringLiteral("Arial"), 25, false, false, false};
        QString word = QStringLiteral("Donaudampfschifffahrtsgesellschaft");
        // Stops at the first width above 10206, so the word passes the margin by at most the width
        // of one letter. Starting at 850, it has 11906 - 850 = 11056 twips up to the paper edge,
        // which the next check makes sure of.
        while (metrics.textWidth(font, word) <= 10206) {
            word += u'ä';
        }
        QVERIFY(metrics.textWidth(font, word) < PageWidth - 850);

        const QString path = printPdf({note(word + QStringLiteral(" und so weiter"), 25)});
        const auto read = PdfReader::lines(path);
        // The three short words would fit on one line together. After a word that overruns, each
        // of them is expected on a line of its own.
        QCOMPARE(PdfReader::lineTexts(path),
                 (QStringList{word, QStringLiteral("und"), QStringLiteral("so"),
                              QStringLiteral("weiter")}));
        // The word runs past the right margin (15 mm from the right edge).
        QVERIFY(read[0][0].xMax > PageWidth - 850);
        QVERIFY(qAbs(read[0][0].xMin - 850) < 0.05);
    }

    void emptyLinesInsideVanish()
    {
        // A break at the start leaves an empty first line; two breaks in a row print as one.
        const QString path = printPdf({note(QStringLiteral("\r\noben\r\n\r\nunten\r\nende"))});
        const auto read = PdfReader::lines(path);
        QCOMPARE(
            PdfReader::lineTexts(path),
            (QStringList{QStringLiteral("oben"), QStringLiteral("unten"), QStringLiteral("ende")}));
        // Measured between two lines with a single break between them, as the yardstick for the
        // other distances. The lower bound of 200 (12 pt are 240 twips) keeps a step near zero
        // from satisfying the checks that follow.
        const double lineHeight = read[2][0].yMin - read[1][0].yMin;
        QVERIFY(lineHeight > 200);
        // Had the empty line in the middle been printed, this distance would be two line heights.
        QVERIFY(qAbs(read[1][0].yMin - read[0][0].yMin - lineHeight) < 0.05);
        // The break at the start does cost a line: "oben" stands one line height below the top
        // margin of 1133.86.
        QVERIFY(qAbs(read[0][0].yMin - 1133.86 - lineHeight) < 0.05);
    }

    // The note is always 20 pt bold. Without formatting its text falls back to 12 pt regular, and
    // a date size of 0 takes the size the text really prints in: 20 with formatting, 12 without,
    // not the note's own 20.
    void fonts_data()
    {
        QTest::addColumn<bool>("formatting");
        QTest::addColumn<int>("dateSize");
        QTest::addColumn<double>("textSize");
        QTest::addColumn<bool>("textBold");
        QTest::addColumn<double>("timeSize");
        QTest::newRow("own size and bold") << true << 8 << 20.0 << true << 8.0;
        QTest::newRow("formatting off: 12 pt regular") << false << 8 << 12.0 << false << 8.0;
        QTest::newRow("time at the text's size") << true << 0 << 20.0 << true << 20.0;
        QTest::newRow("time at the plain text's size") << false << 0 << 12.0 << false << 12.0;
    }
    void fonts()
    {
        QFETCH(bool, formatting);
        QFETCH(int, dateSize);
        QFETCH(double, textSize);
        QFETCH(bool, textBold);
        QFETCH(double, timeSize);
        PrintSettings s;
        s.noteFormatting = formatting;
        s.creationTime = true;
        s.dateFontSize = dateSize;
        const QString path = printPdf({note(QStringLiteral("Grüße aus Köln"), 20, true)}, s);
        const auto runs = PdfReader::textRuns(path);
        // One run for the text and one for the creation time below it, in this order; the indices
        // below rely on it.
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].text, QStringLiteral("Grüße aus Köln"));
        QCOMPARE(runs[0].size, textSize);
        QVERIFY2(runs[0].bold == textBold, qPrintable(runs[0].family));
        // Only the start is compared, so a style suffix after the family name does no harm.
        QVERIFY(runs[0].family.startsWith(QStringLiteral("LiberationSans")));
        QCOMPARE(runs[1].text, QStringLiteral("01.02.2024, 10:11:12"));
        QCOMPARE(runs[1].size, timeSize);
        // The time stays regular even in the rows where the text above it is bold.
        QCOMPARE(runs[1].bold, false);
        QCOMPARE(runs[1].italic, false);
    }

    // Every character prints as a glyph: those of outline fonts as text, the colour emoji of a
    // bitmap font (which the PDF would hold as a blank) as a picture in the place of its blank.
    // Between the words around the character, pdftoppm finds ink (and colour for the emoji).
    void emojiPrintAsGlyphs_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("colour");
        QTest::newRow("pizza, a colour emoji") << QStringLiteral("\U0001F355") << true;
        QTest::newRow("unicorn, a colour emoji") << QStringLiteral("\U0001F984") << true;
        QTest::newRow("smiley of an outline font") << QStringLiteral("\U0001F600") << false;
        QTest::newRow("check mark") << QStringLiteral("\u2713") << false;
    }
    void emojiPrintAsGlyphs()
    {
        QFETCH(QString, character);
        QFETCH(bool, colour);
        const QString path =
            printPdf({note(QStringLiteral("Pizza ") + character + QStringLiteral(" heute"), 20)});
        // The character's place: between the two words around it (in twips).
        const auto line = PdfReader::words(path);
        // Matching only the start here, and only the end for the other word, still finds them if
        // the reader joins a neighbouring character to the word.
        const auto before = std::find_if(line.begin(), line.end(), [](const PdfReader::Word& w) {
            return w.text.startsWith(QStringLiteral("Pizza"));
        });
        const auto after = std::find_if(line.begin(), line.end(), [](const PdfReader::Word& w) {
            return w.text.endsWith(QStringLiteral("heute"));
        });
        QVERIFY2(before != line.end() && after != line.end(),
                 qPrintable(PdfReader::lineTexts(path).join(u'|')));
        constexpr int Dpi = 144; // 10 twips a pixel
        const QImage page = PdfReader::pageImage(path, 1, Dpi);
        QVERIFY(!page.isNull());
        // Runs from the top of the first word to the bottom of the last; the two rectangles below
        // take their height from it.
        const QRect box(QPoint(int(before->xMin / 10) + 1, int(before->yMin / 10)),
                        QPoint(int(after->xMax / 10) - 1, int(after->yMax / 10)));
        // The words themselves are black: inked pixels beyond theirs are the character's.
        const QRect wordsOnly(QPoint(int(before->xMin / 10), box.top()),
                              QPoint(int(before->xMax / 10), box.bottom()));
        // QRect's right() and bottom() are the last pixels inside, hence the <= in both loops.
        auto count = [&](const QRect& r, bool colouredOnly) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = page.pixelColor(x, y);
                    // White has lightness 255 and no saturation, so it counts as neither. The
                    // saturation test for ink also takes in bright colours that are too light for
                    // the first one. The value test for colour leaves out nearly black pixels:
                    // (10, 0, 0) is fully saturated but has a value of only 10.
                    n += colouredOnly ? (c.hsvSaturation() > 80 && c.value() > 60)
                                      : (c.lightness() < 200 || c.hsvSaturation() > 80);
                }
            }
            return n;
        };
        // One pixel is left out on each side, so the soft edges of the words don't count as ink.
        // Words ending at 1999 and starting at 2400 twips give the columns 200 to 239, a gap of 40
        // pixels.
        const QRect gap(QPoint(int(before->xMax / 10) + 1, box.top()),
                        QPoint(int(after->xMin / 10) - 1, box.bottom()));
        // A collapsed or inverted gap would make the pixel counts below meaningless.
        QVERIFY(gap.width() > 5);
        const int ink = count(gap, false);
        // More than 2 percent of the gap must be inked: in 40 x 46 = 1840 pixels, at least 37. A
        // few stray pixels are not enough.
        QVERIFY2(
            ink > gap.width() * gap.height() / 50,
            qPrintable(
                QStringLiteral("%1 of %2 pixels inked").arg(ink).arg(gap.width() * gap.height())));
        // A cross-check of the method: if the conversion from twips to pixels were off, the black
        // word would show no ink either.
        QVERIFY(count(wordsOnly, false) > 0);
        if (colour) {
            QVERIFY2(count(gap, true) > 0, "the emoji printed without its colours");
            // The emoji takes its full width, also after another one printed in an earlier job
            // (the rows run in one process): the words around it keep their distance.
            QVERIFY2(gap.width() >= (before->yMax - before->yMin) / 10,
                     qPrintable(QStringLiteral("a gap of %1 pixels").arg(gap.width())));
        }
    }

    void progressCountsNotes()
    {
        const QString path = pdfPath();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        NoteListPrinter p(printer);
        QList<int> values;
        bool visible = true;
        // The dialog is gone once print() returns, so its visibility can only be sampled here. The
        // && keeps a single failure until the end.
        connect(&p, &NoteListPrinter::progressChanged, this, [&](int v) {
            values.append(v);
            visible = visible && p.progressDialog() && p.progressDialog()->isVisible();
        });
        const auto result = p.print({note(QStringLiteral("eins")), note(QStringLiteral("zwei")),
                                     note(QStringLiteral("drei"))},
                                    PrintSettings());
        QCOMPARE(result, NoteListPrinter::Result::Printed);
        // The share of notes done, rounded to the nearest percent: 2 of 3 is 66.67 and gives 67,
        // where truncating would give 66.
        QCOMPARE(values, (QList<int>{33, 67, 100}));
        QVERIFY(visible);
        QVERIFY(!p.progressDialog()); // closed at the end
        QCOMPARE(
            PdfReader::plainLines(path),
            (QStringList{QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")}));
    }

    void cancelAfterFirstPrintsNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelAfterFirstPrintsNothing()
    {
        QFETCH(bool, escape);
        const QString path = pdfPath();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        NoteListPrinter p(printer);
        QList<int> values;
        connect(&p, &NoteListPrinter::progressChanged, this, [&](int v) {
            values.append(v);
            // Acts on the first value only, so the request falls after note one of three.
            if (values.size() != 1) {
                return;
            }
            // Posted, not sent: only the event processing of the value write can see it.
            PrintProgressDialog* dialog = p.progressDialog();
            if (escape) {
                // postEvent() takes ownership of the event, which therefore has to be on the heap.
                QCoreApplication::postEvent(
                    dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            } else {
                auto* button = dialog->findChild<QPushButton*>(QStringLiteral("cmdAbbrechen"));
                // Leaves only the lambda, not the test: printing goes on, and the failure is
                // recorded all the same.
                QVERIFY(button);
                QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            }
            // Still unset right after posting, which proves that the request takes effect through
            // the event loop and not through the call above.
            QVERIFY(!dialog->isCancelRequested());
        });
        const auto result = p.print({note(QStringLiteral("eins")), note(QStringLiteral("zwei")),
                                     note(QStringLiteral("drei"))},
                                    PrintSettings());
        QCOMPARE(result, NoteListPrinter::Result::Cancelled);
        // The second note is never reported: the request is noticed before 67 would be signalled.
        QCOMPARE(values, QList<int>{33});
        QVERIFY(!QFile::exists(path));
        QCOMPARE(fakeBox.shown.size(), 1);
        QCOMPARE(fakeBox.shown[0].title, QStringLiteral("Drucken abgebrochen"));
        QCOMPARE(fakeBox.shown[0].text,
                 QStringLiteral("Der Druckvorgang wurde vom Benutzer abgebrochen.\r\n"
                                "Die Notizen werden nicht gedruckt."));
        QCOMPARE(fakeBox.shown[0].icon, Platform::MsgIcon::Warning);
    }

    void progressBarClamps_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("shown");
        QTest::newRow("above 100") << 250 << 100;
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("half") << 50 << 50;
        QTest::newRow("negative") << -7 << 0;
    }
    void progressBarClamps()
    {
        QFETCH(int, written);
        QFETCH(int, shown);
        PrintProgressDialog dialog;
        dialog.show();
        // Values are held to 0 to 100 both in value() and in the painting: 250 reads as 100 and
        // fills the bar, -7 reads as 0 and leaves it empty.
        dialog.setValue(written);
        QCOMPARE(dialog.value(), shown);
        // The share of the bar's inner columns painted in the highlight colour.
        const QImage image = dialog.progressBox()->grab().toImage();
        const QColor fill = dialog.progressBox()->palette().highlight().color();
        // One row through the middle is enough, as the filling is expected to be a plain block of
        // colour.
        const int y = image.height() / 2;
        int filled = 0;
        // Starts at 1 and ends at width - 2, leaving out one column of frame on each side.
        for (int x = 1; x < image.width() - 1; ++x) {
            filled += image.pixelColor(x, y) == fill ? 1 : 0;
        }
        const int inner = image.width() - 2;
        // One column of tolerance for rounding: with 201 inner columns, 50 percent is 100.5 and
        // the integer division gives 100.
        QVERIFY2(qAbs(filled - inner * shown / 100) <= 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(filled).arg(inner)));
    }

    void progressWindowRefusesClose()
    {
        PrintProgressDialog dialog;
        dialog.show();
        // close() returns false when the close event is refused. The window stays up, and the
        // attempt doesn't count as a cancel request either.
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isCancelRequested());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bitte warten..."));
    }

private:
    FakeMessageBox fakeBox;
};

TAVLIN_TEST_MAIN(tst_PrintPdf)
#include "tst_printpdf.moc"
