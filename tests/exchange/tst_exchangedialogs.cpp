/*
 * Drives the export and import dialogs, and the commands that run them, the way a user would, with
 * Qt Test checking the results. File choices come from a queue, message boxes are recorded and
 * answered by a fake, and imported notes land in a fake sink, while the exchange files themselves
 * are real ones in temporary folders. Import cases mostly get their input from the program's own
 * export writer, so the two directions check one another. A modal dialog blocks the test function,
 * so typing and clicking happen in callbacks that are set up before the blocking call, and most
 * results are compared after it returns.
 */
#include "app/handoverimport.h"
#include "exchange/exportcommand.h"
#include "exchange/exportdialog.h"
#include "exchange/exportfile.h"
#include "exchange/fileimport.h"
#include "exchange/importcommand.h"
#include "exchange/importdialog.h"
#include "platform/filedialog.h"
#include "selection/fakenotes.h"
#include "support/arrangement.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// Answers file dialogs from a queue (none: cancelled) and keeps what they were asked.
class FakeFileDialog final : public Platform::FileDialogService {
public:
    // Registers this object as the file dialog service for as long as it lives, so a test declares
    // one before it browses. The destructor sets the service to null instead of putting an earlier
    // one back, so two of these must not overlap in time.
    FakeFileDialog() { Platform::setFileDialogService(this); }
    ~FakeFileDialog() override { Platform::setFileDialogService(nullptr); }
    // Records the request before it looks at the queue, so a cancelled call leaves a trace too.
    // The parent widget is ignored and no window opens, which lets a test call browse() directly
    // without an event loop callback.
    std::optional<QString> chooseFile(QWidget*, const Platform::FileDialogRequest& r) override
    {
        requests.append(r);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
    // Taken from the front, one per call. With a single answer queued, the first browse gets it
    // and the next counts as cancelled.
    QList<std::optional<QString>> answers;
    // In order of the calls, cancelled ones included; after a cancel, last() is the request that
    // was just turned down.
    QList<Platform::FileDialogRequest> requests;
};

// Gives a record in which the text is the one thing that varies. Tests change just the fields they
// care about and can still compare whole records, because the rest is fixed. Flags such as bold
// and italic stay at the defaults of NoteData.
NoteData note(const QString& text)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("01.02.2003, 10:20:30");
    d.color = NoteColor::Green;
    d.fontSize = 14;
    d.left = 100;
    d.top = 200;
    d.width = 3000;
    d.height = 2000;
    return d;
}

// The placeholder for a file that cannot be opened keeps a missing file apart from an empty one,
// which would read as an empty byte array. overwriteQuestionAtOk relies on it to show that no file
// was created.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Keeps the order, so a comparison of the result checks the sequence of the notes as well as their
// texts.
QStringList texts(const QList<NoteData>& notes)
{
    QStringList out;
    for (const NoteData& n : notes) {
        out.append(n.text);
    }
    return out;
}

// Reads the labels the user sees, which are not the raw note texts: a line break or tab inside a
// note shows as a space, so "A\r\nzweite Zeile" is listed as "A zweite Zeile". Both dialogs name
// their list alike, so this serves either; the list must exist, as the pointer is used unchecked.
QStringList listTexts(const QWidget* dialog)
{
    const auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lstNotizen"));
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out.append(list->item(i)->text());
    }
    return out;
}

// An export file of the given notes, written by the program's own writer.
QString exportFileOf(const QTemporaryDir& dir, const QString& name, const QList<NoteData>& notes)
{
    const QString path = dir.filePath(name);
    // An empty list bypasses the export writer and leaves a file of zero bytes. Otherwise the
    // records go in as given: unlike the export dialog, nothing sorts them here, and the import
    // tests depend on that order.
    if (notes.isEmpty()) {
        writeFileBytes(path, {});
    } else {
        writeExportFile(path, notes);
    }
    return path;
}

} // namespace

// Qt Test calls the private slots one after the other on a single object. A slot ending in _data
// fills a table, and the slot of the same name without the ending then runs once per row. The
// class has no fields, so what can leak from one case to the next is outside it: registered
// services, the remembered file dialog folder and the current directory.
class tst_ExchangeDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportDialogAsDesigned()
    {
        FakeScreen screen(24, 15, 15);
        NoteList notes;
        notes.add(QStringLiteral("b"));
        notes.add(QStringLiteral("A"));
        ExportDialog dialog(notes);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Exportieren"));
        QCOMPARE(dialog.helpPage(), QStringLiteral("ch3_export.html"));
        QCOMPARE(child<QGroupBox>(&dialog, "Frame2")->title(), QStringLiteral("Datei"));
        QCOMPARE(child<QGroupBox>(&dialog, "Frame1")->title(), QStringLiteral("Notizenauswahl"));
        // Compares pointers, so the field has to be a direct child of the frame; lying somewhere
        // inside it visually would not do.
        QCOMPARE(child<QLineEdit>(&dialog, "txtPfad")->parentWidget(),
                 child<QGroupBox>(&dialog, "Frame2"));
        QCOMPARE(child<QToolButton>(&dialog, "cmdSearch")->toolTip(),
                 QStringLiteral("Durchsuchen..."));
        // The notes were added as "b", then "A", so this order shows that the dialog sorts its
        // list instead of keeping the order of adding.
        QCOMPARE(listTexts(&dialog), (QStringList{"A", "b"}));
    }

    // Which control stands beside or below which; the layout sizes them for the desktop's font.
    void dialogsArrangedAsDesigned_data()
    {
        using Arrangement::Relation;
        // Names and types of the columns must agree with the QFETCH lines of the slot that uses
        // them; a mismatch shows when a row runs, not when the test is compiled.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("control");
        QTest::addColumn<Relation>("relation");
        QTest::addColumn<QString>("reference");
        // A row reads as control, relation, reference: cmdSearch stands right of txtPfad. Control
        // names have a meaning just within their dialog. Frame1 holds the note list in the export
        // dialog but the file path in the import dialog, which is why the two frames appear in
        // opposite order in the rows of the two dialogs.
        const struct {
            const char* dialog;
            const char* control;
            Relation relation;
            const char* reference;
        } rows[] = {
            {"export", "txtPfad", Relation::Inside, "Frame2"},
            {"export", "cmdSearch", Relation::RightOf, "txtPfad"},
            {"export", "Frame1", Relation::Below, "Frame2"},
            {"export", "cmdAlle", Relation::RightOf, "lstNotizen"},
            {"export", "cmdKeine", Relation::Below, "cmdAlle"},
            {"export", "cmdRefresh", Relation::Below, "cmdKeine"},
            {"export", "cmdOK", Relation::Below, "Frame1"},
            {"export", "cmdAbbrechen", Relation::RightOf, "cmdOK"},
            {"export", "cmdAbbrechen", Relation::SameRight, "Frame1"},
            {"import", "txtDatei", Relation::Inside, "Frame1"},
            {"import", "cmdDurchsuchen", Relation::RightOf, "txtDatei"},
            {"import", "Frame2", Relation::Below, "Frame1"},
            {"import", "cmdAlle", Relation::RightOf, "lstNotizen"},
            {"import", "cmdKeine", Relation::Below, "cmdAlle"},
            {"import", "Frame3", Relation::Below, "Frame2"},
            {"import", "txtNotiz", Relation::Inside, "Frame3"},
            {"import", "cmdOK", Relation::Below, "Frame3"},
            {"import", "cmdAbbrechen", Relation::RightOf, "cmdOK"},
            {"import", "cmdAbbrechen", Relation::SameRight, "Frame3"},
        };
        for (const auto& r : rows) {
            // The row name carries the dialog and both controls, so a failure can be traced to its
            // row and that row can be run alone.
            QTest::addRow("%s: %s, %s", r.dialog, r.control, r.reference)
                << QString::fromLatin1(r.dialog) << QString::fromLatin1(r.control) << r.relation
                << QString::fromLatin1(r.reference);
        }
    }
    // Builds a new dialog for each row and compares the positions of two of its widgets. One note
    // is in the list so that the export dialog has something to show.
    void dialogsArrangedAsDesigned()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, control);
        QFETCH(Arrangement::Relation, relation);
        QFETCH(QString, reference);
        NoteList notes;
        notes.add(QStringLiteral("eins"));
        // Owned through the common base class, so the checks below need not know which of the two
        // dialogs they look at.
        std::unique_ptr<NoteSelectionDialog> shown;
        if (dialog == QLatin1String("export")) {
            shown = std::make_unique<ExportDialog>(notes);
        } else {
            shown = std::make_unique<ImportDialog>();
        }
        shown->show();
        // The layout gives the widgets their final places when the window is shown. Positions read
        // before that would be those of widgets not yet laid out.
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        const QWidget* c = child<QWidget>(shown.get(), control);
        const QWidget* r = child<QWidget>(shown.get(), reference);
        QVERIFY2(Arrangement::holds(c, relation, r), qPrintable(Arrangement::describe(c, r)));
        // A smallest size that shows everything, room to grow, no minimize or maximize button.
        QVERIFY(shown->minimumSize().isValid() && !shown->minimumSize().isNull());
        // Strictly greater, because a dialog of fixed size has equal minimum and maximum and would
        // pass a weaker comparison.
        QVERIFY(shown->maximumWidth() > shown->minimumWidth());
        QVERIFY(shown->maximumHeight() > shown->minimumHeight());
        QVERIFY(!(shown->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(shown->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    // OK needs a path and a marked note.
    void exportOkNeedsAPath()
    {
        NoteList notes;
        notes.add(QStringLiteral("a"));
        ExportDialog dialog(notes);
        auto* ok = child<QPushButton>(&dialog, "cmdOK");
        // Filled in the callback and compared after the dialog is gone. A failing QCOMPARE merely
        // returns from the function it stands in, so inside the callback it would skip the
        // reject() and leave the modal dialog open.
        QList<bool> states;
        showModalAnd(dialog, [&] {
            states.append(ok->isEnabled());
            QTest::keyClicks(child<QLineEdit>(&dialog, "txtPfad"), QStringLiteral("x"));
            states.append(ok->isEnabled());
            QTest::mouseClick(child<QPushButton>(&dialog, "cmdKeine"), Qt::LeftButton);
            states.append(ok->isEnabled());
            QTest::mouseClick(child<QPushButton>(&dialog, "cmdAlle"), Qt::LeftButton);
            states.append(ok->isEnabled());
            child<QLineEdit>(&dialog, "txtPfad")->clear();
            states.append(ok->isEnabled());
            // Ends the modal loop; without it showModalAnd would not come back.
            dialog.reject();
        });
        // In order: no path yet, path "x" typed, marks removed, marks set again, path cleared. The
        // second value also shows that the note starts out marked, since nothing was clicked
        // before it.
        QCOMPARE(states, (QList<bool>{false, true, false, true, false}));
    }

    // Choosing a write-protected file to save to brings a message and then the file dialog again,
    // until a writable file is picked. With the answers locked, locked, writable that makes three
    // requests and two messages, and the third path ends up in the field.
    void saveDialogLoopsOnReadOnlyFiles()
    {
        QTemporaryDir dir;
        const QString locked = exportFileOf(dir, "gesperrt.tvl", {note("x")});
        // The protection is set after the file has been written, as the writer could not create
        // its content otherwise.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup));
        const QString writable = exportFileOf(dir, "offen.tvl", {note("y")});
        FakeFileDialog files;
        files.answers = {locked, locked, writable};
        FakeMessageBox boxes;
        NoteList notes;
        ExportDialog dialog(notes);
        dialog.browse();
        QCOMPARE(child<QLineEdit>(&dialog, "txtPfad")->text(), writable);
        QCOMPARE(files.requests.size(), 3);
        for (const Platform::FileDialogRequest& r : files.requests) {
            QCOMPARE(r.mode, Platform::FileDialogMode::Save);
            QCOMPARE(r.title, QStringLiteral("Tavlin-Exportdatei speichern..."));
            QCOMPARE(r.filters, (QStringList{"Tavlin-Exportdateien (*.tvl)", "Alle Dateien (*)"}));
            // The file dialog must not ask about overwriting, because the export dialog asks that
            // itself at OK (see overwriteQuestionAtOk); the user would get the question twice.
            QVERIFY(!r.confirmOverwrite);
        }
        QCOMPARE(files.requests.at(1).fileName, locked); // opens again where the user was
        QCOMPARE(boxes.shown.size(), 2);                 // no question for the writable one
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Schreibgeschützte Datei"));
        QCOMPARE(boxes.shown.at(0).text,
                 QStringLiteral("Sie haben eine existierende Datei gewählt, welche als "
                                "schreibgeschützt markiert ist.\r\nWählen Sie bitte einen anderen "
                                "Dateinamen."));
        QCOMPARE(boxes.shown.at(0).icon, Platform::MsgIcon::Critical);
        // Makes the file writable again so that the temporary folder can be removed; Windows
        // refuses to delete a read-only file.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
    }

    void cancellingTheFileDialogPutsBackTheLastChoice_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("export") << false;
        QTest::newRow("import") << true;
    }
    // The last file picked through the file dialog is remembered apart from what the field shows,
    // and a cancel writes it back over typed text. Before a first pick there is nothing to
    // remember, so the field becomes empty. Export and import have to agree in this.
    void cancellingTheFileDialogPutsBackTheLastChoice()
    {
        QFETCH(bool, import);
        FakeFileDialog files;
        FakeMessageBox boxes;
        NoteList notes;
        std::unique_ptr<NoteSelectionDialog> dialog;
        // Wraps the call on the concrete dialog type, while the dialog itself is owned through the
        // base pointer. The captured raw pointer stays valid because the owner lives until the end
        // of the test.
        std::function<void()> browse;
        if (import) {
            auto* d = new ImportDialog;
            browse = [d] { d->browse(); };
            dialog.reset(d);
        } else {
            auto* d = new ExportDialog(notes);
            browse = [d] { d->browse(); };
            dialog.reset(d);
        }
        auto* field = child<QLineEdit>(dialog.get(), import ? "txtDatei" : "txtPfad");
        QTest::keyClicks(field, QStringLiteral("getippt"));
        browse(); // cancelled before anything was chosen: the field empties
        QCOMPARE(field->text(), QString());
        // One answer for the next call; the call after it finds the queue empty again and so is
        // cancelled.
        files.answers = {QStringLiteral("/tmp/gewaehlt.tvl")};
        browse();
        QCOMPARE(field->text(), QStringLiteral("/tmp/gewaehlt.tvl"));
        // Makes the field read "/tmp/gewaehlt.tvlx", so the comparison after the cancel can tell a
        // restored path from an untouched one.
        QTest::keyClicks(field, QStringLiteral("x"));
        browse(); // cancelled: the last choice comes back
        QCOMPARE(field->text(), QStringLiteral("/tmp/gewaehlt.tvl"));
        // The cancelled request also started from the remembered file and not from the text with
        // the typed "x".
        QCOMPARE(files.requests.last().fileName, QStringLiteral("/tmp/gewaehlt.tvl"));
        QCOMPARE(files.requests.last().mode,
                 import ? Platform::FileDialogMode::Open : Platform::FileDialogMode::Save);
        if (import) {
            QCOMPARE(files.requests.last().title, QStringLiteral("Tavlin-Exportdatei öffnen..."));
        }
    }

    // Neither file dialog starts in the folder the program was started from: the first in the
    // home folder, the next in the folder of the file chosen last, in either dialog.
    void fileDialogsStartInTheHomeThenInTheLastFolder_data()
    {
        QTest::addColumn<bool>("importFirst");
        QTest::newRow("export, then import") << false;
        QTest::newRow("import, then export") << true;
    }
    // Runs both dialogs once, in the order of the row: with importFirst false the loop goes over
    // {false, true}, export and then import. Each dialog object is destroyed before the next is
    // built, so the folder has to be remembered outside the dialogs.
    void fileDialogsStartInTheHomeThenInTheLastFolder()
    {
        QFETCH(bool, importFirst);
        // The remembered folder outlives a test, so a choice made by an earlier case would
        // otherwise take the place of the home folder in the first request.
        Platform::forgetLastFileDialogFolder();
        QTemporaryDir startedIn;
        QTemporaryDir chosenIn;
        const QString before = QDir::currentPath();
        // A current directory that differs from the home folder, so that a dialog starting there
        // by mistake would be noticed.
        QVERIFY(QDir::setCurrent(startedIn.path()));
        FakeFileDialog files;
        // Serves the first dialog. The second one is cancelled, but its request is kept and shows
        // where it would have started.
        files.answers = {chosenIn.filePath(QStringLiteral("notizen.tvl"))};
        NoteList notes;
        for (const bool import : {importFirst, !importFirst}) {
            if (import) {
                ImportDialog dialog;
                dialog.browse();
            } else {
                ExportDialog dialog(notes);
                dialog.browse();
            }
        }
        // Put back before the comparisons, because a failing one leaves the function at once. The
        // process would then stay in a temporary folder that is being deleted.
        QDir::setCurrent(before);
        QCOMPARE(files.requests.size(), 2);
        QCOMPARE(files.requests.at(0).fileName, QDir::homePath());
        // Here the request's fileName carries a bare folder. The file notizen.tvl was never
        // created, so its folder is remembered from the path that was picked.
        QCOMPARE(files.requests.at(1).fileName, chosenIn.path());
        // chosenIn is deleted at the end of this test; later cases must not be sent to a folder
        // that is gone.
        Platform::forgetLastFileDialogFolder();
    }

    void overwriteQuestionAtOk_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("yes");
        // The value the modal dialog returns: 1 is QDialog::Accepted, 0 is QDialog::Rejected.
        QTest::addColumn<int>("result");
        QTest::newRow("new file: no question") << false << false << 1;
        QTest::newRow("existing, No") << true << false << 0;
        QTest::newRow("existing, Yes") << true << true << 1;
    }
    // Sets the path as text, without the file dialog, so the question has to come from OK itself.
    // The dialog merely collects the user's choice: in each of the three rows the target file is
    // the same after it as before.
    void overwriteQuestionAtOk()
    {
        QFETCH(bool, exists);
        QFETCH(bool, yes);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ziel.tvl"));
        if (exists) {
            QVERIFY(writeFileBytes(path, "alt"));
        }
        FakeMessageBox boxes;
        // In the row for a new file this prepares a No that nobody asks for; the expected result
        // of 1 shows that it was not used.
        boxes.setNextAnswer(yes ? Platform::MsgResult::Yes : Platform::MsgResult::No);
        NoteList notes;
        notes.add(QStringLiteral("a"));
        ExportDialog dialog(notes);
        // A start value that is neither of the two expected states, so the test fails if the
        // callback does not get as far as the click.
        DialogState stateAfterOk = DialogState::Unused;
        const int got = showModalAnd(dialog, [&] {
            child<QLineEdit>(&dialog, "txtPfad")->setText(path);
            QTest::mouseClick(child<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
            stateAfterOk = dialog.state();
            // After a No the dialog is still open, and the modal loop would go on for good.
            // Rejecting it here gives the expected 0; the state was saved first because reject()
            // changes it.
            if (dialog.state() == DialogState::Waiting) {
                dialog.reject();
            }
        });
        QCOMPARE(got, result);
        QCOMPARE(boxes.shown.size(), exists ? 1 : 0);
        if (exists) {
            QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Datei existiert bereits"));
            QCOMPARE(boxes.shown.at(0).text, QStringLiteral("Die Datei ") + path +
                                                 QStringLiteral(" existiert bereits.\r\nSoll sie "
                                                                "überschrieben werden?"));
            QCOMPARE(boxes.shown.at(0).icon, Platform::MsgIcon::Warning);
            QCOMPARE(boxes.shown.at(0).buttons, Platform::MsgButtons::YesNo);
        }
        // No keeps the dialog waiting with everything as it was.
        QCOMPARE(stateAfterOk,
                 result == QDialog::Accepted ? DialogState::Accepted : DialogState::Waiting);
        // Path and marks can still be read after the dialog has closed. The first note added to a
        // NoteList has the key "1".
        QCOMPARE(dialog.path(), path);
        QCOMPARE(dialog.chosenKeys(), QStringList{"1"});
        // An existing file still holds "alt", even after Yes, and for a new path the placeholder
        // tells that no file came into being. Writing is left to the export command.
        QCOMPARE(readAll(path), exists ? QByteArray("alt") : QByteArray("<unreadable>"));
    }

    // The export command writes the marked notes sorted by text; a second store imports them
    // with every field equal.
    void exportThenImportIntoAnotherStore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alle.tvl"));
        NoteList notes;
        // The notes differ in alignment, colour and the style flags, so a field that is dropped or
        // swapped on the way shows up. One text has two lines, so the line break makes the trip as
        // well.
        NoteData b = note(QStringLiteral("b"));
        b.bold = true;
        b.foreground = true;
        b.alignment = NoteAlignment::Right;
        NoteData a = note(QStringLiteral("A\r\nzweite Zeile"));
        a.color = NoteColor::Red;
        a.italic = true;
        a.underlined = true;
        NoteData c = note(QStringLiteral("c"));
        notes.add(b);
        notes.add(a);
        notes.add(c);
        FakeMessageBox boxes;
        ExportCommand exporter(notes);
        // The callback acts on the open dialog. Its rows follow the sorted texts "A...", "b", "c"
        // and not the order of adding, which was b, a, c; row 2 is therefore the note c.
        runAnd<ExportCommand, ExportDialog>(exporter, [&](ExportDialog* d) {
            QTest::keyClicks(child<QLineEdit>(d, "txtPfad"), path);
            clickRow(child<QListWidget>(d, "lstNotizen"), 2); // unmark c
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        // The command gives up its dialog when the run ends, and a further run starts with a new
        // one.
        QVERIFY(!exporter.dialog());
        QVERIFY(boxes.shown.isEmpty());

        // From here on the file is the one link to the exported notes: the sink starts empty and
        // the importer gets nothing but the path.
        FakeNoteSink store;
        ImportCommand importer(store);
        FakeFileDialog files;
        files.answers = {path};
        runAnd<ImportCommand, ImportDialog>(importer, [&](ImportDialog* d) {
            QTest::mouseClick(child<QToolButton>(d, "cmdDurchsuchen"), Qt::LeftButton);
            QCOMPARE(listTexts(d), (QStringList{"A zweite Zeile", "b"}));
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        QCOMPARE(store.calls.size(), 1);
        // Compares whole records, not just texts. The order {a, b} is that of the file, which the
        // export wrote sorted although b was added first.
        QCOMPARE(store.calls.first(), (QList<NoteData>{a, b}));
        QCOMPARE(notes.noteEntries().size(), 3); // the exported notes stay
    }

    // The note goes away between the listing and OK, so the dialog hands over a key that no longer
    // exists. The export then fails as a whole: the note "a", still there, is not written alone,
    // and the old file survives although overwriting it was allowed.
    void exportOfANoteDeletedMeanwhileWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alt.tvl"));
        QVERIFY(writeFileBytes(path, "alter Inhalt"));
        NoteList notes;
        notes.add(QStringLiteral("a"));
        const QString gone = notes.add(QStringLiteral("b"));
        FakeMessageBox boxes;
        boxes.setNextAnswer(Platform::MsgResult::Yes); // overwrite
        ExportCommand exporter(notes);
        runAnd<ExportCommand, ExportDialog>(exporter, [&](ExportDialog* d) {
            child<QLineEdit>(d, "txtPfad")->setText(path);
            // Must happen while the dialog is open. Removed earlier, the note would not be listed,
            // and the export would simply succeed without it.
            notes.remove(gone);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        // The first box is the overwrite question, answered Yes above, the second the error
        // report.
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown.at(1).title, QStringLiteral("Fehler"));
        QCOMPARE(boxes.shown.at(1).text,
                 QStringLiteral("Beim Exportieren der Notiz(en) ist ein Fehler aufgetreten.\r\n"
                                "Möglicherweise existiert eine zum Exportieren vorgesehene Notiz "
                                "nicht mehr oder der Dateiname ist ungültig."));
        QCOMPARE(boxes.shown.at(1).icon, Platform::MsgIcon::Critical);
        // The missing note has to be noticed before the old content is touched; opening the file
        // for writing first would already have emptied it.
        QCOMPARE(readAll(path), QByteArray("alter Inhalt"));
    }

    // A record with an empty text ends the reading of a file (see filesWithoutRecords), so writing
    // it would hide "b" behind it. It is skipped instead, and the message counts both sides: of
    // three notes, one is left out and two are exported.
    void exportLeavesOutEmptyNotesAndSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("neu.tvl"));
        NoteList notes;
        notes.add(QStringLiteral("a"));
        notes.add(QString()); // arrived over the network
        notes.add(QStringLiteral("b"));
        FakeMessageBox boxes;
        ExportCommand exporter(notes);
        runAnd<ExportCommand, ExportDialog>(exporter, [&](ExportDialog* d) {
            child<QLineEdit>(d, "txtPfad")->setText(path);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        QCOMPARE(texts(readNotesFromExportFile(path).value()), (QStringList{"a", "b"}));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).icon, Platform::MsgIcon::Warning);
        QVERIFY(boxes.shown.at(0).text.startsWith(
            QStringLiteral("Eine Notiz ohne Text wurde nicht exportiert")));
        QVERIFY(boxes.shown.at(0).text.endsWith(
            QStringLiteral("Die übrigen 2 Notizen wurden exportiert.")));
    }

    // Before a character is lost to Windows-1252, the user hears which notes lose what; "Ja"
    // writes them with "?" in its place, "Nein" leaves the file as it was.
    void exportAsksBeforeCharactersAreLost_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("Ja") << true;
        QTest::newRow("Nein") << false;
    }
    // Calls exportNotes() directly, without the dialog. The overwrite question belongs to the
    // dialog, so although the file exists, the one box counted here is the question about lost
    // characters.
    void exportAsksBeforeCharactersAreLost()
    {
        QFETCH(bool, goOn);
        QTemporaryDir dir;
        // The target already holds a note, so that "Nein" can be checked byte for byte against the
        // earlier content.
        const QString path = exportFileOf(dir, "alt.tvl", {note("alt")});
        const QByteArray before = readAll(path);
        NoteList notes;
        notes.add(QStringLiteral("Brot und Käse"));
        notes.add(QString::fromUtf8("Erledigt ✓ \U0001F600"));
        FakeMessageBox boxes;
        boxes.setNextAnswer(goOn ? Platform::MsgResult::Yes : Platform::MsgResult::No);
        ExportCommand exporter(notes);
        QCOMPARE(exporter.exportNotes(path, {"1", "2"}), goOn);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Zeichen gehen verloren"));
        QCOMPARE(boxes.shown.at(0).icon, Platform::MsgIcon::Question);
        QCOMPARE(boxes.shown.at(0).buttons, Platform::MsgButtons::YesNo);
        // The message quotes the start of the note followed by dots, then lists the lost
        // characters in brackets with spaces between them.
        QVERIFY2(boxes.shown.at(0).text.contains(
                     QString::fromUtf8("\"Erledigt ✓ \U0001F600...\" (✓ \U0001F600)")),
                 qPrintable(boxes.shown.at(0).text));
        // The "ä" of the other note exists in Windows-1252, so that note loses nothing and must
        // not be named.
        QVERIFY(!boxes.shown.at(0).text.contains(QStringLiteral("Brot")));
        if (goOn) {
            // The emoji lies outside the basic plane and takes two UTF-16 units in a QString, yet
            // it has to become one "?". The 13 units of "Erledigt ✓ 😀" thus come back as the 12 of
            // "Erledigt ? ?".
            QCOMPARE(
                texts(readNotesFromExportFile(path).value()),
                (QStringList{QStringLiteral("Brot und Käse"), QStringLiteral("Erledigt ? ?")}));
        } else {
            QCOMPARE(readAll(path), before);
        }
    }

    // The euro sign, the German quotation marks and the dash are in Windows-1252 but not in
    // Latin-1. A check or conversion based on Latin-1 would raise the question here or lose these
    // characters.
    void exportOfWhatWindows1252HoldsAsksNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("neu.tvl"));
        NoteList notes;
        notes.add(QString::fromUtf8("5 € für „Käse“ – gut"));
        FakeMessageBox boxes;
        ExportCommand exporter(notes);
        QVERIFY(exporter.exportNotes(path, {"1"}));
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(texts(readNotesFromExportFile(path).value()),
                 QStringList{QString::fromUtf8("5 € für „Käse“ – gut")});
    }

    // A path that is typed does not pass through browse() and its check for write protection. The
    // export command therefore meets the protected file itself and has to report the failure and
    // leave the content alone.
    void exportFailureOnAReadOnlyTypedPath()
    {
        QTemporaryDir dir;
        const QString path = exportFileOf(dir, "gesperrt.tvl", {note("alt")});
        const QByteArray before = readAll(path);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        NoteList notes;
        notes.add(QStringLiteral("neu"));
        FakeMessageBox boxes;
        ExportCommand exporter(notes);
        QVERIFY(!exporter.exportNotes(path, {"1"}));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Fehler"));
        QCOMPARE(readAll(path), before);
        // Gives write permission back so that the temporary folder can be cleaned up on Windows
        // too.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    void importDialogAsDesigned()
    {
        FakeScreen screen(24, 15, 15);
        ImportDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Importieren"));
        QCOMPARE(dialog.helpPage(), QStringLiteral("ch3_import.html"));
        QCOMPARE(child<QGroupBox>(&dialog, "Frame1")->title(), QStringLiteral("Datei"));
        QCOMPARE(child<QGroupBox>(&dialog, "Frame2")->title(),
                 QStringLiteral("Enthaltene Notizen"));
        QCOMPARE(child<QGroupBox>(&dialog, "Frame3")->title(), QStringLiteral("Vorschau"));
        // Searched with findChild because null is the wanted result: the refresh button belongs to
        // the export dialog, where the note list can change, and not to this one.
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("cmdRefresh")), nullptr);
        QCOMPARE(child<QListWidget>(&dialog, "lstNotizen")->parentWidget(),
                 child<QGroupBox>(&dialog, "Frame2"));
        auto* preview = child<QPlainTextEdit>(&dialog, "txtNotiz");
        QCOMPARE(preview->toPlainText(), QStringLiteral("Keine Vorschau möglich."));
        QVERIFY(!preview->isEnabled());
        QVERIFY(preview->isReadOnly());
        // Asks for the Disabled colour group, since that is the one a disabled widget is painted
        // with.
        QCOMPARE(preview->palette().color(QPalette::Disabled, QPalette::Base),
                 QColor(0xFE, 0xFE, 0x94));
        QVERIFY(!child<QPushButton>(&dialog, "cmdOK")->isEnabled());
    }

    // Every change of the path reads the file again.
    void typingThePathReadsTheFileAtEveryKeystroke()
    {
        QTemporaryDir dir;
        const QString path = exportFileOf(dir, "n.tvl", {note("eins\tzwei\ndrei"), note("vier")});
        ImportDialog dialog;
        auto* field = child<QLineEdit>(&dialog, "txtDatei");
        auto* ok = child<QPushButton>(&dialog, "cmdOK");
        // Everything but the last letter: the path ends in ".tv" and names no file, so nothing may
        // be listed. The next key completes it, and the list has to fill without Enter or a change
        // of focus.
        QTest::keyClicks(field, path.chopped(1));
        QCOMPARE(dialog.entryCount(), 0);
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(field, path.right(1));
        // The tab and the line break in the first text each became one space in the label.
        QCOMPARE(listTexts(&dialog), (QStringList{"eins zwei drei", "vier"}));
        QVERIFY(ok->isEnabled());
        QVERIFY(child<QPlainTextEdit>(&dialog, "txtNotiz")->isEnabled());
        // Back to a path without a file. The entries read a moment ago must go, or OK would offer
        // notes of a file that the field no longer names.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(dialog.entryCount(), 0);
        QVERIFY(!ok->isEnabled());
        QCOMPARE(child<QPlainTextEdit>(&dialog, "txtNotiz")->toPlainText(),
                 QStringLiteral("Keine Vorschau möglich."));
    }

    void previewShowsTheRecordsFormattingAndColour()
    {
        FakeScreen screen(24);
        QTemporaryDir dir;
        // The two records contrast in colour, size, bold and italic, so formatting left over from
        // the one shown before would be seen after the switch.
        NoteData first = note(QStringLiteral("erste\r\nZeile"));
        first.color = NoteColor::Blue;
        first.fontSize = 20;
        first.bold = true;
        first.underlined = true;
        NoteData second = note(QStringLiteral("zweite"));
        second.color = NoteColor::Red;
        second.italic = true;
        second.fontSize = 9;
        const QString path = exportFileOf(dir, "p.tvl", {first, second});
        ImportDialog dialog;
        dialog.show();
        // Shown without a modal loop, so the steps below can run and be checked in plain sequence.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        child<QLineEdit>(&dialog, "txtDatei")->setText(path);
        auto* preview = child<QPlainTextEdit>(&dialog, "txtNotiz");
        auto* list = child<QListWidget>(&dialog, "lstNotizen");
        // Loading a file makes its first record current without a click, and the preview follows
        // the current row.
        QCOMPARE(list->currentRow(), 0);
        // The record holds "\r\n", but the text widget reports its line break as "\n".
        QCOMPARE(preview->toPlainText(), QStringLiteral("erste\nZeile"));
        QCOMPARE(preview->font().family(), QStringLiteral("Arial"));
        QCOMPARE(preview->font().pointSize(), 20);
        QVERIFY(preview->font().bold());
        QVERIFY(!preview->font().italic());
        QVERIFY(preview->font().underline());
        QCOMPARE(preview->palette().color(QPalette::Base), QColor(37, 189, 255));

        // One click does two things: it makes the row current, which changes the preview, and it
        // toggles the row's mark, which was set on loading.
        clickRow(list, 1);
        QCOMPARE(preview->toPlainText(), QStringLiteral("zweite"));
        QCOMPARE(preview->font().pointSize(), 9);
        QVERIFY(preview->font().italic());
        QVERIFY(!preview->font().bold());
        QCOMPARE(preview->palette().color(QPalette::Base), QColor(255, 128, 128));
        QVERIFY(!dialog.isMarked(1)); // the click also toggled its mark

        // "Keine" disables OK but keeps the preview.
        QTest::mouseClick(child<QPushButton>(&dialog, "cmdKeine"), Qt::LeftButton);
        // OK depends on the marks, the preview on the current row, so removing the marks leaves
        // the second record on show.
        QVERIFY(!child<QPushButton>(&dialog, "cmdOK")->isEnabled());
        QCOMPARE(preview->toPlainText(), QStringLiteral("zweite"));
        QVERIFY(preview->isEnabled());
    }

    // Files with nothing to import: the empty list and the no-preview state.
    void filesWithoutRecords_data()
    {
        // The contents are given directly as bytes, because the export writer would not produce
        // broken files. fromHex() skips characters that are not hex digits, so the spaces merely
        // group the bytes for reading.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        // The record after the one with an empty text is not listed.
        QTest::newRow("first record has an empty text") << QByteArray::fromHex(
            "0000 0300616263 1400 30312E30322E323030332C2031303A32303A3330 A0050000 "
            "400B0000 970E0000 6F090000 FFFF0000 00000000 0C000000 FFFF 0000 0000 FFFF");
        QTest::newRow("cut short") << QByteArray::fromHex("0500616263");
    }
    // Loads a good file before the one under test. The dialog then has a list, a preview and an
    // enabled OK to take back, which a dialog that had just been opened would not show.
    void filesWithoutRecords()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString good = exportFileOf(dir, "gut.tvl", {note("x")});
        const QString path = dir.filePath(QStringLiteral("nichts.tvl"));
        QVERIFY(writeFileBytes(path, content));
        ImportDialog dialog;
        auto* field = child<QLineEdit>(&dialog, "txtDatei");
        field->setText(good); // a preview first, to see it go
        field->setText(path);
        QCOMPARE(dialog.entryCount(), 0);
        QVERIFY(!child<QPushButton>(&dialog, "cmdOK")->isEnabled());
        auto* preview = child<QPlainTextEdit>(&dialog, "txtNotiz");
        QVERIFY(!preview->isEnabled());
        QCOMPARE(preview->toPlainText(), QStringLiteral("Keine Vorschau möglich."));
        // The notice has its own look, 8 point italic. The record shown before was set in 14
        // point, so these checks fail if its font stays behind.
        QCOMPARE(preview->font().pointSize(), 8);
        QVERIFY(preview->font().italic());
        QVERIFY(!preview->font().bold());
        QVERIFY(!preview->font().underline());
    }

    void importsTheMarkedRecordsInFileOrder_data()
    {
        // Row numbers to click, counted from 0 in the order of the file. Records start out marked,
        // so a click takes the mark away: {0, 1} out of c, a, b leaves just "b".
        QTest::addColumn<QList<int>>("unmark");
        QTest::addColumn<QStringList>("imported");
        QTest::newRow("all three") << QList<int>{} << QStringList{"c", "a", "b"};
        QTest::newRow("first and third") << QList<int>{1} << QStringList{"c", "b"};
        QTest::newRow("only the last") << QList<int>{0, 1} << QStringList{"b"};
    }
    // The file holds c, a, b on purpose: unlike the export dialog, the import keeps this order
    // both in the list and in what it hands on.
    void importsTheMarkedRecordsInFileOrder()
    {
        QFETCH(QList<int>, unmark);
        QFETCH(QStringList, imported);
        QTemporaryDir dir;
        const QString path = exportFileOf(dir, "drei.tvl", {note("c"), note("a"), note("b")});
        FakeNoteSink sink;
        ImportCommand importer(sink);
        bool result = false;
        // importWithDialog() blocks until the dialog closes, so the user's part is queued first.
        // The zero timer fires once the dialog's event loop runs, and by then importer.dialog() is
        // set.
        QTimer::singleShot(0, &importer, [&] {
            ImportDialog* d = importer.dialog();
            child<QLineEdit>(d, "txtDatei")->setText(path);
            for (int row : unmark) {
                clickRow(child<QListWidget>(d, "lstNotizen"), row);
            }
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        result = importer.importWithDialog();
        QVERIFY(result);
        // The marked records arrive together in one call, not one call per note.
        QCOMPARE(sink.calls.size(), 1);
        QCOMPARE(texts(sink.calls.first()), imported);
    }

    // The note "a" was listed and marked, yet the sink receives none: the records are read from
    // the file again at OK and not taken from the list. The import still counts as done and
    // returns true.
    void importWhenTheFileVanishedAfterListing()
    {
        QTemporaryDir dir;
        const QString path = exportFileOf(dir, "weg.tvl", {note("a")});
        FakeNoteSink sink;
        ImportCommand importer(sink);
        QTimer::singleShot(0, &importer, [&] {
            ImportDialog* d = importer.dialog();
            child<QLineEdit>(d, "txtDatei")->setText(path);
            QFile::remove(path);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        QVERIFY(importer.importWithDialog());
        // Still handed on (the board saves and stacks), with no note.
        QCOMPARE(sink.calls, QList<QList<NoteData>>{{}});
    }

    // Closing the window counts as cancelling. The sink is not called at all, in contrast to the
    // vanished file above, where it gets one call with an empty list.
    void cancelledImportHandsOnNothing()
    {
        QTemporaryDir dir;
        const QString path = exportFileOf(dir, "a.tvl", {note("a")});
        FakeNoteSink sink;
        ImportCommand importer(sink);
        QTimer::singleShot(0, &importer, [&] {
            ImportDialog* d = importer.dialog();
            child<QLineEdit>(d, "txtDatei")->setText(path);
            d->close();
        });
        QVERIFY(!importer.importWithDialog());
        QVERIFY(sink.calls.isEmpty());
        QVERIFY(!importer.dialog());
    }

    // Three items, three outcomes: a readable file is imported, a missing one reported as an
    // error, and an empty item opens the import dialog, where b.tvl is picked.
    void startupImportTellsEachItemInABoxAsItIsRead()
    {
        QTemporaryDir dir;
        const QString a = exportFileOf(dir, "a.tvl", {note("a")});
        const QString b = exportFileOf(dir, "b.tvl", {note("b")});
        const QString missing = dir.filePath(QStringLiteral("fehlt.tvl"));
        FakeMessageBox boxes;
        FakeNoteSink sink;
        // Stays at -1 if the dialog does not come up, which is no possible number of boxes.
        int boxesBeforeTheDialog = -1;
        // Has to be set up before importAtStartup(), which does not return until the dialog has
        // been answered.
        whenWaiting<ImportDialog>([&](ImportDialog* d) {
            boxesBeforeTheDialog = int(boxes.shown.size());
            child<QLineEdit>(d, "txtDatei")->setText(b);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        ImportCommand::importAtStartup({a, missing, QString()}, sink);

        // The boxes for both files came before the dialog opened, so messages are not saved up
        // until the end.
        QCOMPARE(boxesBeforeTheDialog, 2);
        QCOMPARE(boxes.titles(), (QStringList{"Importieren erfolgreich", "Fehler beim Importieren",
                                              "Importieren erfolgreich"}));
        QCOMPARE(boxes.shown.at(0).text, QStringLiteral("Die Notizen aus ") + a +
                                             QStringLiteral(" wurden erfolgreich importiert."));
        QCOMPARE(boxes.shown.at(1).text, QStringLiteral("Beim Importieren der Notizen aus ") +
                                             missing +
                                             QStringLiteral(" ist ein Fehler aufgetreten."));
        const Platform::MsgIcon icons[] = {Platform::MsgIcon::Information,
                                           Platform::MsgIcon::Critical,
                                           Platform::MsgIcon::Information};
        // Boxes and icons are matched by position; the title comparison above has made sure that
        // there are exactly three.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(boxes.shown.at(i).icon, icons[i]);
            QCOMPARE(boxes.shown.at(i).buttons, Platform::MsgButtons::Ok);
        }
        // The file's notes before the dialog's, each handed on once.
        QCOMPARE(sink.calls.size(), 2);
        QCOMPARE(texts(sink.calls.at(0)), QStringList{"a"});
        QCOMPARE(texts(sink.calls.at(1)), QStringList{"b"});
    }

    // A file cut inside its third record: every way of importing it gives the two whole records
    // before the cut and the same warning that the rest was damaged.
    void aCutFileGivesTheSameOnEveryPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("import dialog") << QStringLiteral("dialog");
        QTest::newRow("command line") << QStringLiteral("command line");
        QTest::newRow("hand-over") << QStringLiteral("hand-over");
    }
    // Sends one damaged file through the import dialog, the startup import or the hand-over. They
    // share the sink and the boxes, so one set of checks at the end holds them to the same result.
    void aCutFileGivesTheSameOnEveryPath()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString whole = exportFileOf(dir, "ganz.tvl", {note("a"), note("b"), note("c")});
        const QByteArray bytes = fileBytes(whole);
        const QString cut = dir.filePath(QStringLiteral("kaputt.tvl"));
        // The cut must be shorter than the last record to fall inside it. The creation time alone
        // has 20 characters, so a record is longer than the 20 bytes taken off, and the second one
        // stays whole.
        QVERIFY(writeFileBytes(cut, bytes.left(bytes.size() - 20)));
        FakeMessageBox boxes;
        FakeNoteSink sink;
        if (path == u"dialog") {
            ImportCommand importer(sink);
            // Noted while the dialog is open and compared later: the user sees the two whole
            // records before deciding to import.
            QStringList listed;
            QTimer::singleShot(0, &importer, [&] {
                ImportDialog* d = importer.dialog();
                child<QLineEdit>(d, "txtDatei")->setText(cut);
                listed = listTexts(d);
                QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
            });
            QVERIFY(importer.importWithDialog());
            QCOMPARE(listed, (QStringList{"a", "b"}));
        } else if (path == u"command line") {
            ImportCommand::importAtStartup({cut}, sink);
        } else {
            importHandedOverFiles({cut}, sink);
            // Told after the handler returned (the second start gets its answer first).
            QVERIFY(boxes.shown.isEmpty());
            // Runs the event loop until the box has come or the time limit is reached. A plain
            // comparison would still find none, as the message is sent later from the loop.
            QTRY_COMPARE(boxes.shown.size(), 1);
        }
        QCOMPARE(sink.calls.size(), 1);
        QCOMPARE(texts(sink.calls.first()), (QStringList{"a", "b"}));
        // The warning stands alone. On the command line a whole file brings "Importieren
        // erfolgreich"; for a damaged one that message must not appear as well.
        QCOMPARE(boxes.titles(), QStringList{"Datei beschädigt"});
        QCOMPARE(boxes.shown.first().text,
                 QStringLiteral("Die Datei ") + cut +
                     QStringLiteral(" ist beschädigt.\r\nNur die vollständigen Notizen vor der "
                                    "beschädigten Stelle konnten gelesen werden, der Rest der "
                                    "Datei ist unlesbar."));
        QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Warning);
    }

    // Starts the command again from inside its own open dialog. The second run must neither
    // replace that dialog nor open a modal one of its own, which would block the callback before
    // it reaches OK.
    void secondRunWhileTheDialogIsOpenKeepsTheFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.tvl"));
        NoteList notes;
        notes.add(QStringLiteral("a"));
        FakeMessageBox boxes;
        ExportCommand exporter(notes);
        ExportDialog* second = nullptr;
        runAnd<ExportCommand, ExportDialog>(exporter, [&](ExportDialog* d) {
            child<QLineEdit>(d, "txtPfad")->setText(path);
            exporter.run(); // returns at once
            second = exporter.dialog();
            QCOMPARE(d->state(), DialogState::Waiting);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        // Still null if the callback did not get past the second run, or if that run had cleared
        // the command's dialog.
        QVERIFY(second);
        // The path typed before the second run was used and the note kept its mark, so the first
        // dialog finished undisturbed.
        QCOMPARE(texts(readNotesFromExportFile(path).value()), QStringList{"a"});
    }
};

// The include after this line is needed because the Q_OBJECT class is defined in a source file and
// not in a header. Without the generated code there would be no metaobject, and Qt Test finds the
// slots through it.
TAVLIN_TEST_MAIN(tst_ExchangeDialogs)
#include "tst_exchangedialogs.moc"
