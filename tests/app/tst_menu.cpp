// The popup menu of the hidden main window: its items, which of them are available in which
// situation, the two check marks, and the tray icon's events.
#include "app/frmstart.h"
#include "app/menustate.h"
#include "notes/basnotecommands.h"
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notewindow/frmnote.h"
#include "notewindow/frmproperties.h"
#include "support/faketray.h"
#include "support/testenv.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

namespace {

frmNote* addNote(const QString& text, bool foreground = false)
{
    auto* note = new frmNote;
    note->SetText(text);
    note->SetColor(NoteColor::Yellow);
    note->SetHiddenForeground(foreground);
    AddNewNote(note);
    return note;
}

QStringList captions(const QMenu* menu)
{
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

class tst_Menu : public QObject {
    Q_OBJECT

private slots:
    void init() { TestEnv::freshStore(); }
    void cleanup()
    {
        delete frmStart::loaded();
        ResetNoteState();
    }

    void rules_data()
    {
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
        QTest::newRow("note in the foreground")
            << MenuSituation{true, true, 2, 0, 2, false}
            << MenuState{true, true, true, true, false, true, true, true, false};
        QTest::newRow("note in the normal layer")
            << MenuSituation{true, false, 2, 0, 2, true}
            << MenuState{true, true, true, true, false, false, true, true, true};
        QTest::newRow("right after minimize-all")
            << MenuSituation{false, false, 0, 3, 3, false}
            << MenuState{false, false, false, false, true, false, true, true, false};
        QTest::newRow("one restored after minimize-all")
            << MenuSituation{true, false, 1, 2, 3, false}
            << MenuState{true, true, true, true, true, false, true, true, false};
        QTest::newRow("all minimized by hand")
            << MenuSituation{false, false, 0, 0, 2, true}
            << MenuState{false, false, false, false, false, false, true, true, true};
    }
    void rules()
    {
        QFETCH(MenuSituation, situation);
        QFETCH(MenuState, expected);
        QCOMPARE(ComputeMenuState(situation), expected);
    }

    void menuTreeHasEveryItemInOrder()
    {
        frmStart* w = frmStart::instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Starting Window"));
        QVERIFY(!w->isVisible());
        QCOMPARE(captions(w->mnuNotiz),
                 (QStringList{QStringLiteral("[Bild]"),
                              QStringLiteral("Neue Notiz..."),
                              QStringLiteral("Notiz bearbeiten..."),
                              QStringLiteral("-"),
                              QStringLiteral("Notiz löschen"),
                              QStringLiteral("-"),
                              QStringLiteral("Immer im Vordergrund"),
                              QStringLiteral("Alle Notizen minimieren"),
                              QStringLiteral("\"Alle Notizen minimieren\" rückgängig"),
                              QStringLiteral("-"),
                              QStringLiteral("Drucken..."),
                              QStringLiteral("-"),
                              QStringLiteral("Notiz-Austausch"),
                              QStringLiteral("-"),
                              QStringLiteral("Beim Start von Windows laden"),
                              QStringLiteral("-"),
                              QStringLiteral("Hilfe"),
                              QStringLiteral("Info"),
                              QStringLiteral("-"),
                              QStringLiteral("Beenden")}));
        QCOMPARE(captions(w->mnuNotizAustausch),
                 (QStringList{QStringLiteral("Notizen importieren..."),
                              QStringLiteral("Notizen exportieren..."),
                              QStringLiteral("Notizen per E-Mail senden an..."),
                              QStringLiteral("Notizen im Netzwerk versenden..."),
                              QStringLiteral("-"), QStringLiteral("Netzwerk-Adressbuch...")}));
        QWidget* banner = w->mnuNotizPicture->defaultWidget();
        QVERIFY(banner);
        QCOMPARE(banner->maximumHeight(), frmStart::BannerHeight);
        QCOMPARE(banner->minimumHeight(), frmStart::BannerHeight);
        QVERIFY(!w->mnuNotizPicture->isEnabled()); // no command, skipped by the keyboard
    }

    void bannerPictureIsAGreyGradientWithTheCaption()
    {
        const QImage img = frmStart::DrawBannerPicture().toImage();
        QCOMPARE(img.size(), QSize(170, 30));
        const QColor left(img.pixel(1, 1));
        const QColor right(img.pixel(168, 1));
        QCOMPARE(left.saturation(), 0);
        QCOMPARE(right.saturation(), 0);
        QVERIFY(left.lightness() > right.lightness() + 60);
        // The caption: dark grey pixels in the left part of the picture.
        int dark = 0;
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
        addNote(QStringLiteral("a"), true);
        frmStart* w = frmStart::instance();
        w->PreparePopupMenu(nullptr);
        QVERIFY(w->NoteToWorkFor.isNull());
        QVERIFY(!w->mnuNotizBearbeiten->isEnabled());
        QVERIFY(!w->mnuNotizLoeschen->isEnabled());
        QVERIFY(!w->mnuNotizVordergrund->isEnabled());
        QVERIFY(!w->mnuNotizVordergrund->isChecked());
        QVERIFY(w->mnuNotizDruck->isEnabled());
        QVERIFY(w->mnuNotizExport->isEnabled());
        QVERIFY(w->mnuNotizNeu->isEnabled());
    }

    void foregroundNoteShowsTheCheckMarkAndTheItemTurnsItOff()
    {
        addNote(QStringLiteral("a"));
        frmNote* note = addNote(QStringLiteral("b"), true);
        frmStart* w = frmStart::instance();
        w->PreparePopupMenu(note);
        QCOMPARE(w->NoteToWorkFor.data(), note);
        QVERIFY(w->mnuNotizVordergrund->isEnabled());
        QVERIFY(w->mnuNotizVordergrund->isChecked());
        QVERIFY(w->mnuNotizBearbeiten->isEnabled());
        QVERIFY(w->mnuNotizLoeschen->isEnabled());
        w->mnuNotizVordergrund->trigger();
        QVERIFY(!note->Foreground());
        QVERIFY(!note->chkForeground->isChecked());
        // The switch was saved.
        ResetNoteState();
        LoadNotes();
        QCOMPARE(CountNotes(), 2);
        QVERIFY(!GetNotes().At(1)->Foreground());
    }

    void withoutNotesNothingNeedsANote()
    {
        frmStart* w = frmStart::instance();
        w->PreparePopupMenu(nullptr);
        QVERIFY(!w->mnuNotizDruck->isEnabled());
        QVERIFY(!w->mnuNotizExport->isEnabled());
        QVERIFY(!w->mnuMinimizeAll->isVisible());
        QVERIFY(!w->mnuUnMinimizeAll->isVisible());
        for (QAction* a : {w->mnuNotizImport, w->mnuNotizSenden, w->mnuNotizSendOverNetwork,
                           w->mnuNotizAdressbuch, w->mnuNotizNeu, w->mnuNotizHilfe, w->mnuNotizInfo,
                           w->mnuNotizEnde}) {
            QVERIFY2(a->isEnabled() && a->isVisible(), qPrintable(a->text()));
        }
    }

    void deleteFromTheNoteMenuRemovesItAndClearsTheNote()
    {
        addNote(QStringLiteral("a"));
        frmNote* b = addNote(QStringLiteral("b"));
        addNote(QStringLiteral("c"));
        frmStart* w = frmStart::instance();
        w->PreparePopupMenu(b);
        QPointer<frmNote> gone(b);
        w->mnuNotizLoeschen->trigger();
        QVERIFY(w->NoteToWorkFor.isNull());
        QCOMPARE(CountNotes(), 2);
        QTRY_VERIFY(gone.isNull());
        ResetNoteState();
        LoadNotes();
        QCOMPARE(CountNotes(), 2);
        QCOMPARE(GetNotes().At(0)->Text(), QStringLiteral("a"));
        QCOMPARE(GetNotes().At(1)->Text(), QStringLiteral("c"));
    }

    void noteToWorkForGoesWithItsNote()
    {
        frmNote* note = addNote(QStringLiteral("a"));
        frmStart* w = frmStart::instance();
        w->PreparePopupMenu(note);
        RemoveNote(note);
        QTRY_VERIFY(w->NoteToWorkFor.isNull());
        // The note items then act on nothing.
        w->mnuNotizVordergrund->trigger();
        w->mnuNotizLoeschen->trigger();
        QCOMPARE(CountNotes(), 0);
    }

    void autostartCheckMarkFollowsTheFlag()
    {
        frmStart* w = frmStart::instance();
        AutostartFlag() = true;
        w->PreparePopupMenu(nullptr);
        QVERIFY(w->mnuNotizWindowsStart->isChecked());
        AutostartFlag() = false;
        w->PreparePopupMenu(nullptr);
        QVERIFY(!w->mnuNotizWindowsStart->isChecked());
    }

    void trayContextRequestOpensTheMenuForNoNote()
    {
        FakeTray tray;
        frmNote* note = addNote(QStringLiteral("a"));
        frmStart* w = frmStart::instance();
        const int mainIcon = tray.made() - 1;
        w->PreparePopupMenu(note); // last opened for a note
        w->notIcon->ShowIcon();
        tray.report(mainIcon, Notification::WmContextMenu);
        QVERIFY(w->mnuNotiz->isVisible());
        QVERIFY(w->NoteToWorkFor.isNull());
        QVERIFY(!w->mnuNotizBearbeiten->isEnabled());
        // Asked again while it is open (the tray opened it itself): it stays as it is.
        w->ShowPopupMenu(note);
        QVERIFY(w->NoteToWorkFor.isNull());
        w->mnuNotiz->close();
        QTRY_VERIFY(!w->mnuNotiz->isVisible());
        // Opened for a note, the showing keeps the note's state.
        w->ShowPopupMenu(note);
        QVERIFY(w->mnuNotiz->isVisible());
        QCOMPARE(w->NoteToWorkFor.data(), note);
        QVERIFY(w->mnuNotizBearbeiten->isEnabled());
        w->mnuNotiz->close();
        QTRY_VERIFY(!w->mnuNotiz->isVisible());
        // The tray opens it for no note again.
        tray.report(mainIcon, Notification::WmRButtonUp);
        QVERIFY(w->mnuNotiz->isVisible());
        w->mnuNotiz->close();
        QVERIFY(w->NoteToWorkFor.isNull());
        QVERIFY(!w->mnuNotizBearbeiten->isEnabled());
    }

    void menuOpenedByTheTrayItselfIsPreparedForNoNote()
    {
        frmNote* note = addNote(QStringLiteral("a"));
        frmStart* w = frmStart::instance();
        w->PreparePopupMenu(note);
        QVERIFY(w->mnuNotizBearbeiten->isEnabled());
        emit w->mnuNotiz->aboutToShow();
        QVERIFY(w->NoteToWorkFor.isNull());
        QVERIFY(!w->mnuNotizBearbeiten->isEnabled());
    }

    void minimizeAllAndItsUndoSwitchTheirItems()
    {
        frmStart* w = frmStart::instance();
        addNote(QStringLiteral("a"));
        addNote(QStringLiteral("b"));
        frmNote* c = addNote(QStringLiteral("c"));
        c->SetMinimized(true); // minimized on its own
        w->PreparePopupMenu(nullptr);
        QVERIFY(w->mnuMinimizeAll->isVisible());
        QVERIFY(!w->mnuUnMinimizeAll->isVisible());

        w->mnuMinimizeAll->trigger();
        QCOMPARE(CountVisibleNotes(), 0);
        w->PreparePopupMenu(nullptr);
        QVERIFY(!w->mnuMinimizeAll->isVisible());
        QVERIFY(w->mnuUnMinimizeAll->isVisible());
        QVERIFY(w->mnuNotizDruck->isEnabled()); // the notes are still there

        w->mnuUnMinimizeAll->trigger();
        QCOMPARE(CountVisibleNotes(), 2);
        QVERIFY(c->Minimized());
        w->PreparePopupMenu(nullptr);
        QVERIFY(w->mnuMinimizeAll->isVisible());
        QVERIFY(!w->mnuUnMinimizeAll->isVisible());
    }

    void newNoteFromTheMenuAndFromTheTrayIcon()
    {
        FakeTray tray;
        frmStart* w = frmStart::instance();
        const int mainIcon = tray.made() - 1;
        w->notIcon->ShowIcon();
        auto confirmWith = [](const QString& text) {
            QTimer::singleShot(0, [text] {
                frmProperties* editor = NoteEditor();
                QVERIFY(editor && editor->isWaiting());
                QCOMPARE(editor->windowTitle(), QStringLiteral("Neue Notiz"));
                editor->txtMessage->setPlainText(text);
                editor->cmdOK->click();
            });
        };
        confirmWith(QStringLiteral("aus dem Menü"));
        w->mnuNotizNeu->trigger();
        QCOMPARE(CountNotes(), 1);
        // A left double-click on the tray icon; a single click and a right double-click do not.
        tray.report(mainIcon, Notification::WmLButtonUp);
        tray.report(mainIcon, Notification::WmRButtonDblClk);
        QCOMPARE(NoteEditor(), nullptr);
        confirmWith(QStringLiteral("vom Symbol"));
        tray.report(mainIcon, Notification::WmLButtonDblClk);
        QCOMPARE(CountNotes(), 2);
        ResetNoteState();
        LoadNotes();
        QCOMPARE(CountNotes(), 2);
        QCOMPARE(GetNotes().At(0)->Text(), QStringLiteral("aus dem Menü"));
        QCOMPARE(GetNotes().At(1)->Text(), QStringLiteral("vom Symbol"));
    }

    void editFromTheMenuWorksOnTheNoteItWasOpenedFor()
    {
        frmNote* a = addNote(QStringLiteral("a"));
        frmNote* b = addNote(QStringLiteral("b"));
        frmStart* w = frmStart::instance();
        w->PreparePopupMenu(a);
        QTimer::singleShot(0, [w, b] {
            frmProperties* editor = NoteEditor();
            QVERIFY(editor && editor->isWaiting());
            QCOMPARE(editor->windowTitle(), QStringLiteral("Notiz bearbeiten"));
            // The menu is opened for another note while the editor waits.
            w->PreparePopupMenu(b);
            editor->txtMessage->setPlainText(QStringLiteral("a, bearbeitet"));
            editor->cmdOK->click();
        });
        w->mnuNotizBearbeiten->trigger();
        QCOMPARE(a->Text(), QStringLiteral("a, bearbeitet"));
        QCOMPARE(b->Text(), QStringLiteral("b"));
    }
};

TAVLIN_TEST_MAIN(tst_Menu)
#include "tst_menu.moc"
