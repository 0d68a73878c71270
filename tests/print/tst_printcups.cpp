#include "pdfreader.h"
#include "print/notelistprinter.h"
#include "print/printprogressdialog.h"
#include "privatecups.h"
#include "support/testenv.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace {

NoteData note(const QString& text)
{
    NoteData n;
    n.text = text;
    return n;
}

} // namespace

// Printing through a real print system: Qt's CUPS support hands the job to a cupsd of the
// test's own, whose PDF queue writes the job into a file.
class tst_PrintCups : public QObject {
    Q_OBJECT

    PrivateCups m_cups;
    FakeMessageBox m_box;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!m_cups.start(&why)) {
            QSKIP(qPrintable(QStringLiteral("a private cupsd cannot run here: ") + why));
        }
    }

    void qtSeesTheQueue()
    {
        QVERIFY2(QPrinterInfo::availablePrinterNames().contains(PrivateCups::Queue),
                 qPrintable(QPrinterInfo::availablePrinterNames().join(u',')));
        QCOMPARE(QPrinterInfo::defaultPrinterName(), QString::fromLatin1(PrivateCups::Queue));
    }

    void notesArriveAsOneJob()
    {
        const int before = m_cups.completedJobs().size();
        QStringList many;
        for (int i = 1; i <= 70; ++i) {
            many.append(QStringLiteral("Zeile %1").arg(i));
        }
        const QList<NoteData> notes{note(QStringLiteral("Grüße aus Köln")),
                                    note(many.join(QStringLiteral("\r\n"))),
                                    note(QStringLiteral("Straße, Maß und Übermut"))};
        QPrinter printer(QPrinterInfo::printerInfo(QString::fromLatin1(PrivateCups::Queue)),
                         QPrinter::HighResolution);
        QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
        NoteListPrinter p(printer);
        QCOMPARE(p.print(notes, PrintSettings()), NoteListPrinter::Result::Printed);

        QVERIFY2(m_cups.waitForCompletedJobs(before + 1), qPrintable(m_cups.log().right(3000)));
        QCOMPARE(m_cups.completedJobs().size(), before + 1);
        const QString pdf = m_cups.outputPath();
        QCOMPARE(PdfReader::pageCount(pdf), 2);
        QStringList expected{QStringLiteral("Grüße aus Köln")};
        expected += many;
        expected.append(QStringLiteral("Straße, Maß und Übermut"));
        QCOMPARE(PdfReader::plainLines(pdf), expected);
    }

    void cancelSendsNoJob()
    {
        const int before = m_cups.completedJobs().size();
        QPrinter printer(QPrinterInfo::printerInfo(QString::fromLatin1(PrivateCups::Queue)),
                         QPrinter::HighResolution);
        NoteListPrinter p(printer);
        connect(&p, &NoteListPrinter::progressChanged, this,
                [&](int) { p.progressDialog()->setCancelRequested(true); });
        QCOMPARE(
            p.print({note(QStringLiteral("eins")), note(QStringLiteral("zwei"))}, PrintSettings()),
            NoteListPrinter::Result::Cancelled);
        // Give a wrongly sent job the time to show up.
        PrivateCups::waitFor([&] { return m_cups.completedJobs().size() > before; }, 2000);
        QCOMPARE(m_cups.completedJobs().size(), before);
        QVERIFY(m_cups.pendingJobs().isEmpty());
    }
};

TAVLIN_TEST_MAIN(tst_PrintCups)
#include "tst_printcups.moc"
