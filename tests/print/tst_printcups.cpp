/*
 * Prints notes through Qt to a private CUPS queue and reads the resulting PDF back. One daemon
 * serves the whole suite, so completed jobs add up from test to test and each printing test
 * compares with the count it took at its start. The tests go from the queue being visible, through
 * direct printing and cancelling with NoteListPrinter, to the full command with its dialogs.
 */
#include "pdfreader.h"
#include "print/notelistprinter.h"
#include "print/printcommand.h"
#include "print/printdialog.h"
#include "print/printprogressdialog.h"
#include "privatecups.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"

#include <QListWidget>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

namespace {

// Sets the text alone; the other fields keep their defaults.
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
        // Started once for all tests here. Where no private daemon can run, the whole suite is
        // skipped and not failed.
        if (!m_cups.start(&why)) {
            QSKIP(qPrintable(QStringLiteral("a private cupsd cannot run here: ") + why));
        }
    }

    void qtSeesTheQueue()
    {
        QVERIFY2(QPrinterInfo::availablePrinterNames().contains(PrivateCups::Queue),
                 qPrintable(QPrinterInfo::availablePrinterNames().join(u',')));
        // Relies on the queue being written as DefaultPrinter in the daemon's printers.conf.
        QCOMPARE(QPrinterInfo::defaultPrinterName(), QString::fromLatin1(PrivateCups::Queue));
    }

    void notesArriveAsOneJob()
    {
        // Earlier tests may have left completed jobs, so what counts is the increase by one.
        const int before = m_cups.completedJobs().size();
        QStringList many;
        // Seventy lines make this note long enough to carry the job onto a second page, which the
        // page count below checks.
        for (int i = 1; i <= 70; ++i) {
            many.append(QStringLiteral("Zeile %1").arg(i));
        }
        const QList<NoteData> notes{note(QStringLiteral("Grüße aus Köln")),
                                    note(many.join(QStringLiteral("\r\n"))),
                                    note(QStringLiteral("Straße, Maß und Übermut"))};
        QPrinter printer(QPrinterInfo::printerInfo(QString::fromLatin1(PrivateCups::Queue)),
                         QPrinter::HighResolution);
        // The native format means that the job goes to the print system. With PDF output Qt would
        // write a file itself and the queue would never see it.
        QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
        NoteListPrinter p(printer);
        QCOMPARE(p.print(notes, PrintSettings()), NoteListPrinter::Result::Printed);

        QVERIFY2(m_cups.waitForCompletedJobs(before + 1), qPrintable(m_cups.log().right(3000)));
        QCOMPARE(m_cups.completedJobs().size(), before + 1);
        const QString pdf = m_cups.outputPath();
        QCOMPARE(PdfReader::pageCount(pdf), 2);
        QStringList expected{QStringLiteral("Grüße aus Köln")};
        // The line breaks inside the long note must come back as separate lines: 1 + 70 + 1 gives
        // 72 expected lines, in the order of the notes.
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
        // Connected before print() starts, so the request to cancel arrives from within the
        // running job, at its first progress report.
        connect(&p, &NoteListPrinter::progressChanged, this,
                [&](int) { p.progressDialog()->setCancelRequested(true); });
        QCOMPARE(
            p.print({note(QStringLiteral("eins")), note(QStringLiteral("zwei"))}, PrintSettings()),
            NoteListPrinter::Result::Cancelled);
        // Give a wrongly sent job the time to show up.
        PrivateCups::waitFor([&] { return m_cups.completedJobs().size() > before; }, 2000);
        // The wait above ends early if a job turns up, and this comparison then fails. In the good
        // case it takes the full two seconds.
        QCOMPARE(m_cups.completedJobs().size(), before);
        QVERIFY(m_cups.pendingJobs().isEmpty());
    }

    void userPrintsTwoChosenNotes()
    {
        const int before = m_cups.completedJobs().size();
        NoteList notes;
        notes.add(QStringLiteral("Einkaufen: Äpfel, Öl"));
        notes.add(QStringLiteral("Nicht drucken"));
        notes.add(QStringLiteral("Grüße an Jürgen"));
        PrintCommand command(notes);
        // Filled in by the lambda and checked after run(): a failed check inside a lambda leaves
        // just that lambda, not the test.
        QString label;
        bool optionsOff = false;
        // Runs once the command has entered its event loop. The inner timer is set before the
        // click on the settings button, so that it can fire while Qt's printer dialog is open.
        QTimer::singleShot(0, this, [&] {
            QPointer<PrintDialog> d = command.dialog();
            QVERIFY(d);
            label =
                d->findChild<QWidget*>(QStringLiteral("lblDrucker"))->property("text").toString();
            // "Einstellungen...": Qt's own printer dialog on this print system, confirmed as it is.
            QTimer::singleShot(200, this, [&] {
                // The test holds no pointer to Qt's dialog, so it looks for it among the visible
                // top-level windows.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* pd = qobject_cast<QPrintDialog*>(w); pd && pd->isVisible()) {
                        optionsOff = !pd->testOption(QAbstractPrintDialog::PrintSelection) &&
                                     !pd->testOption(QAbstractPrintDialog::PrintPageRange);
                        pd->accept();
                    }
                }
            });
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdEinstellung")),
                              Qt::LeftButton);
            // Unmarks the second note, "Nicht drucken", which must then be missing from the PDF.
            d->findChild<QListWidget*>(QStringLiteral("lstNotizen"))
                ->item(1)
                ->setCheckState(Qt::Unchecked);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            // Closes a dialog that is still waiting after the click on OK, so that run() cannot
            // block the test forever.
            if (d && d->isWaiting()) {
                d->reject();
            }
        });
        QVERIFY(command.run());
        QCOMPARE(label, QString::fromLatin1(PrivateCups::Queue));
        // Starts as false and is set only when the printer dialog was found, so this also proves
        // that the dialog appeared.
        QVERIFY(optionsOff);
        QVERIFY2(m_cups.waitForCompletedJobs(before + 1), qPrintable(m_cups.log().right(3000)));
        QCOMPARE(m_cups.completedJobs().size(), before + 1);
        QCOMPARE(PdfReader::pageCount(m_cups.outputPath()), 1);
        QCOMPARE(PdfReader::plainLines(m_cups.outputPath()),
                 (QStringList{QStringLiteral("Einkaufen: Äpfel, Öl"),
                              QStringLiteral("Grüße an Jürgen")}));
    }
};

TAVLIN_TEST_MAIN(tst_PrintCups)
#include "tst_printcups.moc"
