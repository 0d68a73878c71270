#include "fakeprinting.h"
#include "pdfreader.h"
#include "print/printcommand.h"
#include "print/printdialog.h"
#include "print/printprogressdialog.h"
#include "privatecups.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// What a user does in the print dialog on screen: a click on an entry takes its mark away, a
// click on OK prints.
void unmarkByClickAndConfirm(PrintDialog& d)
{
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* list = d.findChild<QListWidget*>(QStringLiteral("lstNotizen"));
    // The row's rectangle is in viewport coordinates, so the click must go to the viewport and not
    // to the list itself.
    const QRect row = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
}

// The timer is set before run(), because run() does not return until the dialog is done; the
// clicks happen in the event loop it runs meanwhile.
bool runOnScreen(PrintCommand& command, QObject* context)
{
    QTimer::singleShot(0, context, [&command] {
        QPointer<PrintDialog> d = command.dialog();
        QVERIFY(d);
        unmarkByClickAndConfirm(*d);
        // If a check in the helper failed, the dialog is still open. It is rejected so that run()
        // returns and the test fails instead of hanging. The QPointer covers a dialog that is
        // already gone.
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

// A note that stays in the foreground, over the whole screen: whatever opens below it cannot be
// clicked.
class TopmostNote final : public QWidget {
public:
    TopmostNote() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xFE, 0xFE, 0x94));
        setPalette(p);
        setAutoFillBackground(true);
    }
};

// A click of the real pointer on the middle of the widget, where the screen shows it.
void clickOnScreen(const QWidget* w)
{
    const QPoint at = w->mapToGlobal(w->rect().center());
    XSession::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                   QStringLiteral("click"), QStringLiteral("1")});
}

QFileDialog* openFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

// The second note is absent because the helper unmarks the entry at index 1.
const QStringList Printed{QStringLiteral("Zahnarzt am Dienstag"),
                          QStringLiteral("Blumen gießen, Müll rausbringen")};

} // namespace

class tst_PrintX11 : public QObject {
    Q_OBJECT

    FakeMessageBox m_box;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole suite.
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

    // The PDF file of a print is asked for in a dialog of its own; above a note that stays in
    // the foreground it must still take the user's click.
    void pdfFileDialogOpensAboveATopmostNote()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("needs xdotool");
        }
        TopmostNote note;
        note.show();
        QVERIFY(QTest::qWaitForWindowExposed(&note));
        bool clicked = false;
        bool closedByHand = false;
        QTimer::singleShot(0, this, [&] {
            QFileDialog* dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((dialog = openFileDialog()) != nullptr, 10000);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QTest::qWait(500); // the window manager stacks it
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QVERIFY(buttons && buttons->button(QDialogButtonBox::Cancel));
            clickOnScreen(buttons->button(QDialogButtonBox::Cancel));
            clicked = true;
            QTest::qWait(3000);
            if (openFileDialog() == dialog) {
                // The click went to the note: end the wait, the test has failed.
                closedByHand = true;
                dialog->reject();
            }
        });
        // No printer: the user asks to print into a PDF file, then cancels the file dialog.
        FakePrinterService printers;
        m_box.shown.clear();
        m_box.setNextAnswer(Platform::MsgResult::Yes);
        NoteList notes;
        addNotes(notes);
        PrintCommand command(notes);
        QVERIFY(!command.run());
        QVERIFY(clicked);
        QVERIFY2(!closedByHand, "the click on the file dialog's cancel button did not reach it");
        QCOMPARE(command.dialog(), nullptr);
    }

    // While the notes go to the printer, the progress window's cancel button stays reachable.
    void progressWindowOpensAboveATopmostNote()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("needs xdotool");
        }
        TopmostNote note;
        note.show();
        QVERIFY(QTest::qWaitForWindowExposed(&note));
        PrintProgressDialog progress;
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        QTest::qWait(500);
        clickOnScreen(progress.findChild<QPushButton*>(QStringLiteral("cmdAbbrechen")));
        QTRY_VERIFY_WITH_TIMEOUT(progress.isCancelRequested(), 5000);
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
