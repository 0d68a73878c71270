/*
 * Runs the print dialog, the progress window and the print command against fake printers, file
 * dialogs and message boxes, so that no real queue or user is needed. Because PrintCommand::run()
 * blocks while its dialog waits, tests queue their user actions with a zero timer first and then
 * call run(). The actions reach the dialog's controls by object name and end the wait with OK or
 * cancel. What was printed goes into a PDF file in a temporary directory and is read back as text
 * lines, words or a page count. A FakePrinterService must exist before a dialog or command is
 * used, since its constructor installs it.
 */
#include "app/application.h"
#include "exchange/exportfile.h"
#include "fakeprinting.h"
#include "pdfreader.h"
#include "print/printcommand.h"
#include "print/printdialog.h"
#include "print/printprogressdialog.h"
#include "selection/fakenotes.h"
#include "support/arrangement.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

QStringList listTexts(QWidget* dialog)
{
    auto* list = child<QListWidget>(dialog, "lstNotizen");
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.append(list->item(i)->text());
    }
    return texts;
}

// Sets the check state directly instead of clicking, so it needs neither a visible list nor the
// position of the row's check mark.
void unmark(QWidget* dialog, int row)
{
    child<QListWidget>(dialog, "lstNotizen")->item(row)->setCheckState(Qt::Unchecked);
}

// Without a position QTest clicks the middle of the widget. That suits push buttons; check boxes
// and radio buttons are clicked near their left edge by the tests themselves.
void click(QWidget* dialog, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// Runs the command; `whileWaiting` acts on its dialog from inside the dialog's wait.
bool runAnd(PrintCommand& command, const std::function<void(PrintDialog&)>& whileWaiting,
            bool* dialogSeen = nullptr)
{
    // Shared with the queued lambda, not a plain local: run() can return without opening a dialog,
    // and the lambda may then still be pending after this function has left.
    auto seen = std::make_shared<bool>(false);
    // Queued before run() because run() does not return until the dialog is done. With the command
    // as context, a shot that has not fired is dropped when the command is destroyed.
    QTimer::singleShot(0, &command, [&command, whileWaiting, seen] {
        if (QPointer<PrintDialog> dialog = command.dialog()) {
            *seen = true;
            // The action may click OK or cancel and so end the dialog. The QPointer turns null if
            // the dialog is deleted meanwhile, which is why it is tested again before use.
            whileWaiting(*dialog);
            // A failed check leaves the lambda early: end the wait so the test goes on.
            if (dialog && dialog->isWaiting()) {
                dialog->reject();
            }
        }
    });
    const bool result = command.run();
    // Copied only after run() has returned, so the caller's pointer is never used from the queued
    // lambda.
    if (dialogSeen) {
        *dialogSeen = *seen;
    }
    return result;
}

} // namespace

// The message box and file dialog fakes live as long as the test object and collect state across
// tests, while each test makes its own FakePrinterService. Tests therefore call fresh() first, and
// those that print into m_dir use a file name of their own, so no result of another test can be
// mistaken for theirs.
class tst_PrintDialog : public QObject {
    Q_OBJECT

    FakeMessageBox m_box;
    // With no answers queued it acts as a user who cancels, so a test that expects a file must
    // append one.
    FakeFileDialog m_files;
    QTemporaryDir m_dir;

    // Gives the printer fake two queues with the first as default, and empties what the shared
    // fakes have recorded. Call it before queuing file answers, because it clears those too; tests
    // for a system without printers empty the names again afterwards.
    void fresh(FakePrinterService& printers)
    {
        printers.names = {QStringLiteral("Bürodrucker"), QStringLiteral("Keller")};
        printers.defaultName = QStringLiteral("Bürodrucker");
        m_box.shown.clear();
        m_files.answers.clear();
        m_files.requests.clear();
    }

private Q_SLOTS:
    // Opens the dialog twice from one command. The first round changes two margins and cancels;
    // the second round makes the same checks again and would fail if 40 or 7 had been kept
    // anywhere.
    void defaultsComeBackAtEveryOpening()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        notes.add(QStringLiteral("b"));
        notes.add(QStringLiteral("A"));
        PrintCommand command(notes);
        for (int round = 0; round < 2; ++round) {
            runAnd(command, [&](PrintDialog& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("Drucken"));
                QCOMPARE(d.helpPage(), QStringLiteral("ch3_print.html"));
                // Entries as added, all marked: OK is enabled.
                QCOMPARE(listTexts(&d), (QStringList{"b", "A"}));
                QVERIFY(child<QPushButton>(&d, "cmdOK")->isEnabled());
                QCOMPARE(child<QLabel>(&d, "lblDrucker")->text(), QStringLiteral("Bürodrucker"));
                // Compares with a default-constructed PrintSettings; the field texts below pin the
                // numbers themselves, such as 15 for the left and 20 for the bottom margin.
                QCOMPARE(d.settings(), PrintSettings{});
                QCOMPARE(child<QLineEdit>(&d, "txtLinks")->text(), QStringLiteral("15"));
                QCOMPARE(child<QLineEdit>(&d, "txtUnten")->text(), QStringLiteral("20"));
                QVERIFY(child<QCheckBox>(&d, "chkFormatierung")->isChecked());
                QVERIFY(!child<QCheckBox>(&d, "chkDatumZeit")->isChecked());
                QVERIFY(child<QRadioButton>(&d, "optSchriftgradNotiz")->isChecked());
                // Marked but disabled: the size choice has a default even while the date and time
                // are not printed, and it can be changed only once chkDatumZeit is on.
                QVERIFY(!child<QRadioButton>(&d, "optSchriftgradNotiz")->isEnabled());
                QVERIFY(!child<QRadioButton>(&d, "optSchriftgradUser")->isEnabled());
                QVERIFY(!child<QSpinBox>(&d, "updwnSchriftgradUser")->isEnabled());
                QCOMPARE(child<QSpinBox>(&d, "updwnSchriftgradUser")->value(), 12);
                QCOMPARE(child<QLineEdit>(&d, "txtDateSize")->maxLength(), 2);
                QCOMPARE(child<QLineEdit>(&d, "txtLinks")->maxLength(), 4);
                // Changed margins do not outlive the dialog.
                child<QSpinBox>(&d, "updwnLinks")->setValue(40);
                child<QSpinBox>(&d, "updwnOben")->setValue(7);
                // Cancelling ends the wait, so run() returns and the next round can open a new
                // dialog.
                click(&d, "cmdAbbrechen");
            });
        }
        QVERIFY(m_box.shown.isEmpty());
    }

    // Which control stands beside or below which; the layouts size them for the desktop's font.
    void arrangement_data()
    {
        using Arrangement::Relation;
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<Relation>("relation");
        QTest::addColumn<QString>("reference");
        // Each row is one claim about two named controls in one of the two windows: the control
        // stands in the given relation to the reference. A control may have several rows, as
        // cmdRefresh does: right of cmdKeine and inside fraNotes.
        const struct {
            const char* window;
            const char* control;
            Relation relation;
            const char* reference;
        } rows[] = {
            {"dialog", "lblDrucker", Relation::Inside, "Frame4"},
            {"dialog", "Frame4", Relation::Inside, "Frame1"},
            {"dialog", "cmdEinstellung", Relation::RightOf, "Frame4"},
            {"dialog", "fraNotes", Relation::Below, "Frame1"},
            {"dialog", "Frame6", Relation::RightOf, "fraNotes"},
            {"dialog", "Frame6", Relation::SameRight, "Frame1"},
            {"dialog", "cmdAlle", Relation::Below, "lstNotizen"},
            {"dialog", "cmdKeine", Relation::RightOf, "cmdAlle"},
            {"dialog", "cmdRefresh", Relation::RightOf, "cmdKeine"},
            {"dialog", "cmdRefresh", Relation::Inside, "fraNotes"},
            {"dialog", "updwnLinks", Relation::RightOf, "Label1"},
            {"dialog", "Label2", Relation::Below, "Label1"},
            {"dialog", "updwnRechts", Relation::RightOf, "Label2"},
            {"dialog", "Label3", Relation::Below, "Label2"},
            {"dialog", "updwnOben", Relation::RightOf, "Label3"},
            {"dialog", "Label4", Relation::Below, "Label3"},
            {"dialog", "updwnUnten", Relation::RightOf, "Label4"},
            {"dialog", "updwnUnten", Relation::Inside, "Frame6"},
            {"dialog", "fraNoteFormatting", Relation::Below, "fraNotes"},
            {"dialog", "fraNoteFormatting", Relation::Below, "Frame6"},
            {"dialog", "chkDatumZeit", Relation::Below, "chkFormatierung"},
            {"dialog", "optSchriftgradNotiz", Relation::Below, "chkDatumZeit"},
            {"dialog", "optSchriftgradUser", Relation::RightOf, "optSchriftgradNotiz"},
            {"dialog", "updwnSchriftgradUser", Relation::RightOf, "optSchriftgradUser"},
            {"dialog", "updwnSchriftgradUser", Relation::Inside, "fraNoteFormatting"},
            {"dialog", "cmdOK", Relation::Below, "fraNoteFormatting"},
            {"dialog", "cmdAbbrechen", Relation::RightOf, "cmdOK"},
            {"dialog", "cmdAbbrechen", Relation::SameRight, "fraNoteFormatting"},
            {"progress", "picProgress", Relation::Below, "lblStatus"},
            {"progress", "cmdAbbrechen", Relation::Below, "picProgress"},
        };
        for (const auto& r : rows) {
            // Gives names such as "dialog: lblDrucker, Frame4". The relation is not part of the
            // name, so a second row with the same window, control and reference would get the same
            // name.
            QTest::addRow("%s: %s, %s", r.window, r.control, r.reference)
                << QString::fromLatin1(r.window) << QString::fromLatin1(r.control) << r.relation
                << QString::fromLatin1(r.reference);
        }
    }
    // Builds the row's window anew, checks the one relation and then the size limits and window
    // flags, which are thus verified for both windows in every row.
    void arrangement()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(Arrangement::Relation, relation);
        QFETCH(QString, reference);
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        notes.add(QStringLiteral("eins"));
        // Declared after the notes and the printer fake, so the window is destroyed before them.
        std::unique_ptr<QWidget> shown;
        if (window == QLatin1String("dialog")) {
            shown = std::make_unique<PrintDialog>(notes);
        } else {
            shown = std::make_unique<PrintProgressDialog>();
        }
        shown->show();
        // The positions compared below come from the layouts, which place the controls when the
        // window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        const QWidget* c = child<QWidget>(shown.get(), control);
        const QWidget* r = child<QWidget>(shown.get(), reference);
        // On failure the message describes both controls, since the row name alone does not tell
        // where they ended up.
        QVERIFY2(Arrangement::holds(c, relation, r), qPrintable(Arrangement::describe(c, r)));
        // Both keep a smallest size that shows everything, may grow, and have no minimize or
        // maximize button; both stay above the notes that stay in the foreground.
        QVERIFY(shown->minimumWidth() > 0 && shown->minimumHeight() > 0);
        QVERIFY(shown->maximumWidth() > shown->minimumWidth());
        const Qt::WindowFlags flags = shown->windowFlags();
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
    }

    // The progress window's status text and button stay centred over the bar.
    void progressWindowCentresItsTexts()
    {
        PrintProgressDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* status = child<QLabel>(&dialog, "lblStatus");
        auto* cancel = child<QPushButton>(&dialog, "cmdAbbrechen");
        const QRect bar = dialog.progressBox()->geometry();
        // The label can be wider than its text, so a centred label is not enough; the text must be
        // centred within it as well.
        QVERIFY(status->alignment() & Qt::AlignHCenter);
        // One pixel of slack, because QRect::center() works in whole pixels: starting at 0, a
        // width of 200 has its centre at 99 and a width of 201 at 100.
        QVERIFY(qAbs(status->geometry().center().x() - bar.center().x()) <= 1);
        QVERIFY(qAbs(cancel->geometry().center().x() - bar.center().x()) <= 1);
        // A button stretched to the width of the bar would pass the centre check too, so it must
        // also be narrower.
        QVERIFY(cancel->width() < bar.width());
    }

    // Types into the text field and watches the spin box, without showing the dialog. The range is
    // 5 to 80, and the starting value is the default of 15.
    void marginFieldsAndSpinBoxes()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        PrintDialog d(notes);
        auto* spin = child<QSpinBox>(&d, "updwnRechts");
        auto* field = child<QLineEdit>(&d, "txtRechts");
        QCOMPARE(spin->minimum(), 5);
        QCOMPARE(spin->maximum(), 80);
        // The selection lets the first key replace the "15". Without it the 3 would be added to
        // the old digits instead of starting a new number.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("3"));
        QCOMPARE(spin->value(), 15); // not yet a number in range
        QTest::keyClicks(field, QStringLiteral("0"));
        QCOMPARE(spin->value(), 30);
        QTest::keyClicks(field, QStringLiteral("0"));
        QCOMPARE(spin->value(), 30); // 300 is refused
        spin->setValue(80);
        // Stepping up at the maximum stays at 80 and does not wrap round to 5; settings() then
        // reports that same value.
        spin->stepUp();
        QCOMPARE(spin->value(), 80);
        QCOMPARE(d.settings().rightMargin, 80);
    }

    // Walks through two levels of enabling: the date check box enables the two radio buttons, and
    // the second radio button enables the size box and its field. Switching the check box off
    // disables all of them but keeps the radio choice.
    void dateSizeControlsFollowTheChoice()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        notes.add(QStringLiteral("x"));
        PrintDialog d(notes);
        // Showing the dialog lays out its controls, so the heights used for the click positions
        // below are the real ones.
        d.show();
        auto* dates = child<QCheckBox>(&d, "chkDatumZeit");
        auto* asText = child<QRadioButton>(&d, "optSchriftgradNotiz");
        auto* own = child<QRadioButton>(&d, "optSchriftgradUser");
        auto* size = child<QSpinBox>(&d, "updwnSchriftgradUser");
        auto* sizeField = child<QLineEdit>(&d, "txtDateSize");

        // Clicks 5 pixels from the left edge, on the box itself. A check box reacts only on its
        // mark and label, so the middle of a wide one could miss.
        QTest::mouseClick(dates, Qt::LeftButton, {}, QPoint(5, dates->height() / 2));
        QVERIFY(dates->isChecked());
        QVERIFY(asText->isEnabled() && own->isEnabled());
        QVERIFY(!size->isEnabled() && !sizeField->isEnabled());
        QCOMPARE(d.settings().creationTime, true);
        // With optSchriftgradNotiz marked, settings() gives 0 and not the number waiting in the
        // size box, which starts at 12. The number counts once optSchriftgradUser is chosen, as
        // the 9 below shows.
        QCOMPARE(d.settings().dateFontSize, 0);

        QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(5, own->height() / 2));
        QVERIFY(own->isChecked() && !asText->isChecked());
        QVERIFY(size->isEnabled() && sizeField->isEnabled());
        size->setValue(9);
        QCOMPARE(d.settings().dateFontSize, 9);

        QTest::mouseClick(dates, Qt::LeftButton, {}, QPoint(5, dates->height() / 2));
        QVERIFY(!asText->isEnabled() && !own->isEnabled() && !size->isEnabled());
        QVERIFY(!sizeField->isEnabled());
        QVERIFY(own->isChecked()); // the choice stays
        QCOMPARE(d.settings().creationTime, false);

        // "Notizformatierung" enables nothing.
        auto* formatting = child<QCheckBox>(&d, "chkFormatierung");
        QTest::mouseClick(formatting, Qt::LeftButton, {}, QPoint(5, formatting->height() / 2));
        QVERIFY(!formatting->isChecked());
        QVERIFY(!asText->isEnabled());
        QCOMPARE(d.settings().noteFormatting, false);
    }

    // The texts are in reverse alphabetical order, so sorting them anywhere on the way would show
    // in the PDF. The middle note is unmarked and must be missing without disturbing the order of
    // the others.
    void chosenNotesPrintInNoteOrder()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        notes.add(QStringLiteral("Zweite Notiz"));
        notes.add(QStringLiteral("Aus dem Weg"));
        notes.add(QStringLiteral("Äpfel und Birnen"));
        const QString pdf = m_dir.filePath(QStringLiteral("order.pdf"));
        PrintCommand command(notes);
        const bool printed = runAnd(command, [&](PrintDialog& d) {
            // Sends the output to a file in place of "Bürodrucker", which exists only as a name in
            // the fake.
            d.usePdfFile(pdf);
            unmark(&d, 1);
            click(&d, "cmdOK");
        });
        QVERIFY(printed);
        QCOMPARE(PdfReader::plainLines(pdf),
                 (QStringList{QStringLiteral("Zweite Notiz"), QStringLiteral("Äpfel und Birnen")}));
        // Once run() has returned, the command no longer offers a dialog.
        QVERIFY(!command.dialog());
    }

    void settingsButtonChoosesThePrinter()
    {
        FakePrinterService printers;
        fresh(printers);
        const QString pdf = m_dir.filePath(QStringLiteral("chosen.pdf"));
        // Stands in for the user's choice in the printer selection: it changes the QPrinter it is
        // handed and returns true for accepted. The PDF can appear at this path only if the dialog
        // goes on to print with that same printer.
        printers.choose = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        NoteList notes;
        notes.add(QStringLiteral("Zum gewählten Drucker"));
        PrintCommand command(notes);
        QString labelAfter;
        const bool printed = runAnd(command, [&](PrintDialog& d) {
            click(&d, "cmdEinstellung");
            // Read while the dialog still waits, as it may be gone after run(). The label shows
            // only the file name, without its directory.
            labelAfter = child<QLabel>(&d, "lblDrucker")->text();
            click(&d, "cmdOK");
        });
        QCOMPARE(printers.dialogsShown, 1);
        QCOMPARE(labelAfter, QStringLiteral("PDF-Datei: chosen.pdf"));
        QVERIFY(printed);
        QCOMPARE(PdfReader::plainLines(pdf), QStringList{QStringLiteral("Zum gewählten Drucker")});
    }

    // With no choose function set, the fake returns false. The label must then still name the
    // default printer, both in the control and from printerLabel().
    void cancelledPrinterChoiceKeepsThePrinter()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        PrintDialog d(notes);
        d.choosePrinter(); // the fake cancels
        QCOMPARE(printers.dialogsShown, 1);
        QCOMPARE(child<QLabel>(&d, "lblDrucker")->text(), QStringLiteral("Bürodrucker"));
        QCOMPARE(d.printerLabel(), QStringLiteral("Bürodrucker"));
    }

    // Declining while giving a file is left out as a case: after a "No" the file dialog is not
    // asked at all, which the request count in the test confirms.
    void noPrinter_data()
    {
        QTest::addColumn<bool>("wantsPdf");
        QTest::addColumn<bool>("givesFile");
        QTest::newRow("declines") << false << false;
        QTest::newRow("gives no file") << true << false;
        QTest::newRow("prints into a PDF file") << true << true;
    }
    // Follows the chain from the question to the file dialog to the print dialog. A "No" or a
    // cancelled file dialog ends the run with false before a print dialog opens; only an answer
    // with a file leads on to printing.
    void noPrinter()
    {
        QFETCH(bool, wantsPdf);
        QFETCH(bool, givesFile);
        FakePrinterService printers;
        fresh(printers);
        // Undoes the two queues fresh() has just set, leaving neither a printer nor a default.
        printers.names.clear();
        printers.defaultName.clear();
        NoteList notes;
        notes.add(QStringLiteral("Ohne Drucker"));
        m_box.setNextAnswer(wantsPdf ? Platform::MsgResult::Yes : Platform::MsgResult::No);
        const QString pdf = m_dir.filePath(QStringLiteral("ohne"));
        if (givesFile) {
            m_files.answers.append(pdf); // no suffix: ".pdf" is added
        }
        PrintCommand command(notes);
        QString label;
        bool dialogSeen = false;
        // In the two cases without a file the action does not get a dialog to work on, so
        // dialogSeen stays false and label stays empty.
        const bool printed = runAnd(
            command,
            [&](PrintDialog& d) {
                label = child<QLabel>(&d, "lblDrucker")->text();
                click(&d, "cmdOK");
            },
            &dialogSeen);

        // One question says both: why printing is off, and the PDF file instead.
        QCOMPARE(m_box.shown.size(), 1);
        QCOMPARE(m_box.shown[0].title, QStringLiteral("Keine installierten Drucker"));
        QCOMPARE(m_box.shown[0].text,
                 QStringLiteral("Die Druckfunktion wird deaktiviert, da kein Drucker(treiber) "
                                "installiert ist.\r\nInstallieren Sie einen Drucker und dessen "
                                "Treiber, um Notizen auszudrucken.\r\n\r\nSollen die Notizen "
                                "stattdessen in eine PDF-Datei gedruckt werden?"));
        QCOMPARE(m_box.shown[0].icon, Platform::MsgIcon::Question);
        QCOMPARE(m_box.shown[0].buttons, Platform::MsgButtons::YesNo);
        // The file dialog is asked once after a "Yes", even when it then gives no file, and not at
        // all after a "No".
        QCOMPARE(m_files.requests.size(), wantsPdf ? 1 : 0);
        QCOMPARE(dialogSeen, givesFile);
        QCOMPARE(printed, givesFile);
        if (givesFile) {
            QCOMPARE(m_files.requests[0].mode, Platform::FileDialogMode::Save);
            // The label already carries the added suffix, and the next check finds the printed
            // file under that same name.
            QCOMPARE(label, QStringLiteral("PDF-Datei: ohne.pdf"));
            QCOMPARE(PdfReader::plainLines(pdf + QStringLiteral(".pdf")),
                     QStringList{QStringLiteral("Ohne Drucker")});
        }
    }

    // `tavlin [print] file...`: the dialog lists what could be read, in file order (nothing for
    // no file), after a message for each file that could not be read whole.
    void printRunOfTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("titles");
        const QString failed = QStringLiteral("Fehler beim Importieren");
        const QString damaged = QStringLiteral("Datei beschädigt");
        QTest::newRow("no file") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("a file") << QStringList{"ab.tvl"} << QStringList{"a", "b"} << QStringList{};
        QTest::newRow("a missing file")
            << QStringList{"fehlt.tvl"} << QStringList{} << QStringList{failed};
        QTest::newRow("a damaged file")
            << QStringList{"kaputt.tvl"} << QStringList{"a"} << QStringList{damaged};
        // Missing files add nothing to the list, and the damaged one still gives its first note.
        // "a" is therefore listed twice, once from each readable file, and the two messages follow
        // the order of the files.
        QTest::newRow("all three") << QStringList{"fehlt.tvl", "ab.tvl", "kaputt.tvl"}
                                   << QStringList{"a", "b", "a"} << QStringList{failed, damaged};
    }
    void printRunOfTheCommandLine()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, titles);
        FakePrinterService printers;
        fresh(printers);
        // A new directory for each row, into which "fehlt.tvl" is never written, so that file is
        // certain to be missing.
        QTemporaryDir dir;
        NoteData a;
        a.text = QStringLiteral("a");
        // A copy, so that the two notes differ in nothing but their text.
        NoteData b = a;
        b.text = QStringLiteral("b");
        QVERIFY(writeExportFile(dir.filePath(QStringLiteral("ab.tvl")), {a, b}).written == 2);
        // The damaged file is made from these bytes without the last 10. The first record stays
        // whole, which is why "a" is still expected from it.
        const QByteArray whole = fileBytes(dir.filePath(QStringLiteral("ab.tvl")));
        // Cut inside the second record.
        QVERIFY(writeFileBytes(dir.filePath(QStringLiteral("kaputt.tvl")),
                               whole.left(whole.size() - 10)));
        QStringList paths;
        for (const QString& f : files) {
            paths.append(dir.filePath(f));
        }
        QStringList shownList;
        QStringList titlesBefore;
        bool seen = false;
        // printOnce() gives the test no command to ask for its dialog, so the queued action looks
        // for a waiting PrintDialog among the top-level windows.
        QTimer::singleShot(0, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<PrintDialog*>(w); d && d->isWaiting()) {
                    seen = true;
                    shownList = listTexts(d);
                    // Taken while the dialog is still open. Comparing this copy later proves that
                    // the messages came before the dialog, which the final list alone could not
                    // show.
                    titlesBefore = m_box.titles();
                    d->reject();
                }
            }
        });
        // The result is 0 in every row, although the dialog is cancelled and some files cannot be
        // read.
        QCOMPARE(Application::printOnce(paths), 0);
        QVERIFY(seen);
        QCOMPARE(shownList, listed);
        QCOMPARE(titlesBefore, titles); // told before the dialog
        // Cancelling has added no further message.
        QCOMPARE(m_box.titles(), titles);
        // Each message names its file: the missing one comes before the damaged one.
        const QStringList named = files.filter(QRegularExpression(QStringLiteral("fehlt|kaputt")));
        // Keeps the loop within bounds: named[i] is read for every title. For all three files
        // named is "fehlt.tvl", "kaputt.tvl", matching the two titles one by one.
        QCOMPARE(named.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QVERIFY2(m_box.shown[i].text.contains(dir.filePath(named[i])),
                     qPrintable(m_box.shown[i].text));
        }
    }

    // One missing note among the marked ones stops the whole print: the note that still exists is
    // not printed either, and one message is shown.
    void deletedNoteStopsEverything()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        notes.add(QStringLiteral("bleibt"));
        // add() returns the key by which the note is removed later, while the dialog is open.
        const QString gone = notes.add(QStringLiteral("geht"));
        const QString pdf = m_dir.filePath(QStringLiteral("missing.pdf"));
        PrintCommand command(notes);
        const bool printed = runAnd(command, [&](PrintDialog& d) {
            d.usePdfFile(pdf);
            notes.remove(gone); // still listed until "Aktualisieren"
            QCOMPARE(listTexts(&d).size(), 2);
            click(&d, "cmdOK");
        });
        QVERIFY(!printed);
        // The PDF must not even be created, so the missing note has to be noticed before any
        // output is started.
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(m_box.shown.size(), 1);
        QCOMPARE(m_box.shown[0].title, QStringLiteral("Notiz existiert nicht"));
        QCOMPARE(m_box.shown[0].text,
                 QStringLiteral("Eine zum Drucken vorgesehene Notiz existiert nicht mehr.\r\n"
                                "Der Druckvorgang wird abgebrochen."));
        QCOMPARE(m_box.shown[0].icon, Platform::MsgIcon::Critical);
    }

    // Calls run() again from inside the first run's wait. The inner call must return false at once
    // and leave the open dialog with its changed margin as it is; the outer call then prints with
    // it.
    void secondRunBringsTheDialogToTheFront()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteList notes;
        notes.add(QStringLiteral("einmal"));
        const QString pdf = m_dir.filePath(QStringLiteral("once.pdf"));
        PrintCommand command(notes);
        // Starts as true, so the later check passes only if the inner run() really returned false.
        bool secondResult = true;
        QPointer<PrintDialog> first;
        const bool printed = runAnd(command, [&](PrintDialog& d) {
            first = &d;
            d.usePdfFile(pdf);
            child<QSpinBox>(&d, "updwnLinks")->setValue(30);
            secondResult = command.run();
            QCOMPARE(command.dialog(), first.data());
            QVERIFY(d.isVisible());
            QCOMPARE(d.settings().leftMargin, 30);
            click(&d, "cmdOK");
        });
        QVERIFY(!secondResult);
        QVERIFY(printed);
        // One page, and below it one word, show that the note was printed once and not by both
        // calls.
        QCOMPARE(PdfReader::pageCount(pdf), 1);
        // Word positions are in twips, 1440 to the inch: 30 mm is 30 / 25.4 * 1440 = 1700.8,
        // rounded to 1701. The default margin of 15 mm would put the word at about 850.
        const auto words = PdfReader::words(pdf);
        QCOMPARE(words.size(), 1);
        // 30 mm from the left edge: the first result's settings were used.
        QVERIFY(qAbs(words[0].xMin - 1701) < 0.05);
    }

    // Prints notes handed over directly, without a NoteList or a command object in the test. They
    // are listed and printed in the order given, which is not alphabetical.
    void oneShotRunListsTheGivenNotes()
    {
        FakePrinterService printers;
        fresh(printers);
        NoteData a;
        a.text = QStringLiteral("drei");
        NoteData b;
        // The line break tells the two outputs apart: the dialog shows the note in one row as
        // "Eins zwei", while the PDF keeps "Eins" and "zwei" on separate lines.
        b.text = QStringLiteral("Eins\r\nzwei");
        NoteData c;
        c.text = QStringLiteral("alpha");
        QStringList listed;
        const QString pdf = m_dir.filePath(QStringLiteral("oneshot.pdf"));
        // Queued first because printNotes() blocks until the dialog is done. The dialog is found
        // through the top-level windows, as this call returns only the result.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<PrintDialog*>(w); d && d->isWaiting()) {
                    listed = listTexts(d);
                    d->usePdfFile(pdf);
                    click(d, "cmdOK");
                }
            }
        });
        QVERIFY(PrintCommand::printNotes({a, b, c}));
        QCOMPARE(listed, (QStringList{"drei", "Eins zwei", "alpha"}));
        QCOMPARE(PdfReader::plainLines(pdf), (QStringList{"drei", "Eins", "zwei", "alpha"}));
    }
};

TAVLIN_TEST_MAIN(tst_PrintDialog)
#include "tst_printdialog.moc"
