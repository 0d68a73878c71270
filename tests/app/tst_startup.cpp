// The normal start-up and the orderly end, in one process: what InitApplication leaves on
// screen and in the notification area, and what ExitApplication takes away and keeps.
// ExitApplication ends the program's event loops, so this suite runs it once, last.
#include "app/basapp.h"
#include "app/frmabout.h"
#include "app/frmstart.h"
#include "network/basnetworkaccess.h"
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notewindow/frmnote.h"
#include "support/faketray.h"
#include "support/testenv.h"

#include <QTimer>
#include <QToolButton>

class tst_Startup : public QObject {
    Q_OBJECT

private:
    FakeTray m_tray;
    QList<NoteData> m_saved;

private slots:
    void initTestCase()
    {
        qputenv("TAVLIN_SPLASH_MS", "1");
        qputenv("TAVLIN_PORT", "0");
        TestEnv::freshStore();
        for (int i = 0; i < 3; ++i) {
            NoteData d;
            d.text = QStringLiteral("Notiz %1").arg(i);
            d.color = NoteColor::Palette[i];
            d.foreground = i == 1;
            d.left = 1500.0 * (i + 1);
            d.top = 1500;
            auto* n = new frmNote;
            n->fromData(d);
            AddNewNote(n);
            m_saved.append(n->toData());
        }
        QVERIFY(SaveNotes());
        ResetNoteState();
    }

    void startShowsTheNotesAndTheTrayIcon()
    {
        const int before = m_tray.made();
        InitApplication();
        QCOMPARE(CountNotes(), 3);
        for (int i = 0; i < 3; ++i) {
            frmNote* n = GetNotes().At(i);
            QCOMPARE(n->toData(), m_saved.at(i));
            QVERIFY(n->isVisible());
            QCOMPARE(n->chkForeground->isChecked(), i == 1);
            QCOMPARE(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint), i == 1);
        }
        frmStart* main = frmStart::loaded();
        QVERIFY(main);
        QVERIFY(!main->isVisible());
        QCOMPARE(main->notIcon->IconToolTip(), QStringLiteral("Tavlin 1.6"));
        QVERIFY(main->notIcon->IsShown());
        QVERIFY(!main->notIcon->IconFile().isNull());
        QVERIFY(ListenerPort() != 0);
        // Among the icons made since the start, the main one was added.
        bool added = false;
        for (const FakeTray::Call& c : m_tray.calls) {
            added |= c.icon >= before && c.operation == NotifyIconOperation::Add &&
                     c.record.toolTip == QLatin1String("Tavlin 1.6");
        }
        QVERIFY(added);
    }

    void quitWithTheAboutBoxAndTheEditorOpenSavesAndEndsCleanly()
    {
        frmStart* main = frmStart::loaded();
        QVERIFY(main);
        QPointer<frmNote> minimized = GetNotes().At(2);
        minimized->SetMinimized(true);
        QVERIFY(minimized->notNotizIcon->IsShown());
        // An unsaved change, written by the exit.
        GetNotes().At(0)->SetText(QStringLiteral("beim Beenden gespeichert"));
        ShowAbout();
        QVERIFY(AboutBox());
        QPointer<Notification> mainIcon = main->notIcon;
        bool editReturned = false;
        QTimer::singleShot(0, [&] {
            main->PreparePopupMenu(GetNotes().At(1));
            main->mnuNotizBearbeiten->trigger(); // the editor waits here
            editReturned = true;
        });
        QTimer::singleShot(0, [&] { main->mnuNotizEnde->trigger(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(editReturned);
        QVERIFY(ApplicationIsExiting());
        QCOMPARE(CountNotes(), 0);
        QCOMPARE(frmStart::loaded(), nullptr);
        // Every icon left the notification area: the minimized note's and the main one.
        QVERIFY(!minimized || !minimized->notNotizIcon->IsShown());
        QVERIFY(!mainIcon || !mainIcon->IsShown());
        QCOMPARE(ListenerPort(), quint16(0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(minimized.isNull());

        LoadNotes();
        QCOMPARE(CountNotes(), 3);
        QCOMPARE(GetNotes().At(0)->Text(), QStringLiteral("beim Beenden gespeichert"));
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(GetNotes().At(i)->toData(), m_saved.at(i));
        }
        ResetNoteState();
    }
};

TAVLIN_TEST_MAIN(tst_Startup)
#include "tst_startup.moc"
