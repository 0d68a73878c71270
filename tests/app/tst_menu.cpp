// The popup menu of the hidden main window: its items, which of them are available in which
// situation, the two check marks, and the tray icon's events.
#include "app/menustate.h"
#include "app/noteboard.h"
#include "app/traycontroller.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/noteeditordialog.h"
#include "notewindow/notewindow.h"
#include "support/faketray.h"
#include "support/testenv.h"
#include "tray/trayicon.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>

namespace {

QAction* item(TrayController* tray, const char* name)
{
    return child<QAction>(tray->menu(), QString::fromUtf8(name));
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

    std::unique_ptr<FakeTray> m_fakeTray;
    std::unique_ptr<TempStoreFile> m_file;
    std::unique_ptr<NoteStore> m_store;
    std::unique_ptr<NoteCollection> m_notes;
    std::unique_ptr<NoteBoard> m_board;
    std::unique_ptr<TrayController> m_tray;

    // A note added as an import adds it: the next key, saved, shown with its stacking.
    QString addNote(const QString& text, bool foreground = false)
    {
        NoteData d;
        d.text = text;
        d.color = NoteColor::Yellow;
        d.foreground = foreground;
        m_board->addNotes({d});
        return QString::number(m_board->collection().lastKeyNumber());
    }
    NoteWindow* window(const QString& key) const { return m_board->window(key); }
    // What a new run would find in the store.
    QList<NoteData> stored() const
    {
        NoteStore again(m_file->path());
        QList<NoteData> out;
        for (const NoteEntry& e : again.load()) {
            out.append(e.data);
        }
        return out;
    }

private slots:
    void init()
    {
        m_fakeTray = std::make_unique<FakeTray>(); // the tray controller's icon is the first
        m_file = std::make_unique<TempStoreFile>();
        m_store = std::make_unique<NoteStore>(m_file->path());
        m_notes = std::make_unique<NoteCollection>(*m_store);
        m_board = std::make_unique<NoteBoard>(*m_notes);
        m_tray = std::make_unique<TrayController>(*m_board);
    }
    void cleanup()
    {
        m_tray.reset();
        m_board.reset();
        m_notes.reset();
        m_store.reset();
        m_file.reset();
        m_fakeTray.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        QTest::newRow("a deleted note in the trash")
            << MenuSituation{false, false, 1, 0, 1, false, 1}
            << MenuState{false, false, false, true, false, false, true, true, false, true};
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
        QCOMPARE(
            captions(child<QMenu>(w->menu(), QStringLiteral("mnuNotizAustausch"))),
            (QStringList{QStringLiteral("Notizen importieren..."),
                         QStringLiteral("Notizen exportieren..."),
                         QStringLiteral("Notizen per E-Mail senden an..."),
                         QStringLiteral("Notizen im Netzwerk versenden..."), QStringLiteral("-"),
                         QStringLiteral("Netzwerk-Adressbuch..."), QStringLiteral("-"),
                         QStringLiteral("Sicherung wiederherstellen...")}));
        auto* picture = child<QWidgetAction>(w->menu(), QStringLiteral("mnuNotizPicture"));
        QWidget* banner = picture->defaultWidget();
        QVERIFY(banner);
        QCOMPARE(banner->maximumHeight(), TrayController::BannerHeight);
        QCOMPARE(banner->minimumHeight(), TrayController::BannerHeight);
        QVERIFY(!picture->isEnabled()); // no command, skipped by the keyboard
        // Drawn when it shows: the picture, as it is, in the top left corner.
        banner->resize(banner->sizeHint());
        const QImage shown = banner->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected =
            TrayController::drawBannerPicture().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(QRect(QPoint(0, 0), expected.size())), expected);
    }

    void bannerPictureIsAGreyGradientWithTheCaption()
    {
        const QImage img = TrayController::drawBannerPicture().toImage();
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
        TrayController* w = m_tray.get();
        w->preparePopupMenu(QString());
        QVERIFY(w->menuNote().isEmpty());
        QVERIFY(!item(w, "mnuNotizBearbeiten")->isEnabled());
        QVERIFY(!item(w, "mnuNotizLöschen")->isEnabled());
        QVERIFY(!item(w, "mnuNotizVordergrund")->isEnabled());
        QVERIFY(!item(w, "mnuNotizVordergrund")->isChecked());
        QVERIFY(item(w, "mnuNotizDruck")->isEnabled());
        QVERIFY(item(w, "mnuNotizExport")->isEnabled());
        QVERIFY(item(w, "mnuNotizNeu")->isEnabled());
    }

    void foregroundNoteShowsTheCheckMarkAndTheItemTurnsItOff()
    {
        addNote(QStringLiteral("a"));
        const QString note = addNote(QStringLiteral("b"), true);
        TrayController* w = m_tray.get();
        w->preparePopupMenu(note);
        QCOMPARE(w->menuNote(), note);
        QVERIFY(item(w, "mnuNotizVordergrund")->isEnabled());
        QVERIFY(item(w, "mnuNotizVordergrund")->isChecked());
        QVERIFY(item(w, "mnuNotizBearbeiten")->isEnabled());
        QVERIFY(item(w, "mnuNotizLöschen")->isEnabled());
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
        QVERIFY(!item(w, "mnuMinimizeAll")->isVisible());
        QVERIFY(!item(w, "mnuUnMinimizeAll")->isVisible());
        for (QAction* a : {item(w, "mnuNotizImport"), item(w, "mnuNotizSenden"),
                           item(w, "mnuNotizSendOverNetwork"), item(w, "mnuNotizAdressbuch"),
                           item(w, "mnuNotizNeu"), item(w, "mnuNotizHilfe"),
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
        QPointer<NoteWindow> gone(window(b));
        item(w, "mnuNotizLöschen")->trigger();
        QVERIFY(w->menuNote().isEmpty());
        QCOMPARE(m_board->collection().count(), 2);
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(stored().size(), 2);
        QCOMPARE(stored().at(0).text, QStringLiteral("a"));
        QCOMPARE(stored().at(1).text, QStringLiteral("c"));
    }

    void noteToWorkForGoesWithItsNote()
    {
        const QString note = addNote(QStringLiteral("a"));
        TrayController* w = m_tray.get();
        w->preparePopupMenu(note);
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
        m_store->setAutostart(true);
        w->preparePopupMenu(QString());
        QVERIFY(item(w, "mnuNotizWindowsStart")->isChecked());
        m_store->setAutostart(false);
        w->preparePopupMenu(QString());
        QVERIFY(!item(w, "mnuNotizWindowsStart")->isChecked());
    }

    void trayContextRequestOpensTheMenuForNoNote()
    {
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
        QVERIFY(w->menuNote().isEmpty());
        w->menu()->close();
        QTRY_VERIFY(!w->menu()->isVisible());
        // Opened for a note, the showing keeps the note's state.
        w->showPopupMenu(note);
        QVERIFY(w->menu()->isVisible());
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
};

TAVLIN_TEST_MAIN(tst_Menu)
#include "tst_menu.moc"
