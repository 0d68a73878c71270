// The normal start-up and the orderly end, in one process: what init() leaves on screen and in
// the notification area, and what exit() takes away and keeps. exit() ends the program's event
// loops, so this suite runs it once, last.
#include "app/application.h"
#include "app/commandwindow.h"
#include "network/transferhub.h"
#include "notewindow/noteeditordialog.h"
#include "notewindow/notewindow.h"
#include "platform/handover.h"
#include "support/faketray.h"
#include "support/samplenote.h"
#include "support/testenv.h"
#include "tray/trayicon.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <memory>

class tst_Startup : public QObject {
    Q_OBJECT

private:
    FakeTray m_tray;
    TempStoreFile m_file;
    QList<NoteData> m_saved;
    std::unique_ptr<Application> m_program;
    int m_iconsBefore = 0;

    QList<NoteData> stored() const
    {
        NoteStore again(m_file.path());
        QList<NoteData> out;
        for (const NoteEntry& e : again.load()) {
            out.append(e.data);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        qputenv("TAVLIN_SPLASH_MS", "1");
        qputenv("TAVLIN_PORT", "0");
        NoteStore store(m_file.path());
        for (int i = 0; i < 3; ++i) {
            NoteData d;
            d.text = QStringLiteral("Notiz %1").arg(i);
            d.color = NoteColor::Palette[i];
            d.foreground = i == 1;
            d.left = 1500.0 * (i + 1);
            d.top = 1500;
            NoteWindow n;
            n.setData(d);
            m_saved.append(n.data());
        }
        QVERIFY(store.save(m_saved));
        // This version has run here before: no copy is due before it writes.
        QVERIFY(StoreBackup::rememberVersion(store.database(), QStringLiteral(TAVLIN_VERSION)));
        m_iconsBefore = m_tray.made();
        m_program = std::make_unique<Application>(m_file.path());
    }

    void startShowsTheNotesAndTheTrayIcon()
    {
        const int before = m_iconsBefore;
        m_program->init();
        // The day's copy of the store is made once the notes are out.
        const QDir backups(m_program->backup().folder());
        const QStringList pattern{QStringLiteral("store-*.sqlite")};
        QCOMPARE(backups.entryList(pattern, QDir::Files).size(), 0);
        NoteBoard& board = m_program->board();
        QCOMPARE(board.collection().count(), 3);
        for (int i = 0; i < 3; ++i) {
            NoteWindow* n = board.windows().at(i);
            QCOMPARE(withoutSyncId(n->data()), m_saved.at(i));
            QVERIFY(!n->data().syncId.isEmpty());
            QCOMPARE(board.collection().noteEntries().at(i).data, n->data());
            QVERIFY(n->isVisible());
            QCOMPARE(child<QToolButton>(n, QStringLiteral("chkForeground"))->isChecked(), i == 1);
            QCOMPARE(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint), i == 1);
        }
        TrayController& main = m_program->tray();
        QCOMPARE(main.trayIcon()->toolTip(),
                 QStringLiteral("Tavlin 1.6\nNotizen empfangen von: allen Computern"));
        QVERIFY(main.trayIcon()->isShown());
        QVERIFY(!main.trayIcon()->icon().isNull());
        QVERIFY(m_program->transfers().listeningPort() != 0);
        // Among the icons made since the start, the main one is in the notification area.
        bool shown = false;
        for (int icon = before; icon < m_tray.made(); ++icon) {
            shown |= m_tray.isShown(icon) &&
                     m_tray.toolTip(icon).startsWith(QLatin1String("Tavlin 1.6\n"));
        }
        QVERIFY(shown);
        // The menu follows the notes: the icon's own menu, for desktops that draw it themselves,
        // once control is back in the event loop.
        QTRY_VERIFY(m_tray.contextMenu(before) != nullptr);
        QCOMPARE(m_tray.contextMenu(before), main.menu());
        QTRY_COMPARE(backups.entryList(pattern, QDir::Files).size(), 1);
    }

    // Where no notification area shows the icon, a second start asks the running program for
    // its commands: where the pointer's place is unknown (Wayland), they come as a window.
    void aSecondStartWithoutATrayOpensTheCommandWindow()
    {
        TrayController& main = m_program->tray();
        m_tray.setKind(TrayKind::None);
        main.setPointerPlaceKnown([] { return false; });
        QVERIFY(requestPopupMenu());
        QTRY_VERIFY(main.commandWindow() && main.commandWindow()->isVisible());
        QVERIFY(!main.menu()->isVisible());
        QVERIFY(child<QPushButton>(main.commandWindow(), QStringLiteral("mnuNotizDruckButton"))
                    ->isEnabled());
        main.commandWindow()->close();
        QTRY_COMPARE(main.commandWindow(), nullptr);
        m_tray.setKind(TrayKind::XEmbed);
        main.setPointerPlaceKnown(nullptr);
    }

    void quitWithTheAboutBoxAndTheEditorOpenSavesAndEndsCleanly()
    {
        TrayController& main = m_program->tray();
        NoteBoard& board = m_program->board();
        QPointer<NoteWindow> minimized = board.windows().at(2);
        minimized->setInTray(true);
        QVERIFY(minimized->trayIcon()->isShown());
        // A change not yet saved (a move still settling), written by the exit.
        NoteWindow* first = board.windows().at(0);
        first->move(first->pos() + QPoint(30, 20));
        const NoteData moved = first->data();
        QVERIFY(moved != m_saved.at(0));
        main.showAbout();
        QVERIFY(main.aboutDialog());
        bool editReturned = false;
        QTimer::singleShot(0, [&] {
            main.preparePopupMenu(board.collection().keys().at(1));
            child<QAction>(main.menu(), QStringLiteral("mnuNotizBearbeiten"))->trigger();
            editReturned = true; // the editor waited here
        });
        QTimer::singleShot(0, [&] {
            QVERIFY(board.editor() && board.editor()->isWaiting());
            child<QAction>(main.menu(), QStringLiteral("mnuNotizEnde"))->trigger();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(editReturned);
        QVERIFY(m_program->isExiting());
        QCOMPARE(board.collection().count(), 0);
        // Every icon left the notification area: the minimized note's and the main one.
        QVERIFY(!minimized || !minimized->trayIcon()->isShown());
        QVERIFY(!main.trayIcon()->isShown());
        QCOMPARE(m_program->transfers().listeningPort(), quint16(0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(minimized.isNull());
        m_program.reset();

        const QList<NoteData> after = stored();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(0), moved);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(withoutSyncId(after.at(i)), m_saved.at(i));
        }
    }
};

TAVLIN_TEST_MAIN(tst_Startup)
#include "tst_startup.moc"
