// What a screen reader and a keyboard-only user meet: the notes as windows named by their text,
// their buttons named by what they do, the keys a focused note answers, and every dialog with a
// name for each control that can take the focus. Read through QAccessible, as the desktop's
// accessibility bridge reads it.
#include "addressbook/addressbook.h"
#include "addressbook/addressbookdialog.h"
#include "addressbook/addressentrydialog.h"
#include "app/aboutdialog.h"
#include "app/commandwindow.h"
#include "app/noteboard.h"
#include "app/traycontroller.h"
#include "exchange/exportdialog.h"
#include "exchange/importdialog.h"
#include "mail/maildialog.h"
#include "network/senddialog.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/noteeditordialog.h"
#include "notewindow/notewindow.h"
#include "print/printdialog.h"
#include "rescue/backuprestoredialog.h"
#include "rescue/notesearchdialog.h"
#include "support/faketray.h"
#include "support/testenv.h"
#include "sync/syncdialog.h"
#include "sync/syncpassword.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>

namespace {

// Qt keeps the interface in its own cache, so a caller must not delete it. The result is null for
// an object that has no accessible interface, which is why most callers test it before reading a
// role or a name.
QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The controls of a window that Tab or a click gives the keyboard and that a screen reader meets
// as objects of their own (the text field of a spin box is read as the box), with no name.
QStringList namelessFocusableControls(QWidget* window)
{
    // The controls are collected from all levels below the window; the window itself is not among
    // them and is not judged. An empty list is the passing result.
    QStringList nameless;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Tests the Tab bit, which Qt::StrongFocus and Qt::WheelFocus contain as well; a control
        // with Qt::ClickFocus alone is passed over. isVisibleTo() asks whether the control shows
        // whenever the window does, so one that is hidden, or sits on a hidden page, is not
        // reported.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window) ||
            qobject_cast<QAbstractSpinBox*>(w->parentWidget())) {
            continue;
        }
        QAccessibleInterface* iface = accessible(w);
        // A control with no interface at all counts as nameless too, and so does one whose name is
        // only blanks.
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty()) {
            // An entry reads like "cmdOK (QPushButton)", so the control can be found even when its
            // object name is empty.
            nameless << QStringLiteral("%1 (%2)").arg(
                w->objectName(), QString::fromLatin1(w->metaObject()->className()));
        }
    }
    return nameless;
}

// Only the text and the time differ between callers. The foreground flag is left at its default,
// and the tests that start from an unpressed toggle rely on that.
NoteData sampleNote(const QString& text, const QString& time)
{
    NoteData d;
    d.text = text;
    d.creationTime = time;
    d.color = NoteColor::Yellow;
    d.left = 3000;
    d.top = 1500;
    d.width = 3735;
    d.height = 2415;
    return d;
}

} // namespace

// The fixture is a chain in which each part is built on the one before: the store on the temporary
// file's path, the collection on the store, the board on the collection, the tray controller on
// the board. It is built anew for each test and for each data row, so no note or menu state passes
// from one to the next. Tests that need a shown and active note get it from focusedNote(); the
// others build their window or dialog directly.
class tst_Accessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTray> m_fakeTray;
    std::unique_ptr<TempStoreFile> m_file;
    std::unique_ptr<NoteStore> m_store;
    std::unique_ptr<NoteCollection> m_notes;
    std::unique_ptr<NoteBoard> m_board;
    std::unique_ptr<TrayController> m_tray;

    // A note on the board, shown and active, with the keyboard.
    NoteWindow* focusedNote(const QString& text)
    {
        // addNotes() is not asked for the key here: the new note is found as the one with the
        // collection's last key number, so nothing may add another note between these two lines.
        m_board->addNotes({sampleNote(text, QStringLiteral("31.12.2026 10:00:00"))});
        NoteWindow* note = m_board->window(QString::number(m_board->collection().lastKeyNumber()));
        // A null pointer reports the failure, since QVERIFY returns without a value and cannot be
        // used in a function that returns one. Each caller therefore checks the result before
        // using it.
        if (!note) {
            return nullptr;
        }
        note->activateWindow();
        // Activation is granted by the window system some time after the request. Keys sent before
        // that would meet a window without the focus, and its shortcuts would not fire.
        if (!QTest::qWaitForWindowActive(note)) {
            return nullptr;
        }
        return note;
    }

private Q_SLOTS:
    void init()
    {
        m_fakeTray = std::make_unique<FakeTray>();
        m_file = std::make_unique<TempStoreFile>();
        m_store = std::make_unique<NoteStore>(m_file->path());
        m_notes = std::make_unique<NoteCollection>(*m_store);
        m_board = std::make_unique<NoteBoard>(*m_notes);
        m_tray = std::make_unique<TrayController>(*m_board);
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(), so that no part outlives the one it was built
        // on; the fake tray, made first, goes last.
        m_tray.reset();
        m_board.reset();
        m_notes.reset();
        m_store.reset();
        m_file.reset();
        m_fakeTray.reset();
        // Objects handed to deleteLater() are destroyed here, still within their own test. The
        // null receiver means the pending deletions of all objects, not those of a single one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aNoteIsAWindowNamedByItsTextAndDescribedByItsTime()
    {
        // A note on its own, neither shown nor on a board: name and description must come from the
        // window itself. The same interface is read again after the edit, so a text remembered
        // from the first reading would fail.
        NoteWindow note(
            sampleNote(QStringLiteral("Milch kaufen"), QStringLiteral("31.12.2026 10:00:00")));
        QAccessibleInterface* iface = accessible(&note);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Window);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Milch kaufen"));
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("31.12.2026 10:00:00"));
        QVERIFY(iface->state().focusable);
        // An edit is heard at once.
        note.setText(QStringLiteral("Brot kaufen"));
        note.setCreationTime(QStringLiteral("1.1.2027 08:00:00"));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Brot kaufen"));
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("1.1.2027 08:00:00"));
    }

    void theButtonsAreNamedByWhatTheyDo_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        // The role is carried as an int, and the test converts the interface's role in the same
        // way, so the column needs no metatype of its own.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("checkable");
        QTest::newRow("minimize") << QStringLiteral("cmdMinimize") << QStringLiteral("Minimieren")
                                  << int(QAccessible::Button) << false;
        // A check box drawn as a toggle button: read as what it is, with its state.
        QTest::newRow("foreground")
            << QStringLiteral("chkForeground") << QStringLiteral("Immer im Vordergrund")
            << int(QAccessible::CheckBox) << true;
    }
    void theButtonsAreNamedByWhatTheyDo()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(bool, checkable);
        NoteWindow note(sampleNote(QStringLiteral("Notiz"), QStringLiteral("Zeit")));
        QAccessibleInterface* iface = accessible(child<QWidget>(note, objectName));
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(bool(iface->state().checkable), checkable);
        // Holds for both rows: the minimize button has no checked state to show, and the toggle
        // belongs to a note that is not in the foreground.
        QVERIFY(!iface->state().checked);
        // A child of the note in the tree a screen reader walks.
        QCOMPARE(iface->parent()->object(), &note);
    }

    void theToggleShowsItsStateAfterAPress()
    {
        NoteWindow* note = focusedNote(QStringLiteral("Notiz"));
        QVERIFY(note);
        auto* toggle = child<QToolButton>(note, "chkForeground");
        QAccessibleInterface* iface = accessible(toggle);
        QVERIFY(iface->actionInterface());
        // Goes through the action interface instead of a mouse click, which is the way a screen
        // reader presses a control. The outcome is awaited because the press may take effect only
        // once the event loop runs.
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(iface->state().checked);
        // Pressed through the screen reader, the note itself goes into the foreground.
        QTRY_VERIFY(m_board->collection()
                        .note(m_board->collection().noteEntries().first().key)
                        ->foreground);
        // The second press shows that the action switches in both directions. Reading the first
        // entry of the collection relies on this test having put just one note on the board.
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(!iface->state().checked);
        QTRY_VERIFY(!m_board->collection()
                         .note(m_board->collection().noteEntries().first().key)
                         ->foreground);
    }

    void aFocusedNoteAnswersItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Decides which half of the test applies: true expects the editor with the note's text,
        // false expects the note's menu.
        QTest::addColumn<bool>("edits");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        // Qt::Key_Enter is the key of the numeric keypad and arrives with the keypad modifier, so
        // a handler that compares the modifiers with none exactly would miss it.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier) << true;
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
    }
    void aFocusedNoteAnswersItsKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, edits);
        NoteWindow* note = focusedNote(QStringLiteral("Einkaufen"));
        QVERIFY(note);
        // The editor waits for the user inside the key's handling: it is looked at and closed
        // from the event loop while it waits.
        QString editedText;
        // Declared after editedText, which its slot writes by reference, so the timer is destroyed
        // first when a failing check leaves the function early.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (NoteEditorDialog* editor = m_board->editor(); editor && editor->isWaiting()) {
                // Stopped before the editor is closed, so no further tick can look at an editor
                // that is on its way out.
                poll.stop();
                editedText = child<QPlainTextEdit>(editor, "txtMessage")->toPlainText();
                editor->reject();
            }
        });
        // Has to run before the key is sent: keyClick() does not return while the editor waits, so
        // nothing after it could close the editor. In the menu rows the timer simply finds no
        // editor.
        poll.start(10);
        QTest::keyClick(note, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (edits) {
            // The editor of this note, with its text, and no menu.
            QTRY_COMPARE(editedText, QStringLiteral("Einkaufen"));
            QVERIFY(!m_tray->menu()->isVisible());
        } else {
            // The note's menu, at the note rather than at the pointer.
            QTRY_VERIFY(m_tray->menu()->isVisible());
            // The menu belongs to the whole program, so its commands need to know their note; a
            // menu opened by a key must have that note set just as one opened on it would.
            QCOMPARE(m_tray->menuNote(), m_board->collection().noteEntries().first().key);
            QVERIFY(note->frameGeometry().contains(m_tray->menu()->geometry().topLeft()));
            // With the keyboard on its first command, as a menu opened by a key is.
            QVERIFY(m_tray->menu()->activeAction());
            QCOMPARE(m_tray->menu()->activeAction()->objectName(), QStringLiteral("mnuNotizNeu"));
            // Still empty, because the timer writes the text only when an editor has been waiting.
            QVERIFY(editedText.isEmpty());
            m_tray->menu()->close();
        }
    }

    void otherKeysDoNothing()
    {
        NoteWindow* note = focusedNote(QStringLiteral("Notiz"));
        QVERIFY(note);
        // Two of these are near misses of keys that do answer: F10 lacks the Shift of Shift+F10,
        // and Return carries a Ctrl too many. A handler that ignored the modifiers would be caught
        // here.
        QTest::keyClick(note, Qt::Key_A);
        QTest::keyClick(note, Qt::Key_F10);
        QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
        // A fixed wait, since something that must not happen offers no condition to wait for; an
        // editor or menu opened from a posted event gets its chance to appear.
        QTest::qWait(50);
        QVERIFY(!m_board->editor());
        QVERIFY(!m_tray->menu()->isVisible());
    }

    void theButtonsShortcutsWorkOnAFocusedNote()
    {
        NoteWindow* note = focusedNote(QStringLiteral("Notiz"));
        QVERIFY(note);
        // Fetched while the note is on the board; both shortcuts are then checked by key in the
        // collection, not just by the look of the window.
        const QString key = m_board->collection().noteEntries().first().key;
        QTest::keyClick(note, Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(m_board->collection().note(key)->foreground);
        QVERIFY(child<QToolButton>(note, "chkForeground")->isChecked());
        // Comes after the foreground shortcut because it hides the note, and a hidden window takes
        // no more keys.
        QTest::keyClick(note, Qt::Key_M, Qt::AltModifier);
        QTRY_VERIFY(m_board->collection().isInTray(key));
        // Reads the same pointer after minimizing, so the window has to be hidden and not deleted.
        QVERIFY(!note->isVisible());
    }

    void returnPressesTheEditorsFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK") << QStringLiteral("cmdOK") << true;
        QTest::newRow("Abbrechen") << QStringLiteral("cmdAbbrechen") << false;
    }
    void returnPressesTheEditorsFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        NoteEditorDialog editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        child<QPlainTextEdit>(editor, "txtMessage")->setPlainText(QStringLiteral("Text"));
        // Return in the text makes a new line, in the size box it ends nothing.
        QTest::keyClick(child<QSpinBox>(editor, "updwnSchriftgrad"), Qt::Key_Return);
        // Rejected is 0 and also the result a dialog starts with, so this line only rules out an
        // acceptance. That the dialog is still visible shows that it was not rejected either.
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QVERIFY(editor.isVisible());
        auto* pressed = child<QPushButton>(editor, button);
        pressed->setFocus();
        QSignalSpy clicks(pressed, &QPushButton::clicked);
        QTest::keyClick(pressed, Qt::Key_Return);
        // Exactly one click: a Return answered twice, or passed on to another button, would give a
        // different count.
        QCOMPARE(clicks.size(), 1);
        QVERIFY(!editor.isVisible());
        // For the cancel row the result is the same before and after the press; there the check
        // that the editor is no longer visible carries the proof.
        QCOMPARE(editor.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
    }

    void thePrintDialogsAccessKeysReachTheirControls()
    {
        NoteList notes;
        notes.add(QStringLiteral("Eins"));
        PrintDialog dialog(notes, QStringLiteral("druck.pdf"));
        dialog.show();
        // Waits for the window to be active, not merely exposed, because Qt delivers shortcuts to
        // the active window only.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The top margin's key takes the focus to its field alone...
        QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
        QVERIFY(child<QSpinBox>(dialog, "updwnOben")->hasFocus());
        // ... and "O" presses OK at once, not after a second press that moves the focus.
        child<QPushButton>(dialog, "cmdAlle")->click();
        QVERIFY(child<QPushButton>(dialog, "cmdOK")->isEnabled());
        QSignalSpy ok(child<QPushButton>(dialog, "cmdOK"), &QPushButton::clicked);
        QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
        // Awaited, because a button pressed by its shortcut is shown pressed for a moment and
        // sends clicked() afterwards. If two controls shared the letter, Qt would only move the
        // focus and the count would stay 0.
        QTRY_COMPARE(ok.size(), 1);
    }

    void everyFocusableControlOfEveryDialogHasAName_data()
    {
        // Each name below must also be a key of the table in the test. For a name not found there,
        // value() returns an empty std::function, and calling that throws std::bad_function_call.
        QTest::addColumn<QString>("dialog");
        for (const char* name :
             {"editor", "print", "mail", "send", "export", "import", "search", "backups",
              "address book", "address book choosing", "new address", "edit addresses", "about",
              "command window", "sync", "sync password"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void everyFocusableControlOfEveryDialogHasAName()
    {
        QFETCH(QString, dialog);
        NoteList notes;
        notes.add(QStringLiteral("Eins"));
        notes.add(QStringLiteral("Zwei"));
        AddressBook book;
        book.add({QStringLiteral("Büro"), QStringLiteral("192.168.1.2"), QStringLiteral("")});
        book.add({QStringLiteral("Küche"), QStringLiteral("192.168.1.3"), QStringLiteral("")});
        // A table of functions and not of dialogs, so a row builds only the one it is about. The
        // notes and the book are captured by reference and declared before the window, so they
        // outlive it.
        const QHash<QString, std::function<QWidget*()>> make = {
            {QStringLiteral("editor"), [] { return new NoteEditorDialog; }},
            {QStringLiteral("print"),
             [&] { return new PrintDialog(notes, QStringLiteral("druck.pdf")); }},
            {QStringLiteral("mail"), [&] { return new MailDialog(notes); }},
            {QStringLiteral("send"), [&] { return new SendDialog(notes, book); }},
            {QStringLiteral("export"), [&] { return new ExportDialog(notes); }},
            {QStringLiteral("import"), [] { return new ImportDialog; }},
            {QStringLiteral("search"), [&] { return new NoteSearchDialog(notes); }},
            {QStringLiteral("backups"),
             [] {
                 return new BackupRestoreDialog(
                     {{QStringLiteral("/tmp/a"), QDateTime::currentDateTime(), 3}});
             }},
            {QStringLiteral("address book"),
             [&] { return new AddressBookDialog(book, AddressBookDialog::Mode::Managing); }},
            {QStringLiteral("address book choosing"),
             [&] { return new AddressBookDialog(book, AddressBookDialog::Mode::Choosing); }},
            {QStringLiteral("new address"),
             [&] { return new AddressEntryDialog(book, AddressEntryDialog::Mode::New); }},
            {QStringLiteral("edit addresses"),
             [&] { return new AddressEntryDialog(book, AddressEntryDialog::Mode::Edit); }},
            {QStringLiteral("about"), [] { return new AboutDialog; }},
            {QStringLiteral("command window"),
             [this] { return new CommandWindow(m_tray->menu()); }},
            {QStringLiteral("sync"), [] { return new SyncDialog; }},
            {QStringLiteral("sync password"),
             [] {
                 return new SyncPasswordDialog(QStringLiteral("https://nas.local/dav/"),
                                               QStringLiteral("anna"), false);
             }},
        };
        // Takes over the bare pointer from the table, so the dialog is deleted even when a check
        // below ends the test early.
        std::unique_ptr<QWidget> window(make.value(dialog)());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(namelessFocusableControls(window.get()), QStringList());
    }

    void theAddressBooksCheckColumnIsNamed()
    {
        AddressBook book;
        book.add({QStringLiteral("Büro"), QStringLiteral("192.168.1.2"), QString()});
        AddressBookDialog dialog(book, AddressBookDialog::Mode::Choosing);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* list = child<QTreeWidget>(dialog, "lvwEntries");
        QAccessibleInterface* table = accessible(list);
        QVERIFY(table && table->tableInterface());
        // Despite the variable's name this is the first entry's cell in the check column, not the
        // title row: ticking entry 0 below changes the state of this same cell. The column count
        // is tested first so that no cell is asked for in an empty table.
        QAccessibleInterface* header = table->tableInterface()->columnCount() > 0
                                           ? table->tableInterface()->cellAt(0, 0)
                                           : nullptr;
        QVERIFY(header);
        // The tick of the entry: named, checkable, its state as ticked.
        QVERIFY(!header->text(QAccessible::Name).isEmpty());
        QVERIFY(header->state().checkable);
        QVERIFY(!header->state().checked);
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // The cell is fetched afresh, so the tick is read from the table as it is after the
        // change.
        QVERIFY(table->tableInterface()->cellAt(0, 0)->state().checked);
        // The column's title is read too, though the column is too narrow to show one.
        QVERIFY(!list->headerItem()->data(0, Qt::AccessibleTextRole).toString().isEmpty());
    }
};

TAVLIN_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
