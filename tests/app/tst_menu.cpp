// The popup menu of the hidden main window: its items, which of them are available in which
// situation, the two check marks, and the tray icon's events.
#include "app/commandwindow.h"
#include "app/menustate.h"
#include "app/noteboard.h"
#include "app/traycontroller.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/noteeditordialog.h"
#include "notewindow/notelayout.h"
#include "notewindow/notewindow.h"
#include "support/faketray.h"
#include "support/testenv.h"
#include "tray/trayicon.h"

#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>

namespace {

// Finds an item by its object name, not its caption. The name is read as UTF-8 because some names
// hold an umlaut, such as "mnuNotizLöschen"; a Latin-1 conversion would look for a different name.
QAction* item(TrayController* tray, const char* name)
{
    return child<QAction>(tray->menu(), QString::fromUtf8(name));
}

// The items of the submenu "Minimierte Notizen", by caption.
QStringList minimizedCaptions(TrayController* tray)
{
    // Reads the texts as they are set on the actions, without opening the submenu. A mnemonic
    // escape therefore stays doubled here: a note "Milch & Brot" is returned as "Milch && Brot".
    QStringList out;
    for (QAction* a : child<QMenu>(tray->menu(), QStringLiteral("minimizedNotesMenu"))->actions()) {
        out << a->text();
    }
    return out;
}

// Whether a submenu appears in its parent is a property of its menu action. QMenu::isVisible()
// would tell whether the submenu is popped up at this moment, which is a different question.
bool minimizedMenuShown(TrayController* tray)
{
    return child<QMenu>(tray->menu(), QStringLiteral("minimizedNotesMenu"))
        ->menuAction()
        ->isVisible();
}

// The buttons of the command window, by object name, in the order they stand.
QStringList buttonNames(const CommandWindow* window)
{
    // The search goes down into nested containers and also returns hidden buttons, so the list
    // shows which buttons exist. Whether one is visible has to be asked of the button itself.
    QStringList out;
    for (const QPushButton* b : window->findChildren<QPushButton*>()) {
        out << b->objectName();
    }
    return out;
}

QStringList captions(const QMenu* menu)
{
    // Turns a menu into one list that a single comparison can check for content and order.
    // Separators and widget items have no caption to compare, so they get the marks "-" and
    // "[Bild]". A submenu adds just its title; its own items need a second call. Hidden items are
    // listed too.
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
        } else if (qobject_cast<QWidgetAction*>(a)) {
            out << QStringLiteral("[Bild]");
        } else {
            out << a->text();
        }
    }
    return out;
}

} // namespace

// Each test works on a fresh chain of store, collection, board and tray controller, with FakeTray
// in place of the desktop's notification area. A test adds notes through the board, prepares or
// opens the menu for a note key (an empty key means the tray), then triggers items or sends tray
// activations. Results are read from the items, from the board's collection, and through stored()
// from the store file.
class tst_Menu : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTray> m_fakeTray;
    // From here on the members stand in order of dependence: the store takes this file's path, and
    // each later object takes a reference to the one before it. An object must not outlive the one
    // it refers to.
    std::unique_ptr<TempStoreFile> m_file;
    std::unique_ptr<NoteStore> m_store;
    std::unique_ptr<NoteCollection> m_notes;
    std::unique_ptr<NoteBoard> m_board;
    std::unique_ptr<TrayController> m_tray;

    // A note added as an import adds it: the next key, saved, shown with its stacking.
    QString addNote(const QString& text, bool foreground = false)
    {
        // Fields not set here keep the defaults of NoteData. The returned key is what window(),
        // setInTray() checks and preparePopupMenu() work with.
        NoteData d;
        d.text = text;
        d.color = NoteColor::Yellow;
        d.foreground = foreground;
        m_board->addNotes({d});
        // The new note's key is the last number given out, so it has to be read before another
        // note is added.
        return QString::number(m_board->collection().lastKeyNumber());
    }
    NoteWindow* window(const QString& key) const { return m_board->window(key); }
    // The notification area's number of the note's own icon.
    int iconOf(const QString& key) const
    {
        // Nothing links a TrayIcon to its number in the fake tray, so the icon is found by its
        // tooltip. Notes that need telling apart must therefore have different texts; with equal
        // tooltips the first one shown would be returned.
        const TrayIcon* own = window(key)->trayIcon();
        for (int i = 0; i < m_fakeTray->made(); ++i) {
            // Number 0 is the main icon, made in init(), and is left out even if its tooltip
            // matched. Icons that are not shown are skipped, so a note on the desktop gives -1.
            if (m_fakeTray->isShown(i) && m_fakeTray->toolTip(i) == own->toolTip() && i != 0) {
                return i;
            }
        }
        return -1;
    }
    // "Beim Anmelden starten" switches the setting and stores it, as the program does.
    void handleAutostart()
    {
        // The tray controller is also the context object, so the connection ends when cleanup()
        // resets it, before the store and the collection used in the lambda are gone. Call this
        // once per test: a second connection would flip the setting twice for one trigger and
        // leave it unchanged.
        connect(m_tray.get(), &TrayController::autostartToggled, m_tray.get(), [this] {
            m_store->setAutostart(!m_store->autostart());
            m_notes->save();
        });
    }
    // What a new run would find in the store.
    QList<NoteData> stored() const
    {
        // A second store on the same path reads what was really written, not what m_store holds in
        // memory. The list keeps the order of load(), and tests rely on it: the note added second
        // is expected at index 1.
        NoteStore again(m_file->path());
        QList<NoteData> out;
        for (const NoteEntry& e : again.load()) {
            out.append(e.data);
        }
        return out;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so rows do not
    // share notes, settings or tray icons.
    void init()
    {
        // The fake has to exist before the tray controller makes its icon. Being first, that icon
        // has number 0, which the tests use when they activate the main icon; the notes' icons
        // come after it.
        m_fakeTray = std::make_unique<FakeTray>(); // the tray controller's icon is the first
        m_file = std::make_unique<TempStoreFile>();
        m_store = std::make_unique<NoteStore>(m_file->path());
        m_notes = std::make_unique<NoteCollection>(*m_store);
        m_board = std::make_unique<NoteBoard>(*m_notes);
        m_tray = std::make_unique<TrayController>(*m_board);
    }
    // Takes the objects down in the reverse order of init(), so that none is left holding a
    // reference to one already destroyed.
    void cleanup()
    {
        m_tray.reset();
        m_board.reset();
        m_notes.reset();
        m_store.reset();
        m_file.reset();
        m_fakeTray.reset();
        // Deletes objects that were released with deleteLater(). Outside an event loop they would
        // live on into the next test, where a leftover window could spoil a check such as the
        // count of command windows in commandsOpenAsMenuOrWindow().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void rules_data()
    {
        // Rows are filled by position, in the order of the fields listed below. The row about the
        // trash gives one more value on both sides; the other rows leave those last fields at
        // their defaults.
        QTest::addColumn<MenuSituation>("situation");
        QTest::addColumn<MenuState>("expected");
        // noteGiven, noteForeground, visible, minimizedByAll, notes, autostart
        // edit, delete, foreground, minimizeAll, unMinimizeAll, foregroundChecked, print,
        // export, autostartChecked
        QTest::newRow("tray, no notes")
            << MenuSituation{false, false, 0, 0, 0, false}
            << MenuState{false, false, false, false, false, false, false, false, false};
        QTest::newRow("tray, notes shown")
            << MenuSituation{false, false, 3, 0, 3, false}
            << MenuState{false, false, false, true, false, false, true, true, false};
        // The note flag alone never puts a check mark on without a note.
        QTest::newRow("tray, stale foreground flag")
            << MenuSituation{false, true, 1, 0, 1, false}
            << MenuState{false, false, false, true, false, false, true, true, false};
        // With a note given, its three items become available and the check mark copies the note's
        // flag. The next row has the flag off: the foreground item stays available but carries no
        // mark.
        QTest::newRow("note in the foreground")
            << MenuSituation{true, true, 2, 0, 2, false}
            << MenuState{true, true, true, true, false, true, true, true, false};
        QTest::newRow("note in the normal layer")
            << MenuSituation{true, false, 2, 0, 2, true}
            << MenuState{true, true, true, true, false, false, true, true, true};
        // No note is visible, so there is nothing to minimize, while the 3 notes put away together
        // can be brought back. Print and export stay available because they depend on the number
        // of notes, 3, not on how many are visible.
        QTest::newRow("right after minimize-all")
            << MenuSituation{false, false, 0, 3, 3, false}
            << MenuState{false, false, false, false, true, false, true, true, false};
        // Both items are available at once: 1 visible note can be minimized and 2 are still
        // waiting for the undo. The two conditions are independent, not opposites.
        QTest::newRow("one restored after minimize-all")
            << MenuSituation{true, false, 1, 2, 3, false}
            << MenuState{true, true, true, true, true, false, true, true, false};
        // The seventh value of the situation counts deleted notes, and the tenth of the expected
        // state belongs to the item that restores one. The note still on the desktop has no
        // influence on it.
        QTest::newRow("a deleted note in the trash")
            << MenuSituation{false, false, 1, 0, 1, false, 1}
            << MenuState{false, false, false, true, false, false, true, true, false, true};
        // The notes are gone from the desktop but not by minimize-all, so 0 can be undone and 0
        // are left to minimize: neither item is available, although 2 notes exist.
        QTest::newRow("all minimized by hand")
            << MenuSituation{false, false, 0, 0, 2, true}
            << MenuState{false, false, false, false, false, false, true, true, true};
    }
    void rules()
    {
        QFETCH(MenuSituation, situation);
        QFETCH(MenuState, expected);
        QCOMPARE(computeMenuState(situation), expected);
    }

    void menuTreeHasEveryItemInOrder()
    {
        TrayController* w = m_tray.get();
        // The whole order is compared, including items that are hidden at this moment: without
        // notes the two minimize-all items are not visible, yet they are expected here. An item
        // added or moved in the menu also changes the button list in
        // theCommandWindowHasTheMenusCommands().
        QCOMPARE(captions(w->menu()),
                 (QStringList{QStringLiteral("[Bild]"),
                              QStringLiteral("Neue Notiz..."),
                              QStringLiteral("Notiz bearbeiten..."),
                              QStringLiteral("-"),
                              QStringLiteral("Notiz löschen"),
                              QStringLiteral("Gelöschte Notiz wiederherstellen"),
                              QStringLiteral("-"),
                              QStringLiteral("Immer im Vordergrund"),
                              QStringLiteral("Alle Notizen minimieren"),
                              QStringLiteral("\"Alle Notizen minimieren\" rückgängig"),
                              QStringLiteral("Alle Notizen auf den Bildschirm holen"),
                              QStringLiteral("Notiz suchen..."),
                              QStringLiteral("Minimierte Notizen"),
                              QStringLiteral("-"),
                              QStringLiteral("Drucken..."),
                              QStringLiteral("-"),
                              QStringLiteral("Notiz-Austausch"),
                              QStringLiteral("-"),
                              QStringLiteral("Beim Anmelden starten"),
                              QStringLiteral("-"),
                              QStringLiteral("Hilfe"),
                              QStringLiteral("Info"),
                              QStringLiteral("-"),
                              QStringLiteral("Beenden")}));
        // The submenu stood in the list above as the single caption "Notiz-Austausch"; its items
        // are checked here on their own.
        QCOMPARE(captions(child<QMenu>(w->menu(), QStringLiteral("mnuNotizAustausch"))),
                 (QStringList{QStringLiteral("Notizen importieren..."),
                              QStringLiteral("Notizen exportieren..."),
                              QStringLiteral("Notizen per E-Mail senden an..."),
                              QStringLiteral("Notizen im Netzwerk versenden..."),
                              QStringLiteral("-"), QStringLiteral("Netzwerk-Adressbuch..."),
                              QStringLiteral("-"), QStringLiteral("Sicherung wiederherstellen..."),
                              QStringLiteral("-"), QStringLiteral("Notizen abgleichen...")}));
        auto* picture = child<QWidgetAction>(w->menu(), QStringLiteral("mnuNotizPicture"));
        QWidget* banner = picture->defaultWidget();
        QVERIFY(banner);
        // Equal minimum and maximum fix the height, so a menu layout cannot stretch or squeeze the
        // banner.
        QCOMPARE(banner->maximumHeight(), TrayController::BannerHeight);
        QCOMPARE(banner->minimumHeight(), TrayController::BannerHeight);
        QVERIFY(!picture->isEnabled()); // no command, skipped by the keyboard
        // Drawn when it shows: the picture, as it is, in the top left corner.
        banner->resize(banner->sizeHint());
        // Two images in different pixel formats compare as unequal even if they look the same, so
        // both are converted to the same one. RGB32 also drops the alpha channel.
        const QImage shown = banner->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected =
            TrayController::drawBannerPicture().toImage().convertToFormat(QImage::Format_RGB32);
        // The banner widget may be larger than the picture, so just the part that the picture
        // covers is cut out and compared.
        QCOMPARE(shown.copy(QRect(QPoint(0, 0), expected.size())), expected);
    }

    void bannerPictureIsAGreyGradientWithTheCaption()
    {
        const QImage img = TrayController::drawBannerPicture().toImage();
        QCOMPARE(img.size(), QSize(170, 30));
        // Columns run from 0 to 169, so 1 and 168 lie one pixel inside the left and right edges,
        // clear of an outline on the border itself. A saturation of 0 means grey. On the lightness
        // scale of 0 to 255 a left value of 200 would require at most 139 on the right.
        const QColor left(img.pixel(1, 1));
        const QColor right(img.pixel(168, 1));
        QCOMPARE(left.saturation(), 0);
        QCOMPARE(right.saturation(), 0);
        QVERIFY(left.lightness() > right.lightness() + 60);
        // The caption: dark grey pixels in the left part of the picture.
        int dark = 0;
        // Counts pixels with a lightness below 80 (0x50) in the left 110 columns. A count is used
        // because the exact shape of the letters depends on the font; more than 40 dark pixels are
        // enough, and a failure prints the number found.
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 110; ++x) {
                if (QColor(img.pixel(x, y)).lightness() < 0x50) {
                    ++dark;
                }
            }
        }
        QVERIFY2(dark > 40, qPrintable(QString::number(dark)));
    }

    void openedFromTheTray()
    {
        // The note is in the foreground, so a check mark taken from some existing note, and not
        // from the one the menu is opened for, would show up in the checks below.
        addNote(QStringLiteral("a"), true);
        TrayController* w = m_tray.get();
        w->preparePopupMenu(QString());
        QVERIFY(w->menuNote().isEmpty());
        QVERIFY(!item(w, "mnuNotizBearbeiten")->isEnabled());
        QVERIFY(!item(w, "mnuNotizLöschen")->isEnabled());
        QVERIFY(!item(w, "mnuNotizVordergrund")->isEnabled());
        QVERIFY(!item(w, "mnuNotizVordergrund")->isChecked());
        // These three need no particular note: one note anywhere is enough for print and export,
        // and a new note can be made in any case.
        QVERIFY(item(w, "mnuNotizDruck")->isEnabled());
        QVERIFY(item(w, "mnuNotizExport")->isEnabled());
        QVERIFY(item(w, "mnuNotizNeu")->isEnabled());
    }

    void foregroundNoteShowsTheCheckMarkAndTheItemTurnsItOff()
    {
        addNote(QStringLiteral("a"));
        // The foreground note is the second one, which is why it is looked up at index 1 of the
        // stored notes at the end.
        const QString note = addNote(QStringLiteral("b"), true);
        TrayController* w = m_tray.get();
        w->preparePopupMenu(note);
        QCOMPARE(w->menuNote(), note);
        QVERIFY(item(w, "mnuNotizVordergrund")->isEnabled());
        QVERIFY(item(w, "mnuNotizVordergrund")->isChecked());
        QVERIFY(item(w, "mnuNotizBearbeiten")->isEnabled());
        QVERIFY(item(w, "mnuNotizLöschen")->isEnabled());
        // Triggering the checked item has to reach three places: the flag of the window, the
        // button on the note itself, and the store. All three are checked, since the button could
        // keep its old state while the note has changed.
        item(w, "mnuNotizVordergrund")->trigger();
        QVERIFY(!window(note)->isForeground());
        QVERIFY(!child<QToolButton>(window(note), QStringLiteral("chkForeground"))->isChecked());
        // The switch was saved.
        QCOMPARE(stored().size(), 2);
        QVERIFY(!stored().at(1).foreground);
    }

    void withoutNotesNothingNeedsANote()
    {
        TrayController* w = m_tray.get();
        w->preparePopupMenu(QString());
        QVERIFY(!item(w, "mnuNotizDruck")->isEnabled());
        QVERIFY(!item(w, "mnuNotizExport")->isEnabled());
        // The two minimize-all items are hidden when they have nothing to act on, while print and
        // export stay in place and are merely disabled.
        QVERIFY(!item(w, "mnuMinimizeAll")->isVisible());
        QVERIFY(!item(w, "mnuUnMinimizeAll")->isVisible());
        // The commands that do not depend on a note must be both enabled and visible with an empty
        // board. The caption is passed along so that a failure names the item.
        for (QAction* a :
             {item(w, "mnuNotizImport"), item(w, "mnuNotizSenden"),
              item(w, "mnuNotizSendOverNetwork"), item(w, "syncNotesAction"),
              item(w, "mnuNotizAdressbuch"), item(w, "mnuNotizNeu"), item(w, "mnuNotizHilfe"),
              item(w, "mnuNotizInfo"), item(w, "mnuNotizEnde")}) {
            QVERIFY2(a->isEnabled() && a->isVisible(), qPrintable(a->text()));
        }
    }

    void deleteFromTheNoteMenuRemovesItAndClearsTheNote()
    {
        addNote(QStringLiteral("a"));
        const QString b = addNote(QStringLiteral("b"));
        addNote(QStringLiteral("c"));
        TrayController* w = m_tray.get();
        w->preparePopupMenu(b);
        // A QPointer becomes null when the window is destroyed, which makes the deletion
        // observable. The note leaves the collection at once, but its window may be destroyed
        // later from the event loop, hence the waiting check below.
        QPointer<NoteWindow> gone(window(b));
        item(w, "mnuNotizLöschen")->trigger();
        QVERIFY(w->menuNote().isEmpty());
        QCOMPARE(m_board->collection().count(), 2);
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(stored().size(), 2);
        // The middle one of three notes was deleted, so the remaining two must close up in their
        // old order: "a" at 0 and "c" at 1.
        QCOMPARE(stored().at(0).text, QStringLiteral("a"));
        QCOMPARE(stored().at(1).text, QStringLiteral("c"));
    }

    void noteToWorkForGoesWithItsNote()
    {
        const QString note = addNote(QStringLiteral("a"));
        TrayController* w = m_tray.get();
        w->preparePopupMenu(note);
        // The note is deleted behind the menu's back, not through its delete item. The controller
        // must then forget the key by itself, or the items triggered afterwards would act on a
        // note that is gone.
        m_board->deleteNote(note);
        QTRY_VERIFY(w->menuNote().isEmpty());
        // The note items then act on nothing.
        item(w, "mnuNotizVordergrund")->trigger();
        item(w, "mnuNotizLöschen")->trigger();
        QCOMPARE(m_board->collection().count(), 0);
    }

    void autostartCheckMarkFollowsTheFlag()
    {
        TrayController* w = m_tray.get();
        // The setting is changed without save(), so it is the call of preparePopupMenu() that has
        // to read it and bring the mark up to date. The second half checks that the mark is also
        // taken away again.
        m_store->setAutostart(true);
        w->preparePopupMenu(QString());
        QVERIFY(item(w, "mnuNotizWindowsStart")->isChecked());
        m_store->setAutostart(false);
        w->preparePopupMenu(QString());
        QVERIFY(!item(w, "mnuNotizWindowsStart")->isChecked());
    }

    void trayContextRequestOpensTheMenuForNoNote()
    {
        // The menu is opened three times in turn: by the tray, for a note, and by the tray again.
        // A note left over from an earlier opening must not leak into the tray's menu, and the
        // tray's state must not override an opening for a note.
        FakeTray& tray = *m_fakeTray;
        const QString note = addNote(QStringLiteral("a"));
        TrayController* w = m_tray.get();
        const int mainIcon = 0;
        w->preparePopupMenu(note); // last opened for a note
        w->trayIcon()->showIcon();
        tray.activate(mainIcon, QSystemTrayIcon::Context);
        QVERIFY(w->menu()->isVisible());
        QVERIFY(w->menuNote().isEmpty());
        QVERIFY(!item(w, "mnuNotizBearbeiten")->isEnabled());
        // Asked again while it is open (the tray opened it itself): it stays as it is.
        w->showPopupMenu(note);
        // The request for the note is ignored while the menu is up. Switching the state now would
        // change the items under the user's pointer.
        QVERIFY(w->menuNote().isEmpty());
        w->menu()->close();
        QTRY_VERIFY(!w->menu()->isVisible());
        // Opened for a note, the showing keeps the note's state.
        w->showPopupMenu(note);
        QVERIFY(w->menu()->isVisible());
        // Showing a menu emits aboutToShow, and a bare aboutToShow prepares the menu for no note,
        // as the next test shows. When showPopupMenu() does the opening, the key it was given has
        // to survive that signal.
        QCOMPARE(w->menuNote(), note);
        QVERIFY(item(w, "mnuNotizBearbeiten")->isEnabled());
        w->menu()->close();
        QTRY_VERIFY(!w->menu()->isVisible());
        // The tray opens it for no note again.
        tray.activate(mainIcon, QSystemTrayIcon::Context);
        QVERIFY(w->menu()->isVisible());
        w->menu()->close();
        QVERIFY(w->menuNote().isEmpty());
        QVERIFY(!item(w, "mnuNotizBearbeiten")->isEnabled());
    }

    void menuOpenedByTheTrayItselfIsPreparedForNoNote()
    {
        const QString note = addNote(QStringLiteral("a"));
        TrayController* w = m_tray.get();
        w->preparePopupMenu(note);
        QVERIFY(item(w, "mnuNotizBearbeiten")->isEnabled());
        // Emitting the signal directly imitates a tray that pops up the menu without calling
        // showPopupMenu(). The note prepared just before must be dropped, because such an opening
        // belongs to the tray.
        emit w->menu()->aboutToShow();
        QVERIFY(w->menuNote().isEmpty());
        QVERIFY(!item(w, "mnuNotizBearbeiten")->isEnabled());
    }

    void minimizeAllAndItsUndoSwitchTheirItems()
    {
        TrayController* w = m_tray.get();
        addNote(QStringLiteral("a"));
        addNote(QStringLiteral("b"));
        const QString c = addNote(QStringLiteral("c"));
        // Of the 3 notes, this one is already in the tray before minimize-all runs, so
        // minimize-all puts away the other 2.
        window(c)->setInTray(true); // minimized on its own
        w->preparePopupMenu(QString());
        QVERIFY(item(w, "mnuMinimizeAll")->isVisible());
        QVERIFY(!item(w, "mnuUnMinimizeAll")->isVisible());

        item(w, "mnuMinimizeAll")->trigger();
        QCOMPARE(m_board->collection().visibleCount(), 0);
        w->preparePopupMenu(QString());
        QVERIFY(!item(w, "mnuMinimizeAll")->isVisible());
        QVERIFY(item(w, "mnuUnMinimizeAll")->isVisible());
        QVERIFY(item(w, "mnuNotizDruck")->isEnabled()); // the notes are still there

        item(w, "mnuUnMinimizeAll")->trigger();
        // The undo brings back the notes that minimize-all put away, 2 and not 3. The note
        // minimized on its own stays in the tray.
        QCOMPARE(m_board->collection().visibleCount(), 2);
        QVERIFY(window(c)->isInTray());
        w->preparePopupMenu(QString());
        QVERIFY(item(w, "mnuMinimizeAll")->isVisible());
        QVERIFY(!item(w, "mnuUnMinimizeAll")->isVisible());
    }

    void newNoteFromTheMenuAndFromTheTrayIcon()
    {
        FakeTray& tray = *m_fakeTray;
        TrayController* w = m_tray.get();
        const int mainIcon = 0;
        w->trayIcon()->showIcon();
        // The command waits in the editor's own event loop and does not return until the editor is
        // answered. The answer must therefore be queued before the command is triggered; the timer
        // then fires inside that loop. Queued afterwards, it would come too late and the test
        // would hang.
        auto confirmWith = [this](const QString& text) {
            QTimer::singleShot(0, [this, text] {
                NoteEditorDialog* editor = m_board->editor();
                QVERIFY(editor && editor->isWaiting());
                QCOMPARE(editor->windowTitle(), QStringLiteral("Neue Notiz"));
                child<QPlainTextEdit>(editor, QStringLiteral("txtMessage"))->setPlainText(text);
                child<QPushButton>(editor, QStringLiteral("cmdOK"))->click();
            });
        };
        confirmWith(QStringLiteral("aus dem Menü"));
        item(w, "mnuNotizNeu")->trigger();
        QCOMPARE(m_board->collection().count(), 1);
        // A double-click on the tray icon; a single click and a middle click do not.
        tray.activate(mainIcon, QSystemTrayIcon::Trigger);
        tray.activate(mainIcon, QSystemTrayIcon::MiddleClick);
        // No answer was queued for these two activations, so an editor opened by one of them would
        // still be there.
        QCOMPARE(m_board->editor(), nullptr);
        confirmWith(QStringLiteral("vom Symbol"));
        tray.activate(mainIcon, QSystemTrayIcon::DoubleClick);
        QCOMPARE(m_board->collection().count(), 2);
        QCOMPARE(stored().size(), 2);
        QCOMPARE(stored().at(0).text, QStringLiteral("aus dem Menü"));
        QCOMPARE(stored().at(1).text, QStringLiteral("vom Symbol"));
    }

    void editFromTheMenuWorksOnTheNoteItWasOpenedFor()
    {
        const QString a = addNote(QStringLiteral("a"));
        const QString b = addNote(QStringLiteral("b"));
        TrayController* w = m_tray.get();
        w->preparePopupMenu(a);
        // The answer is queued before the edit item is triggered, because the trigger returns when
        // the editor is done. Inside it, the menu's note changes from a to b while the text is
        // being edited. The command must hold on to the key it started with; reading menuNote()
        // again at the end would write the text into b.
        QTimer::singleShot(0, [this, w, b] {
            NoteEditorDialog* editor = m_board->editor();
            QVERIFY(editor && editor->isWaiting());
            QCOMPARE(editor->windowTitle(), QStringLiteral("Notiz bearbeiten"));
            // The menu is opened for another note while the editor waits.
            w->preparePopupMenu(b);
            child<QPlainTextEdit>(editor, QStringLiteral("txtMessage"))
                ->setPlainText(QStringLiteral("a, bearbeitet"));
            child<QPushButton>(editor, QStringLiteral("cmdOK"))->click();
        });
        item(w, "mnuNotizBearbeiten")->trigger();
        QCOMPARE(window(a)->text(), QStringLiteral("a, bearbeitet"));
        QCOMPARE(window(b)->text(), QStringLiteral("b"));
    }

    // A note in the tray comes back by its icon as the notification area lets it be chosen: a
    // double-click in an XEmbed tray, a single click (or the activation the desktop sends) on a
    // StatusNotifierItem host, which never reports double-clicks.
    void aMinimizedNoteComesBackByItsIcon_data()
    {
        QTest::addColumn<TrayKind>("kind");
        // The activation reason is carried as an int and turned back into the enum when the icon
        // is activated.
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("restored");
        QTest::newRow("XEmbed, double-click")
            << TrayKind::XEmbed << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("XEmbed, click")
            << TrayKind::XEmbed << int(QSystemTrayIcon::Trigger) << false;
        QTest::newRow("StatusNotifier, click")
            << TrayKind::StatusNotifier << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("StatusNotifier, middle click")
            << TrayKind::StatusNotifier << int(QSystemTrayIcon::MiddleClick) << false;
    }
    void aMinimizedNoteComesBackByItsIcon()
    {
        QFETCH(TrayKind, kind);
        QFETCH(int, reason);
        QFETCH(bool, restored);
        // The kind is set after the controller was built but before the notes and their icons are
        // made.
        m_fakeTray->setKind(kind);
        addNote(QStringLiteral("bleibt"));
        const QString key = addNote(QStringLiteral("minimiert"));
        child<QPushButton>(window(key), QStringLiteral("cmdMinimize"))->click();
        QVERIFY(m_board->collection().isInTray(key));
        QVERIFY(!window(key)->isVisible());
        const int icon = iconOf(key);
        // iconOf() gives -1 when the note has no shown icon and leaves out the main icon at 0, so
        // a usable number is at least 1.
        QVERIFY(icon > 0);
        m_fakeTray->activate(icon, QSystemTrayIcon::ActivationReason(reason));
        // One expected value covers three things that must change together. If restored, the note
        // is out of the tray, its window is visible and its icon is gone; if not, all three are
        // the other way round.
        QCOMPARE(!m_board->collection().isInTray(key), restored);
        QCOMPARE(window(key)->isVisible(), restored);
        QCOMPARE(m_fakeTray->isShown(icon), !restored);
    }

    // Where no double-click comes, a click on the main icon makes a note, as the double-click does
    // elsewhere.
    void aClickOnTheMainIconOfAStatusNotifierHostMakesANote()
    {
        m_fakeTray->setKind(TrayKind::StatusNotifier);
        m_tray->trayIcon()->showIcon();
        // Tells whether the editor really opened within the activation. If the click did nothing,
        // activate() would return without running an event loop, the timer would not have fired,
        // and the flag would still be false.
        bool asked = false;
        QTimer::singleShot(0, [this, &asked] {
            NoteEditorDialog* editor = m_board->editor();
            QVERIFY(editor && editor->isWaiting());
            asked = true;
            child<QPlainTextEdit>(editor, QStringLiteral("txtMessage"))
                ->setPlainText(QStringLiteral("vom Klick"));
            child<QPushButton>(editor, QStringLiteral("cmdOK"))->click();
        });
        // The answer queued above runs during this call, so the new note can be checked as soon as
        // it returns.
        m_fakeTray->activate(0, QSystemTrayIcon::Trigger);
        QVERIFY(asked);
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().at(0).text, QStringLiteral("vom Klick"));
    }

    // Where no notification area shows the notes' icons, the menu lists the notes in the tray by
    // their tooltips; choosing one brings it back. Where icons are shown, the list is left out.
    void minimizedNotesAreListedWhereNoTrayShowsTheirIcons_data()
    {
        QTest::addColumn<TrayKind>("kind");
        QTest::newRow("no notification area") << TrayKind::None;
        QTest::newRow("XEmbed") << TrayKind::XEmbed;
        QTest::newRow("StatusNotifier") << TrayKind::StatusNotifier;
    }
    void minimizedNotesAreListedWhereNoTrayShowsTheirIcons()
    {
        QFETCH(TrayKind, kind);
        m_fakeTray->setKind(kind);
        TrayController* w = m_tray.get();
        // The expectation depends on the kind alone: the submenu is shown just in the row without
        // a notification area.
        const bool listed = kind == TrayKind::None;
        const QString a = addNote(QStringLiteral("auf dem Desktop"));
        // The text holds what a caption has to cope with: a line break, a tab, an "&", and 87
        // characters in all, which is long enough to be shortened.
        const QString longText =
            QStringLiteral("Einkaufen:\r\n\tMilch & Brot, ") + QString(60, u'x');
        const QString b = addNote(longText);
        const QString c = addNote(QStringLiteral("Anruf\r\nbei Anna"));
        QVERIFY(!minimizedMenuShown(w)); // nothing minimized yet
        // The third note goes into the tray before the second. The list below still starts with
        // the second, so the order of minimizing plays no part.
        window(c)->setInTray(true);
        window(b)->setInTray(true);
        QCOMPARE(minimizedMenuShown(w), listed);
        // In collection order, cleaned and shortened as the tooltips are, "&" kept as it is.
        const QString bShown = NoteLayout::minimizedToolTip(textCleaned(longText));
        QVERIFY(bShown.endsWith(QStringLiteral(" ...")));
        // The list is kept up to date in all three rows, even where the submenu is hidden. In a
        // menu caption a single "&" marks a shortcut letter, so it is doubled to be shown as
        // itself. The line break in "Anruf\r\nbei Anna" becomes one space.
        QCOMPARE(minimizedCaptions(w),
                 (QStringList{QString(bShown).replace(u'&', QStringLiteral("&&")),
                              QStringLiteral("Anruf bei Anna")}));
        // Choosing one brings that note back; the other stays.
        child<QAction>(w->menu(), QStringLiteral("minimizedNote") + b)->trigger();
        // The item was found by "minimizedNote" followed by the key, so it acts on its own note
        // whatever its place in the list.
        QVERIFY(!m_board->collection().isInTray(b));
        QVERIFY(window(b)->isVisible());
        QVERIFY(m_board->collection().isInTray(c));
        QCOMPARE(minimizedCaptions(w), QStringList{QStringLiteral("Anruf bei Anna")});
        QCOMPARE(minimizedMenuShown(w), listed);
        // Back by its icon too: the list is empty and left out.
        window(c)->setInTray(false);
        QVERIFY(!minimizedMenuShown(w));
        QVERIFY(minimizedCaptions(w).isEmpty());
        QVERIFY(!m_board->collection().isInTray(a));
    }

    // The tray does not survive a restart: every note is on the desktop again, none listed.
    void afterARestartNoNoteIsMinimized()
    {
        m_fakeTray->setKind(TrayKind::None);
        addNote(QStringLiteral("a"));
        const QString b = addNote(QStringLiteral("b"));
        window(b)->setInTray(true);
        QVERIFY(minimizedMenuShown(m_tray.get()));
        // Loading again into the same board stands for a restart. It must replace the notes,
        // giving 2 and not 4, and must not take over that one of them was in the tray. Window
        // pointers from before this call should not be used afterwards.
        m_board->load();
        m_board->applyForegroundOrder();
        QCOMPARE(m_board->collection().count(), 2);
        QCOMPARE(m_board->collection().visibleCount(), 2);
        for (NoteWindow* n : m_board->windows()) {
            QVERIFY(n->isVisible());
            QVERIFY(!n->isInTray());
        }
        QVERIFY(!minimizedMenuShown(m_tray.get()));
    }

    // A desktop that draws the menu itself gets it over D-Bus, where the banner would be an empty
    // first item: there it is left out.
    void theBannerIsLeftOutWhereTheDesktopDrawsTheMenu_data()
    {
        QTest::addColumn<TrayKind>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no notification area") << TrayKind::None << true;
        QTest::newRow("XEmbed") << TrayKind::XEmbed << true;
        QTest::newRow("StatusNotifier") << TrayKind::StatusNotifier << false;
    }
    void theBannerIsLeftOutWhereTheDesktopDrawsTheMenu()
    {
        QFETCH(TrayKind, kind);
        QFETCH(bool, shown);
        m_fakeTray->setKind(kind);
        QAction* banner = item(m_tray.get(), "mnuNotizPicture");
        // Checked before and after preparing the menu. The kind changed after the controller was
        // built, so the banner has to follow without an opening, and preparing the menu must not
        // bring it back.
        QCOMPARE(banner->isVisible(), shown);
        m_tray->preparePopupMenu(QString());
        QCOMPARE(banner->isVisible(), shown);
    }

    // A desktop that draws the menu itself reads the check marks when it likes, before it says
    // that the menu opens: they are right at every moment, for the tray.
    void checkMarksAreRightBeforeTheMenuIsShown()
    {
        handleAutostart();
        TrayController* w = m_tray.get();
        QAction* autostart = item(w, "mnuNotizWindowsStart");
        QAction* foreground = item(w, "mnuNotizVordergrund");
        // Counts the openings of the menu. As long as it stays at 0, the marks checked below were
        // updated without help from aboutToShow.
        QSignalSpy shows(w->menu(), &QMenu::aboutToShow);
        // Chosen from the desktop's menu, the mark follows the stored setting.
        autostart->trigger();
        // Triggering a checkable item already flips its own mark, and the handler flips the
        // setting. Both have to end up equal, which is why the item is triggered twice and
        // compared each time.
        QVERIFY(m_store->autostart());
        QVERIFY(autostart->isChecked());
        autostart->trigger();
        QVERIFY(!m_store->autostart());
        QVERIFY(!autostart->isChecked());
        // Switched elsewhere (a store restored from a copy) and stored.
        m_store->setAutostart(true);
        // After the setting was changed directly, the mark is expected to be right once the
        // collection is saved, with no item triggered and no menu prepared.
        m_notes->save();
        QVERIFY(autostart->isChecked());
        QCOMPARE(shows.size(), 0);

        // The program's own menu, opened for a note in the foreground, shows its mark; once it
        // has closed, the items show the tray's state again.
        const QString note = addNote(QStringLiteral("oben"), true);
        w->showPopupMenu(note);
        QVERIFY(foreground->isChecked());
        QVERIFY(foreground->isEnabled());
        QVERIFY(item(w, "mnuNotizBearbeiten")->isEnabled());
        w->menu()->close();
        // The items return to the tray's state some time after the closing, so the first check
        // waits. Once it holds, the others can be read directly.
        QTRY_VERIFY(!foreground->isChecked());
        QVERIFY(!foreground->isEnabled());
        QVERIFY(!item(w, "mnuNotizBearbeiten")->isEnabled());
        QVERIFY(autostart->isChecked());
        QCOMPARE(shows.size(), 1);
        // The note's command still works on it after the menu closed.
        QCOMPARE(w->menuNote(), note);
        // The note's own switch leaves the tray's item as it is.
        child<QToolButton>(window(note), QStringLiteral("chkForeground"))->click();
        // The note is now out of the foreground, while the menu item shows the tray's state, which
        // has no note and so no mark. The key kept in menuNote() must not tie the two together
        // again.
        QVERIFY(!m_board->collection().note(note)->foreground);
        QVERIFY(!foreground->isChecked());
        // Print and export follow the notes.
        QVERIFY(item(w, "mnuNotizDruck")->isEnabled());
        m_board->deleteNote(note);
        // Deleting the last note has to disable both items at once; a desktop that draws the menu
        // may read them without announcing it.
        QVERIFY(!item(w, "mnuNotizDruck")->isEnabled());
        QVERIFY(!item(w, "mnuNotizExport")->isEnabled());
        QCOMPARE(shows.size(), 1);
    }

    // A second start where no notification area shows the icon: the menu at the pointer where
    // its place is known, the command window where it is not.
    void commandsOpenAsMenuOrWindow_data()
    {
        QTest::addColumn<bool>("pointerKnown");
        QTest::newRow("X11") << true;
        QTest::newRow("Wayland") << false;
    }
    void commandsOpenAsMenuOrWindow()
    {
        QFETCH(bool, pointerKnown);
        m_fakeTray->setKind(TrayKind::None);
        TrayController* w = m_tray.get();
        // Replaces the question whether the pointer's place is known by a fixed answer, so both
        // rows can run on whatever platform the tests use.
        w->setPointerPlaceKnown([pointerKnown] { return pointerKnown; });
        w->showCommands();
        // Exactly one of the two may appear: the menu when the place is known, otherwise the
        // window.
        QCOMPARE(w->menu()->isVisible(), pointerKnown);
        QCOMPARE(w->commandWindow() != nullptr, !pointerKnown);
        if (!pointerKnown) {
            CommandWindow* commands = w->commandWindow();
            QVERIFY(commands->isVisible());
            QCOMPARE(commands->objectName(), QStringLiteral("commandWindow"));
            QCOMPARE(commands->windowTitle(), QStringLiteral("Tavlin"));
            // Asked again, the open window comes to the front; no second one is made.
            w->showCommands();
            QCOMPARE(w->commandWindow(), commands);
            // An equal pointer shows that the controller kept its window; counting the top-level
            // widgets also finds a second window that it would have made and lost track of.
            const QWidgetList windows = QApplication::topLevelWidgets();
            QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                                   [](QWidget* t) { return qobject_cast<CommandWindow*>(t); }),
                     1);
        }
    }

    // One button per command, in menu order, with the submenus' items; each available, shown and
    // checked as its item is for the tray.
    void theCommandWindowHasTheMenusCommands()
    {
        m_fakeTray->setKind(TrayKind::None);
        handleAutostart();
        m_store->setAutostart(true);
        m_notes->save();
        addNote(QStringLiteral("a"));
        const QString b = addNote(QStringLiteral("b & c"));
        window(b)->setInTray(true);
        TrayController* w = m_tray.get();
        w->setPointerPlaceKnown([] { return false; });
        w->showCommands();
        CommandWindow* commands = w->commandWindow();
        QVERIFY(commands);
        // A button is named after its menu item with "Button" added. For a note with key 2 this
        // gives "minimizedNote2Button". A submenu becomes a group box, with "Group" added to its
        // name.
        const QString minimized = QStringLiteral("minimizedNote") + b + QStringLiteral("Button");
        // Banner and separators have no button, and the items of a submenu stand where the submenu
        // stands in the menu. Hidden buttons are part of the list as well, such as the one for
        // undoing minimize-all.
        QCOMPARE(buttonNames(commands),
                 (QStringList{QStringLiteral("mnuNotizNeuButton"),
                              QStringLiteral("mnuNotizBearbeitenButton"),
                              QStringLiteral("mnuNotizLöschenButton"),
                              QStringLiteral("mnuNotizWiederherstellenButton"),
                              QStringLiteral("mnuNotizVordergrundButton"),
                              QStringLiteral("mnuMinimizeAllButton"),
                              QStringLiteral("mnuUnMinimizeAllButton"),
                              QStringLiteral("bringOnScreenActionButton"),
                              QStringLiteral("mnuNotizSuchenButton"),
                              minimized,
                              QStringLiteral("mnuNotizDruckButton"),
                              QStringLiteral("mnuNotizImportButton"),
                              QStringLiteral("mnuNotizExportButton"),
                              QStringLiteral("mnuNotizSendenButton"),
                              QStringLiteral("mnuNotizSendOverNetworkButton"),
                              QStringLiteral("mnuNotizAdressbuchButton"),
                              QStringLiteral("restoreBackupActionButton"),
                              QStringLiteral("syncNotesActionButton"),
                              QStringLiteral("mnuNotizWindowsStartButton"),
                              QStringLiteral("mnuNotizHilfeButton"),
                              QStringLiteral("mnuNotizInfoButton"),
                              QStringLiteral("mnuNotizEndeButton")}));
        auto button = [commands](const QString& name) {
            return child<QPushButton>(commands, name);
        };
        QCOMPARE(button(QStringLiteral("mnuNotizNeuButton"))->text(),
                 QStringLiteral("Neue Notiz..."));
        // The doubled "&" is taken over from the menu item; a button also reads a single one as a
        // shortcut mark.
        QCOMPARE(button(minimized)->text(), QStringLiteral("b && c"));
        QVERIFY(!button(QStringLiteral("mnuNotizBearbeitenButton"))->isEnabled());
        QVERIFY(!button(QStringLiteral("mnuNotizVordergrundButton"))->isEnabled());
        QVERIFY(button(QStringLiteral("mnuNotizDruckButton"))->isEnabled());
        QVERIFY(button(QStringLiteral("mnuNotizExportButton"))->isEnabled());
        // One note is still on the desktop, so minimize-all is offered. The other was put into the
        // tray on its own, so there is nothing to undo and that button is hidden.
        QVERIFY(button(QStringLiteral("mnuMinimizeAllButton"))->isVisible());
        QVERIFY(!button(QStringLiteral("mnuUnMinimizeAllButton"))->isVisible());
        QVERIFY(button(QStringLiteral("mnuNotizWindowsStartButton"))->isCheckable());
        QVERIFY(button(QStringLiteral("mnuNotizWindowsStartButton"))->isChecked());
        QVERIFY(child<QGroupBox>(commands, QStringLiteral("mnuNotizAustauschGroup"))->isVisible());
        QVERIFY(child<QGroupBox>(commands, QStringLiteral("minimizedNotesMenuGroup"))->isVisible());
    }

    // While it is open the window follows the menu's state: the notes and the settings.
    void theCommandWindowFollowsTheMenuState()
    {
        m_fakeTray->setKind(TrayKind::None);
        handleAutostart();
        TrayController* w = m_tray.get();
        // Opens the window directly, without the choice that showCommands() makes by the pointer's
        // place.
        w->showCommandWindow();
        QPointer<CommandWindow> commands = w->commandWindow();
        QVERIFY(commands);
        // Looks the button up anew on each call, so no pointer to a button is kept while the
        // window changes with the menu.
        auto button = [&commands](const char* name) {
            return child<QPushButton>(commands, QString::fromUtf8(name));
        };
        QVERIFY(!button("mnuNotizDruckButton")->isEnabled());
        QVERIFY(!button("mnuMinimizeAllButton")->isVisible());
        QVERIFY(
            !child<QGroupBox>(commands, QStringLiteral("minimizedNotesMenuGroup"))->isVisible());
        QVERIFY(!button("mnuNotizWindowsStartButton")->isChecked());
        const QString note = addNote(QStringLiteral("neu"));
        // The new note must show in the open window at once; it is neither opened again nor asked
        // to refresh.
        QVERIFY(button("mnuNotizDruckButton")->isEnabled());
        QVERIFY(button("mnuNotizExportButton")->isEnabled());
        QVERIFY(button("mnuMinimizeAllButton")->isVisible());
        m_store->setAutostart(true);
        m_notes->save();
        QVERIFY(button("mnuNotizWindowsStartButton")->isChecked());
        // A note put into the tray gets its button.
        window(note)->setInTray(true);
        // The button for the note may be added later from the event loop, so the test waits for it
        // before it looks at the group box.
        QTRY_VERIFY(commands->findChild<QPushButton*>(QStringLiteral("minimizedNote") + note +
                                                      QStringLiteral("Button")));
        QVERIFY(child<QGroupBox>(commands, QStringLiteral("minimizedNotesMenuGroup"))->isVisible());
        // The single note is in the tray now, which leaves 0 visible notes, and the button
        // disappears like its menu item.
        QVERIFY(!button("mnuMinimizeAllButton")->isVisible());
    }

    // A button closes the window and runs its command; Escape only closes it.
    void aButtonRunsItsCommandAfterTheWindowClosed()
    {
        m_fakeTray->setKind(TrayKind::None);
        handleAutostart();
        TrayController* w = m_tray.get();
        addNote(QStringLiteral("a"));
        const QString b = addNote(QStringLiteral("b"));
        w->showCommandWindow();
        // The click makes the window go away, so it is held by a QPointer, which turns null; a
        // plain pointer would be left dangling.
        QPointer<CommandWindow> commands = w->commandWindow();
        child<QPushButton>(commands, QStringLiteral("mnuMinimizeAllButton"))->click();
        QTRY_VERIFY(commands.isNull());
        QCOMPARE(w->commandWindow(), nullptr);
        // The command may run later than the click, so its effect is waited for. Both notes are
        // minimized then.
        QTRY_COMPARE(m_board->collection().visibleCount(), 0);

        // The window made anew lists the minimized notes; one of them comes back.
        w->showCommandWindow();
        // The earlier window no longer exists, so the pointer has to be fetched again after each
        // opening.
        commands = w->commandWindow();
        QVERIFY(commands);
        child<QPushButton>(commands, QStringLiteral("minimizedNote") + b + QStringLiteral("Button"))
            ->click();
        QTRY_VERIFY(!m_board->collection().isInTray(b));
        QVERIFY(window(b)->isVisible());
        // Checked without waiting: by the time the command has had its effect, the window must
        // already be gone.
        QVERIFY(commands.isNull());

        // A checkable item is switched as from the menu.
        w->showCommandWindow();
        commands = w->commandWindow();
        child<QPushButton>(commands, QStringLiteral("mnuNotizWindowsStartButton"))->click();
        // The setting can change here because handleAutostart() was called above; the test plays
        // the part of the program that stores it.
        QTRY_VERIFY(m_store->autostart());
        QVERIFY(commands.isNull());

        w->showCommandWindow();
        commands = w->commandWindow();
        QTest::keyClick(commands, Qt::Key_Escape);
        QTRY_VERIFY(commands.isNull());
        // Escape must not run a command. The setting is still on, and the visible notes went from
        // 2 to 0 by minimize-all and to 1 when b came back, a number that stays as it is.
        QVERIFY(m_store->autostart());
        QCOMPARE(m_board->collection().visibleCount(), 1);
    }
};

// The test class is declared in this source file, not in a header, so the code that moc generates
// for it has to be included below, after the full class definition.
TAVLIN_TEST_MAIN(tst_Menu)
#include "tst_menu.moc"
