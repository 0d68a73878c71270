#include "fakeprinting.h"
#include "pdfreader.h"
#include "print/printcommand.h"
#include "print/printdialog.h"
#include "privatecups.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// What a user does in the print dialog on screen: a click on an entry takes its mark away, a
// click on OK prints.
void unmarkByClickAndConfirm(PrintDialog& d)
{
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* list = d.findChild<QListWidget*>(QStringLiteral("lstNotizen"));
    const QRect row = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
}

bool runOnScreen(PrintCommand& command, QObject* context)
{
    QTimer::singleShot(0, context, [&command] {
        QPointer<PrintDialog> d = command.dialog();
        QVERIFY(d);
        unmarkByClickAndConfirm(*d);
        if (d && d->isWaiting()) {
            d->reject();
        }
    });
    return command.run();
}

void addNotes(NoteList& notes)
{
    notes.add(QStringLiteral("Zahnarzt am Dienstag"));
    notes.add(QStringLiteral("Bleibt auf dem Tisch"));
    notes.add(QStringLiteral("Blumen gießen, Müll rausbringen"));
}

const QStringList Printed{QStringLiteral("Zahnarzt am Dienstag"),
                          QStringLiteral("Blumen gießen, Müll rausbringen")};

} // namespace

class tst_PrintX11 : public QObject {
    Q_OBJECT

    FakeMessageBox m_box;

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server (DISPLAY)");
        }
    }

    void userPrintsTwoChosenNotesToTheVirtualPrinter()
    {
        PrivateCups cups;
        QString why;
        if (!cups.start(&why)) {
            QSKIP(qPrintable(QStringLiteral("a private cupsd cannot run here: ") + why));
        }
        NoteList notes;
        addNotes(notes);
        PrintCommand command(notes);
        QVERIFY(runOnScreen(command, this));
        QVERIFY2(cups.waitForCompletedJobs(1), qPrintable(cups.log().right(3000)));
        QCOMPARE(cups.completedJobs().size(), 1);
        QCOMPARE(PdfReader::plainLines(cups.outputPath()), Printed);
        QVERIFY(m_box.shown.isEmpty());
    }

    void withoutPrintersTheUserPrintsIntoAPdfFile()
    {
        FakePrinterService printers; // no queue at all
        FakeFileDialog files;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("Notizen.pdf"));
        files.answers.append(pdf);
        m_box.shown.clear();
        m_box.setNextAnswer(Platform::MsgResult::Yes);
        NoteList notes;
        addNotes(notes);
        PrintCommand command(notes);
        QVERIFY(runOnScreen(command, this));
        QCOMPARE(m_box.shown.size(), 1); // one question, not a message and then a question
        QCOMPARE(m_box.shown[0].title, QStringLiteral("Keine installierten Drucker"));
        QCOMPARE(m_box.shown[0].buttons, Platform::MsgButtons::YesNo);
        QCOMPARE(PdfReader::plainLines(pdf), Printed);
    }
};

TAVLIN_X11_TEST_MAIN(tst_PrintX11)
#include "tst_print_x11.moc"
