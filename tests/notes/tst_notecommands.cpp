/*
 * Drives the note commands of a NoteBoard (new, edit, delete, minimize all and its undo, quitting)
 * through the real editor dialog with simulated keys and clicks. The results are checked in three
 * places: the note windows, the collection in memory, and the store file as a second NoteStore
 * reads it back. New and edit block until their editor closes, so the steps inside the dialog are
 * queued as a zero timer before the command starts. Windows and editors go away through deferred
 * deletion, so a test has to deliver those events before it can expect a pointer to be null.
 */
#include "app/application.h"
#include "app/noteboard.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/noteeditordialog.h"
#include "notewindow/notewindow.h"
#include "support/samplenote.h"
#include "support/testenv.h"
#include "tray/trayicon.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

namespace {

// Builds a note whose fields all follow from i except the top edge, so notes can be told apart and
// expected values recomputed by calling sample(i) again. sample(2), for instance, is "Notiz 2"
// created at 10:02:00, size 12, not bold, alignment 2, palette entry 2, left edge 2100.
NoteData sample(int i)
{
    NoteData d;
    d.text = QStringLiteral("Notiz %1").arg(i);
    d.creationTime = QStringLiteral("01.02.24, 10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
    // The modulo wraps the index, so sample(4) has the same colour as sample(0) and sample(5) the
    // same as sample(1).
    d.color = NoteColor::Palette[i % 4];
    d.fontSize = 10 + i;
    d.bold = i % 2;
    d.alignment = i % 3;
    // Positions are in twips, not pixels. With the 15 twips per pixel of the fake screen, one step
    // of 300 moves the note 20 pixels to the right.
    d.left = 1500 + 300 * i;
    d.top = 1500;
    return d;
}

// A store file of its own and the board on it.
struct BoardFixture {
    // The order of these members matters: each one is built from the one before it, and
    // destruction runs backwards, so the board goes before the collection and the store it works
    // on, and the file goes last.
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteBoard board{notes};
};

// Puts the note on the board (shown, stacked and saved) and returns its window.
NoteWindow* addNote(NoteBoard& board, const NoteData& d)
{
    board.addNotes({d});
    // New notes are appended to the key order, so the last key belongs to the note just added.
    // This holds for one note per call.
    return board.window(board.collection().keys().last());
}

// What the store holds, read by a fresh run on the same file.
QList<NoteData> storedNotes(const TempStoreFile& file)
{
    // Let windows closed with deleteLater go first, as the event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A separate store object reads the file from scratch, so changes that exist only in the
    // board's memory do not show up here. That is what lets the tests tell "changed" from "saved".
    NoteStore store(file.path());
    QList<NoteData> out;
    for (const NoteEntry& e : store.load()) {
        out.append(e.data);
    }
    return out;
}

// Same reading as storedNotes, including its delivery of pending deletions, so a closed window is
// destroyed once this returns. Several tests check their QPointer right after it for that reason.
QStringList storedTexts(const TempStoreFile& file)
{
    QStringList texts;
    for (const NoteData& d : storedNotes(file)) {
        texts.append(d.text);
    }
    return texts;
}

// The editor's controls, by the names the help pages use.
QPlainTextEdit* messageBox(NoteEditorDialog* e)
{
    return child<QPlainTextEdit>(e, QStringLiteral("txtMessage"));
}
QPushButton* okButton(NoteEditorDialog* e)
{
    return child<QPushButton>(e, QStringLiteral("cmdOK"));
}
QPushButton* cancelButton(NoteEditorDialog* e)
{
    return child<QPushButton>(e, QStringLiteral("cmdAbbrechen"));
}
// The index equals the stored alignment value: 0 is left, 1 is right, 2 is centred.
QRadioButton* alignmentOption(NoteEditorDialog* e, int i)
{
    return child<QRadioButton>(e, QStringLiteral("optAusrichtung%1").arg(i));
}
// Index 0 is underline, 1 is bold and 2 is italic. These are independent check boxes, so a click
// toggles the present state instead of setting it.
QCheckBox* styleCheck(NoteEditorDialog* e, int i)
{
    return child<QCheckBox>(e, QStringLiteral("chkForm%1").arg(i));
}
// The index is the position in NoteColor::Palette: 0 yellow, 1 green, 2 red, 3 blue.
QRadioButton* colorOption(NoteEditorDialog* e, int i)
{
    return child<QRadioButton>(e, QStringLiteral("optFarbe%1").arg(i));
}
QSpinBox* sizeSpin(NoteEditorDialog* e)
{
    return child<QSpinBox>(e, QStringLiteral("updwnSchriftgrad"));
}

// Runs `withEditor` once the command has opened its editor, then runs the command.
void withEditorOpen(NoteBoard& board, std::function<void(NoteEditorDialog*)> withEditor,
                    std::function<void()> command)
{
    // The timer has to be queued before the command runs, because the command does not return
    // while its editor waits. The timer then fires in that inner event loop, when board.editor()
    // is set. withEditor must end the wait by confirming, cancelling or rejecting, or command()
    // stays blocked. The callback is copied into the timer, but the board is held by reference.
    QTimer::singleShot(0, [&board, withEditor] {
        NoteEditorDialog* editor = board.editor();
        QVERIFY(editor);
        // QVERIFY returns only from this lambda when it fails. The test function itself goes on
        // after command().
        QVERIFY(editor->isWaiting());
        withEditor(editor);
    });
    command();
}

// Takes the three ways a user can leave the dialog without confirming. Any value other than
// "button" or "escape" ends in close(), so a mistyped data row would silently test the close box.
void cancelEditor(NoteEditorDialog* editor, const QString& how)
{
    if (how == "button") {
        QTest::mouseClick(cancelButton(editor), Qt::LeftButton);
    } else if (how == "escape") {
        // The key is sent to the text field, where the focus would be while typing, so this also
        // shows that the field does not swallow Escape.
        QTest::keyClick(messageBox(editor), Qt::Key_Escape);
    } else {
        editor->close();
    }
}

// The user moves the note by hand: the collection takes the new place, nothing is saved yet.
void moveByHand(NoteWindow* note, int dxPixels)
{
    // The distance is in pixels while the collection keeps twips, so the left edge in the
    // collection grows by dxPixels * 15. Tests use this as a marker: if the file later shows the
    // new place, some command has saved.
    note->move(note->pos() + QPoint(dxPixels, 0));
}

} // namespace

// Each private slot is one test with a board and a store file of its own, so tests do not depend
// on the order they run in. Slots ending in _data supply the rows for the slot of the same name,
// which then runs once per row.
class tst_NoteCommands : public QObject {
    Q_OBJECT

private:
    // Fixes the scale at 15 twips per pixel in both directions for the whole class. The factors of
    // 15 in the expected positions and heights rest on it.
    FakeScreen m_screen{24, 15, 15};
    // A fixed time, so the creation time of a new note can be compared exactly.
    FakeClock m_clock{QDateTime(QDate(2002, 12, 17), QTime(14, 3, 27))};

private Q_SLOTS:
    // Qt Test calls this after each test function and data row. It runs after the local objects of
    // the test are gone and destroys whatever they left for deferred deletion, so no window
    // reaches the next test.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Follows one new note from the empty editor to the file. Two notes exist beforehand so that
    // the new one can be seen to take the next key and the last place.
    void newNoteIsCreatedShownAndSaved()
    {
        FakeMessageBox boxes;
        BoardFixture f;
        NoteBoard& board = f.board;
        addNote(board, sample(0));
        addNote(board, sample(1));
        QVERIFY(board.collection().save());
        withEditorOpen(
            board,
            [](NoteEditorDialog* e) {
                QCOMPARE(e->windowTitle(), QStringLiteral("Neue Notiz"));
                // The design state.
                QCOMPARE(messageBox(e)->toPlainText(), QString());
                // With no text there is nothing to confirm. Typing enables the button, which the
                // click on OK further down relies on.
                QVERIFY(!okButton(e)->isEnabled());
                QVERIFY(alignmentOption(e, 0)->isChecked() && colorOption(e, 0)->isChecked());
                QCOMPARE(sizeSpin(e)->value(), 12);
                QTest::keyClicks(messageBox(e), QStringLiteral("Neu"));
                // Return inserts a line break in the text field and does not trigger OK. The note
                // stores that break as "\r\n", as the comparison after the command shows.
                QTest::keyClick(messageBox(e), Qt::Key_Return);
                QTest::keyClicks(messageBox(e), QStringLiteral("Zeile"));
                QTest::mouseClick(styleCheck(e, 2), Qt::LeftButton);
                QTest::mouseClick(alignmentOption(e, 1), Qt::LeftButton);
                QTest::mouseClick(colorOption(e, 1), Qt::LeftButton);
                sizeSpin(e)->setValue(20);
                QTest::mouseClick(okButton(e), Qt::LeftButton);
            },
            [&board] { board.newNote(); });

        QCOMPARE(board.collection().count(), 3);
        const QString key = board.collection().keys().at(2); // appended after the notes there were
        QCOMPARE(key, QStringLiteral("3"));
        // The counter follows the highest key given out: two notes used 1 and 2, so the new one
        // takes 3.
        QCOMPARE(board.collection().lastKeyNumber(), 3);
        NoteWindow* note = board.window(key);
        QCOMPARE(note->text(), QStringLiteral("Neu\r\nZeile"));
        QVERIFY(note->isItalic());
        QVERIFY(!note->isBold());
        QVERIFY(!note->isUnderlined());
        QCOMPARE(note->alignment(), NoteAlignment::Right);
        QCOMPARE(note->fontSize(), 20);
        QCOMPARE(note->color(), NoteColor::Green);
        QCOMPARE(note->creationTime(), Platform::creationTimeText(m_clock.time));
        QVERIFY(note->isVisible());
        // A new note starts as an ordinary window. The property and the actual window flag are
        // both checked, since they could drift apart.
        QVERIFY(!note->isForeground());
        QVERIFY(!(note->windowFlags() & Qt::WindowStaysOnTopHint));
        // The board holds what the window shows, and has given the note its sync id.
        QCOMPARE(withoutSyncId(*board.collection().note(key)), note->data());
        QVERIFY(!board.collection().note(key)->syncId.isEmpty());
        QVERIFY(boxes.shown.isEmpty());

        // Saved, and written last.
        const QList<NoteData> stored = storedNotes(f.file);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.last().text, QStringLiteral("Neu\r\nZeile"));
        QCOMPARE(stored.last().color, NoteColor::Green);
        QCOMPARE(stored.last().creationTime, note->creationTime());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(board.editor(), nullptr); // unloaded
    }

    // The final position of a new window may be known only after it is shown, so its first move is
    // saved without any gesture. Later moves change only the memory until something else saves.
    void whereTheWindowSystemPutsANewNoteIsStored()
    {
        FakeScreen screen(24, 15, 15);
        BoardFixture f;
        NoteBoard& board = f.board;
        withEditorOpen(
            board,
            [](NoteEditorDialog* e) {
                QTest::keyClicks(messageBox(e), QStringLiteral("Platz"));
                QTest::mouseClick(okButton(e), Qt::LeftButton);
            },
            [&board] { board.newNote(); });
        QCOMPARE(board.collection().count(), 1);
        NoteWindow* note = board.window(board.collection().keys().first());
        // The window manager places the new window after it is shown.
        note->move(321, 123);
        // 321 pixels are 4815 twips and 123 pixels are 1845. No save is called here, so the values
        // can only have come from the move itself.
        QCOMPARE(storedNotes(f.file).first().left, 321.0 * 15);
        QCOMPARE(storedNotes(f.file).first().top, 123.0 * 15);
        // Only that first placement saves by itself; later moves are saved by their gestures.
        note->move(400, 200);
        // The second move would give 6000 twips, but the file still holds 4815.
        QCOMPARE(storedNotes(f.file).first().left, 321.0 * 15);
    }

    // The window height of a new note follows its text, and the collection must hold the fitted
    // height, not the one the window had before.
    void newNoteIsFittedToItsText()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        withEditorOpen(
            board,
            [](NoteEditorDialog* e) {
                messageBox(e)->setPlainText(QStringLiteral("eins\nzwei\ndrei\nvier\nfünf"));
                QTest::mouseClick(okButton(e), Qt::LeftButton);
            },
            [&board] { board.newNote(); });
        QCOMPARE(board.collection().count(), 1);
        NoteWindow* note = board.window(board.collection().keys().first());
        const double fitted = note->geometryTwips().height();
        // Exact comparison of doubles is intended: the collection should hold the very value the
        // window reports, not one converted a second time.
        QCOMPARE(board.collection().note(board.collection().keys().first())->height, fitted);
        // A note of one line is lower than one of five.
        NoteWindow other;
        other.setText(QStringLiteral("eins"));
        other.fitHeightToText();
        QVERIFY(fitted > other.geometryTwips().height());
        // Fitting again must change nothing. That proves the height was already the fitted one and
        // not just larger than a one-line note.
        note->fitHeightToText();
        QCOMPARE(note->geometryTwips().height(), fitted);
    }

    void firstNewNoteGetsKeyOne()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        withEditorOpen(
            board,
            [](NoteEditorDialog* e) {
                QTest::keyClicks(messageBox(e), QStringLiteral("x"));
                okButton(e)->click();
            },
            [&board] { board.newNote(); });
        // Keys count from 1, not 0, in an empty collection.
        QCOMPARE(board.collection().keys().at(0), QStringLiteral("1"));
    }

    void newNoteCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abbrechen") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    // Cancelling must leave no trace: no note, no used key number and no write to the file. It
    // runs once for each way of leaving the dialog.
    void newNoteCancelled()
    {
        QFETCH(QString, how);
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* existing = addNote(board, sample(0));
        QVERIFY(board.collection().save());
        // The note goes from 1500 to 1500 + 500 * 15 = 9000 twips in memory, while the file keeps
        // 1500. Reading 1500 at the end therefore proves that the cancelled command did not save.
        moveByHand(existing, 500); // not saved: a save by the command would show here
        QCOMPARE(board.collection().note(board.collection().keys().first())->left,
                 sample(0).left + 500 * 15);
        withEditorOpen(
            board,
            [how](NoteEditorDialog* e) {
                QTest::keyClicks(messageBox(e), QStringLiteral("verworfen"));
                cancelEditor(e, how);
            },
            [&board] { board.newNote(); });
        QCOMPARE(board.collection().count(), 1);
        // The number is taken only when a note is really created. Raising it when the editor opens
        // would leave a gap after each cancel.
        QCOMPARE(board.collection().lastKeyNumber(), 1);
        const QList<NoteData> stored = storedNotes(f.file);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().left, sample(0).left);
        QCOMPARE(board.editor(), nullptr);
    }

    void newNoteWithoutTextCannotBeConfirmed()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        withEditorOpen(
            board,
            [](NoteEditorDialog* e) {
                // The click lands on a disabled button and has no effect, so the editor goes on
                // waiting. reject() is then needed to let newNote() return.
                QTest::mouseClick(okButton(e), Qt::LeftButton);
                QVERIFY(e->isWaiting());
                e->reject();
            },
            [&board] { board.newNote(); });
        QCOMPARE(board.collection().count(), 0);
        QCOMPARE(board.collection().lastKeyNumber(), 0);
    }

    // Guards against values left over from an earlier use. sample(5) differs from the design state
    // in each control checked here: size 15 instead of 12, bold, centred and green.
    void everyUseStartsFromTheDesignState()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        addNote(board, sample(5));
        const QString key = board.collection().keys().first();
        // Even a rejected edit has filled the controls with the note's values, so this is enough
        // to leave traces if the editor were reused without a reset.
        withEditorOpen(
            board, [](NoteEditorDialog* e) { e->reject(); }, [&] { board.editNote(key); });
        withEditorOpen(
            board,
            [](NoteEditorDialog* e) {
                QCOMPARE(e->windowTitle(), QStringLiteral("Neue Notiz"));
                QCOMPARE(messageBox(e)->toPlainText(), QString());
                QVERIFY(alignmentOption(e, 0)->isChecked());
                QVERIFY(!styleCheck(e, 1)->isChecked());
                QCOMPARE(sizeSpin(e)->value(), 12);
                QVERIFY(colorOption(e, 0)->isChecked());
                e->reject();
            },
            [&board] { board.newNote(); });
    }

    // Changes each property the editor offers except italic, then checks window, collection and
    // file. The second note is there to show that only the edited one changes.
    void editNoteFillsAppliesAndSaves()
    {
        FakeMessageBox boxes;
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteData original = sample(2); // red, size 12, centred
        // Underline is switched on so that the edit can switch it off, while bold goes the other
        // way. Both directions of the check boxes are covered.
        original.underlined = true;
        NoteWindow* note = addNote(board, original);
        const QString key = board.collection().keys().last();
        NoteWindow* other = addNote(board, sample(3));
        QVERIFY(board.collection().save());
        withEditorOpen(
            board,
            [&](NoteEditorDialog* e) {
                QCOMPARE(e->windowTitle(), QStringLiteral("Notiz bearbeiten"));
                // Before anything is touched, reading the controls back must give the original
                // again. A field that is filled or read wrongly shows up here and not only after
                // the edit.
                QCOMPARE(e->readBack(original), original); // filled from the note
                messageBox(e)->selectAll();
                QTest::keyClicks(messageBox(e), QStringLiteral("Geaendert"));
                QTest::mouseClick(alignmentOption(e, 0), Qt::LeftButton);
                QTest::mouseClick(styleCheck(e, 0), Qt::LeftButton); // underline off
                QTest::mouseClick(styleCheck(e, 1), Qt::LeftButton); // bold on
                QTest::mouseClick(colorOption(e, 3), Qt::LeftButton);
                sizeSpin(e)->setValue(8);
                QTest::mouseClick(okButton(e), Qt::LeftButton);
            },
            [&] { board.editNote(key); });

        QCOMPARE(note->text(), QStringLiteral("Geaendert"));
        QCOMPARE(note->alignment(), NoteAlignment::Left);
        QVERIFY(!note->isUnderlined());
        QVERIFY(note->isBold());
        QCOMPARE(note->color(), NoteColor::Blue);
        QCOMPARE(note->fontSize(), 8);
        // Creation time and position stay.
        QCOMPARE(note->creationTime(), original.creationTime);
        // The editor has no controls for place and creation time, so the edit must carry them over
        // from the note. The fitting may change the height but not the top left corner.
        QCOMPARE(note->geometryTwips().left(), original.left);
        QCOMPARE(note->geometryTwips().top(), original.top);
        QCOMPARE(other->data().text, sample(3).text);
        QCOMPARE(*board.collection().note(key), note->data());
        QVERIFY(boxes.shown.isEmpty());

        const QList<NoteData> stored = storedNotes(f.file);
        QCOMPARE(stored.size(), 2);
        // An edit keeps the note's place in the order, so the edited note is still first although
        // it was changed last.
        QCOMPARE(stored.at(0).text, QStringLiteral("Geaendert"));
        QCOMPARE(stored.at(0).color, NoteColor::Blue);
        QCOMPARE(stored.at(0).creationTime, original.creationTime);
    }

    // Confirming has effects even when no control was changed: the height is fitted to the text
    // again and the collection is saved. Skipping an "unchanged" edit would break this.
    void editUnchangedStillFitsAndSaves()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* note = addNote(board, sample(1));
        const QString key = board.collection().keys().first();
        // Fits the note first to get the height that the edit is expected to restore.
        note->fitHeightToText();
        const double fitted = note->geometryTwips().height();
        // Resized by hand, not saved.
        note->resize(note->width(), note->height() + 200);
        // 200 pixels are 3000 twips. The collection follows the resize at once, so the later
        // comparison really tests a way back from the larger height.
        QCOMPARE(board.collection().note(key)->height, fitted + 200 * 15);
        withEditorOpen(
            board, [](NoteEditorDialog* e) { okButton(e)->click(); }, [&] { board.editNote(key); });
        QCOMPARE(note->geometryTwips().height(), fitted);
        const QList<NoteData> stored = storedNotes(f.file);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().height, fitted);
    }

    // The editor can show only palette colours. Any other colour leaves the first option checked,
    // so confirming replaces it with yellow even if the user picked nothing.
    void editOfAColourOutsideThePaletteMakesItYellow()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteData odd = sample(0);
        odd.color = 0x123456;
        NoteWindow* note = addNote(board, odd);
        const QString key = board.collection().keys().first();
        withEditorOpen(
            board,
            [](NoteEditorDialog* e) {
                QVERIFY(colorOption(e, 0)->isChecked());
                okButton(e)->click();
            },
            [&] { board.editNote(key); });
        QCOMPARE(note->color(), NoteColor::Yellow);
        QCOMPARE(board.collection().note(key)->color, NoteColor::Yellow);
    }

    void editCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abbrechen") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    // The cancelled edit has changed text, colour and italic in the dialog. None of them may reach
    // the note, because the controls are applied only on confirming.
    void editCancelled()
    {
        QFETCH(QString, how);
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* note = addNote(board, sample(4));
        const QString key = board.collection().keys().first();
        QVERIFY(board.collection().save());
        const NoteData before = note->data();
        moveByHand(note, 100); // not saved: a save by the command would show here
        // 100 pixels are 1500 twips. The move is known in memory but not in the file, so the
        // stored note must still equal the state before it.
        QCOMPARE(board.collection().note(key)->left, before.left + 1500);
        withEditorOpen(
            board,
            [how](NoteEditorDialog* e) {
                messageBox(e)->setPlainText(QStringLiteral("verworfen"));
                colorOption(e, 2)->click();
                styleCheck(e, 2)->click();
                cancelEditor(e, how);
            },
            [&] { board.editNote(key); });
        NoteData after = note->data();
        // The move by hand is meant to survive the cancel. Putting the old left edge back leaves
        // everything else to be compared in one step.
        after.left = before.left;
        QCOMPARE(after, before);
        const QList<NoteData> stored = storedNotes(f.file);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first(), before);
        QCOMPARE(board.editor(), nullptr);
    }

    void aNewNoteWhileTheDeletedMessageShowsGetsAFreshEditor()
    {
        // A box runs other handlers while it waits (a tray on the session bus, the menu a second
        // start opens): a new note asked for then must get an editor of its own, in its design
        // state, and must not lose it when the edit that showed the box unloads its editor.
        BoardFixture f;
        NoteBoard& board = f.board;
        // Stands in for the message box and opens a new note from inside show(), while the outer
        // editNote() is still on the stack. The calls nest in this order: edit, box, new note,
        // back to the box, back to the edit.
        struct NewNoteDuringBox final : Platform::MessageBoxService {
            explicit NewNoteDuringBox(NoteBoard& b) : board(b) {}
            Platform::MsgResult show(const QString&, const QString&, Platform::MsgIcon,
                                     Platform::MsgButtons) override
            {
                ++shown;
                withEditorOpen(
                    board,
                    [this](NoteEditorDialog* e) {
                        textAtStart = messageBox(e)->toPlainText();
                        messageBox(e)->setPlainText(QStringLiteral("während der Meldung"));
                        okButton(e)->click();
                    },
                    [this] { board.newNote(); });
                return Platform::MsgResult::Ok;
            }
            NoteBoard& board;
            int shown = 0;
            // Starts with a text the editor never has, so an editor that did not open is told
            // apart from one that opened empty.
            QString textAtStart = QStringLiteral("not opened");
        } box(board);
        Platform::setMessageBoxService(&box);
        addNote(board, sample(1));
        const QString key = board.collection().keys().first();
        QVERIFY(board.collection().save());
        withEditorOpen(
            board,
            [&](NoteEditorDialog* e) {
                messageBox(e)->setPlainText(QStringLiteral("zu spät"));
                // The note is deleted while its editor is open, so the following OK finds no note
                // to apply the text to, and editNote() shows the box.
                board.deleteNote(key);
                okButton(e)->click();
            },
            [&] { board.editNote(key); });
        // The service is held by pointer and box is a local object. It is taken out before the
        // comparisons because a failing QCOMPARE leaves the function at once.
        Platform::setMessageBoxService(nullptr);

        QCOMPARE(box.shown, 1);
        QCOMPARE(box.textAtStart, QString()); // not the deleted note's editor with "zu spät"
        // The edited note is deleted and the new one added, so exactly one remains. Two would mean
        // that the late edit had brought its note back.
        QCOMPARE(board.collection().count(), 1);
        QCOMPARE(board.window(board.collection().keys().first())->text(),
                 QStringLiteral("während der Meldung"));
        QCOMPARE(storedTexts(f.file), QStringList{QStringLiteral("während der Meldung")});
    }

    void editOfANoteDeletedMeanwhile_data()
    {
        QTest::addColumn<bool>("windowGone");
        QTest::newRow("window already destroyed") << true;
        QTest::newRow("window still closing") << false;
    }
    // An edit confirmed after its note was deleted is reported and dropped. The window may by then
    // be destroyed or only closed, and the outcome has to be the same, so the decision cannot rest
    // on the window pointer still being usable.
    void editOfANoteDeletedMeanwhile()
    {
        QFETCH(bool, windowGone);
        FakeMessageBox boxes;
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* note = addNote(board, sample(1));
        const QString key = board.collection().keys().last();
        NoteWindow* other = addNote(board, sample(2));
        const QString otherKey = board.collection().keys().last();
        QVERIFY(board.collection().save());
        QPointer<NoteWindow> watch(note);
        withEditorOpen(
            board,
            [&](NoteEditorDialog* e) {
                messageBox(e)->setPlainText(QStringLiteral("zu spät"));
                // The tray menu deletes the note while its editor is open.
                board.deleteNote(key);
                if (windowGone) {
                    // Destroys the window right here, inside the editor's wait, instead of leaving
                    // it for later. Without this step the closed window object still exists when
                    // OK is pressed.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    QVERIFY(watch.isNull());
                }
                okButton(e)->click();
            },
            [&] { board.editNote(key); });

        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().title, QStringLiteral("Notiz zwischenzeitlich gelöscht"));
        QCOMPARE(boxes.shown.first().text,
                 QStringLiteral("Die bearbeitete Notiz ist zwischenzeitlich gelöscht "
                                "worden.\r\nDie Änderungen werden verworfen."));
        QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Critical);
        QCOMPARE(boxes.shown.first().buttons, Platform::MsgButtons::Ok);
        QCOMPARE(board.collection().count(), 1);
        QCOMPARE(board.collection().keys(), QStringList{otherKey});
        QCOMPARE(board.window(otherKey), other);
        QCOMPARE(other->text(), sample(2).text);
        QCOMPARE(storedTexts(f.file), QStringList{sample(2).text});
        // In the second row it is the reading of the file above that delivered the deletion.
        QVERIFY(watch.isNull());
    }

    // The board has one editor at a time. Further requests are ignored and not queued, so they
    // must neither replace the open dialog nor change its title or text.
    void secondRequestWhileTheEditorIsOpen()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* note = addNote(board, sample(0));
        const QString key = board.collection().keys().first();
        withEditorOpen(
            board,
            [&](NoteEditorDialog* e) {
                board.newNote();     // returns at once: the editor is taken
                board.editNote(key); // likewise
                QCOMPARE(board.editor(), e);
                QVERIFY(e->isWaiting());
                QCOMPARE(e->windowTitle(), QStringLiteral("Neue Notiz"));
                QCOMPARE(messageBox(e)->toPlainText(), QString());
                QTest::keyClicks(messageBox(e), QStringLiteral("erste"));
                okButton(e)->click();
            },
            [&board] { board.newNote(); });
        // The existing note plus the one confirmed. An ignored request that was run later would
        // raise the count or block the test.
        QCOMPARE(board.collection().count(), 2);
        QCOMPARE(board.window(board.collection().keys().at(1))->text(), QStringLiteral("erste"));
        QCOMPARE(note->text(), sample(0).text);
    }

    // Deletes the middle one of three, so that a mix-up between position and key would show: the
    // neighbours keep their keys and windows, and the key of the deleted note is not handed on.
    void deleteNoteRemovesClosesClearsAndSaves()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* a = addNote(board, sample(0));
        NoteWindow* b = addNote(board, sample(1));
        NoteWindow* c = addNote(board, sample(2));
        const QStringList keys = board.collection().keys();
        QVERIFY(board.collection().save());
        QPointer<NoteWindow> watch(b);
        board.deleteNote(keys.at(1));
        // The key no longer leads to the note.
        QVERIFY(!board.collection().contains(keys.at(1)));
        QCOMPARE(board.window(keys.at(1)), nullptr);
        QVERIFY(!board.collection().note(keys.at(1)));
        QCOMPARE(board.collection().count(), 2);
        QCOMPARE(board.collection().keys(), (QStringList{keys.at(0), keys.at(2)}));
        QCOMPARE(board.window(keys.at(0)), a);
        QCOMPARE(board.window(keys.at(2)), c);
        QCOMPARE(storedTexts(f.file), (QStringList{sample(0).text, sample(2).text}));
        QVERIFY(watch.isNull()); // the window is gone
    }

    // An empty key and an unknown key are both accepted and ignored. A caller need not check
    // whether its note still exists.
    void deleteWithoutANoteDoesNothing()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        addNote(board, sample(0));
        board.deleteNote(QString());
        board.deleteNote(QStringLiteral("99"));
        QCOMPARE(board.collection().count(), 1);
        QCOMPARE(storedTexts(f.file), QStringList{sample(0).text});
    }

    void deleteAMinimizedNoteRemovesItsTrayIcon()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* a = addNote(board, sample(0));
        a->setInTray(true);
        QPointer<TrayIcon> icon(a->trayIcon());
        QVERIFY(icon->isShown());
        board.deleteNote(board.collection().keys().first());
        // The icon may already be destroyed or merely hidden at this point, and both are fine.
        // What counts is that the user no longer sees it. After the deferred deletions it must be
        // gone.
        QVERIFY(!icon || !icon->isShown());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(icon.isNull());
        QCOMPARE(board.collection().count(), 0);
        QCOMPARE(storedNotes(f.file).size(), 0);
    }

    // The undo brings back only what minimizeAll() itself put into the tray. A note that was there
    // before is not recorded: of four notes three are counted, and note 2 stays minimized after
    // the undo.
    void minimizeAllWithOneAlreadyMinimized()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        QList<NoteWindow*> notes;
        for (int i = 0; i < 4; ++i) {
            notes.append(addNote(board, sample(i)));
        }
        notes[2]->setInTray(true);
        QCOMPARE(board.collection().visibleCount(), 3);

        board.minimizeAll();
        QCOMPARE(board.collection().minimizedByAllCount(), 3);
        QCOMPARE(board.collection().visibleCount(), 0);
        QVERIFY(!board.collection().minimizedByAll().contains(board.keyOf(notes[2])));
        for (NoteWindow* n : notes) {
            QVERIFY(n->isInTray());
            QVERIFY(!n->isVisible());
        }

        board.unMinimizeAll();
        QVERIFY(!board.collection().isMinimizeAllPending());
        QCOMPARE(board.collection().minimizedByAllCount(), 0);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(notes[i]->isInTray(), i == 2);
            QCOMPARE(notes[i]->isVisible(), i != 2);
        }
    }

    // The record of the last minimizeAll() is replaced, not extended. First it holds a, b and c;
    // bringing b back leaves two; the second call finds only b visible and records just that one.
    // The undo then restores b, while a and c stay in the tray.
    void secondMinimizeAllReplacesTheFirst()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* a = addNote(board, sample(0));
        NoteWindow* b = addNote(board, sample(1));
        NoteWindow* c = addNote(board, sample(2));
        board.minimizeAll();
        // The user brings one back through its tray icon.
        Q_EMIT b->trayIcon()->chosen();
        QVERIFY(!b->isInTray());
        QCOMPARE(board.collection().minimizedByAllCount(), 2);
        board.minimizeAll();
        QCOMPARE(board.collection().minimizedByAllCount(), 1);
        board.unMinimizeAll();
        QVERIFY(a->isInTray());
        QVERIFY(!b->isInTray());
        QVERIFY(c->isInTray());
    }

    void deletedNoteNeverComesBackThroughTheUndo()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* a = addNote(board, sample(0));
        NoteWindow* b = addNote(board, sample(1));
        NoteWindow* c = addNote(board, sample(2));
        board.minimizeAll();
        QPointer<NoteWindow> watch(b);
        board.deleteNote(board.keyOf(b));
        // Deleting also takes the key out of the undo record, leaving a and c. Otherwise
        // unMinimizeAll() would come across a key that leads to no note.
        QCOMPARE(board.collection().minimizedByAllCount(), 2);
        board.unMinimizeAll(); // the window of b is still waiting for its deletion here
        QCOMPARE(board.collection().count(), 2);
        QVERIFY(!a->isInTray() && a->isVisible());
        QVERIFY(!c->isInTray() && c->isVisible());
        // The object may or may not have been destroyed yet. If it still exists, the undo must not
        // have shown it again.
        if (watch) {
            QVERIFY(!watch->isVisible());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
        QCOMPARE(storedTexts(f.file), (QStringList{sample(0).text, sample(2).text}));
    }

    void quittingWhileTheEditorIsOpen()
    {
        // "Beenden" from the tray menu while a note is being edited: the edit is dropped, the
        // program's loop ends, and nothing touches the closed note afterwards.
        FakeMessageBox boxes;
        TempStoreFile file;
        Application program(file.path());
        NoteBoard& board = program.board();
        NoteWindow* note = addNote(board, sample(0));
        const QString key = board.collection().keys().first();
        QVERIFY(board.collection().save());
        QPointer<NoteWindow> watch(note);
        bool editReturned = false;
        // The order of the two timers matters. This one enters editNote() and stays there; the
        // second fires inside that wait and quits. editReturned later proves that the inner wait
        // was really left before the program's loop ended.
        QTimer::singleShot(0, [&] {
            board.editNote(key);
            editReturned = true;
        });
        QTimer::singleShot(0, [&] {
            NoteEditorDialog* editor = board.editor();
            QVERIFY(editor && editor->isWaiting());
            messageBox(editor)->setPlainText(QStringLiteral("nie gespeichert"));
            program.exit();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(editReturned);
        // The edited note is gone after quitting too, but that is not a deletion by the user, so
        // the message about a deleted note must not appear.
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(board.collection().count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
        QCOMPARE(board.editor(), nullptr);
        // Closing the notes on exit empties the collection without emptying the file. The stored
        // note keeps its old text, since the edit was never confirmed.
        QCOMPARE(storedTexts(file), QStringList{sample(0).text});
    }

    // A note minimized on its own is not part of any record, so the undo leaves it in the tray.
    void undoWithoutMinimizeAllDoesNothing()
    {
        BoardFixture f;
        NoteBoard& board = f.board;
        NoteWindow* a = addNote(board, sample(0));
        a->setInTray(true);
        board.unMinimizeAll();
        QVERIFY(a->isInTray());
        QCOMPARE(board.collection().minimizedByAllCount(), 0);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included here, after the class.
TAVLIN_TEST_MAIN(tst_NoteCommands)
#include "tst_notecommands.moc"
