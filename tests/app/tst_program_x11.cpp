// The real program on a real X server with a window manager (openbox) and a notification area
// (trayer), driven as a user would with xdotool: notes made from the tray icon, typed, confirmed,
// dragged, resized by the corner, switched into the foreground, the program quit from its menu
// and started again. Run by scripts/test inside scripts/with-xserver, or by hand:
//   scripts/with-xserver build/test/tests/tst_program_x11
#include "notes/notestore.h"
#include "support/programhome.h"
#include "support/samplenote.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <csignal>

namespace {

using namespace XSession;

// Longer than the program waits before it stores a place the window system reported.
constexpr int NoteBoardSaveDelayMs = 1000;

// A gesture or keys, as a user gives them.
void mouse(const QStringList& steps)
{
    xdo(steps);
}

} // namespace

class tst_ProgramX11 : public QObject {
    Q_OBJECT

private:
    ProgramHome m_home{ProgramHome::Screen::X11};
    QProcess m_program;

    bool startProgram()
    {
        m_program.setProcessEnvironment(m_home.env());
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        return m_program.waitForStarted(10000);
    }

    // Opens the tray menu with the right button and chooses its last item, "Beenden".
    void quitFromTheMenu()
    {
        QVERIFY(openTrayMenu());
        // Up from no chosen item goes to the last one.
        mouse({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    }

private slots:
    void initTestCase()
    {
        TAVLIN_SKIP_WITHOUT_X_AND_XDOTOOL();
        QVERIFY(m_home.dir.isValid());
    }
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    void notesMadeMovedAndResizedComeBackAfterAQuit()
    {
        QVERIFY(startProgram());
        Windows w;
        QTRY_VERIFY_WITH_TIMEOUT((w = programWindows(), !w.trayIcon.isEmpty()), WindowTimeout);
        const QString trayIcon = w.trayIcon;

        // Two notes from the tray icon: a double-click opens the editor for a new note.
        const QStringList texts{QStringLiteral("Erste Notiz"), QStringLiteral("Zweite Notiz")};
        for (const QString& text : texts) {
            mouse({QStringLiteral("mousemove"), QStringLiteral("--window"), trayIcon,
                   QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"),
                   QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                   QStringLiteral("80"), QStringLiteral("1")});
            QString editor;
            QTRY_VERIFY_WITH_TIMEOUT(
                !(editor = windowNamed(QStringLiteral("Neue Notiz"))).isEmpty(), WindowTimeout);
            mouse({QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor});
            mouse({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
            mouse({QStringLiteral("key"), QStringLiteral("alt+o")}); // "&OK"
            QTRY_VERIFY_WITH_TIMEOUT(windowNamed(QStringLiteral("Neue Notiz")).isEmpty(),
                                     WindowTimeout);
        }
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QList<NoteData> stored = storedNotes(m_home);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).text, texts.at(0));
        QCOMPARE(stored.at(1).text, texts.at(1));

        // Find which window is which note by its size and place (the second one is newer).
        const QStringList notes = programWindows().notes;
        QString first;
        QString second;
        for (const QString& id : notes) {
            const QRect g = windowGeometry(id);
            const QRect s0(qRound(stored.at(0).left / 15), qRound(stored.at(0).top / 15),
                           qRound(stored.at(0).width / 15), qRound(stored.at(0).height / 15));
            (g.topLeft() == s0.topLeft() ? first : second) = id;
        }
        QVERIFY2(!first.isEmpty() && !second.isEmpty(), "cannot tell the two notes apart");

        // Drag the first note by its text to a free place, then pull its corner.
        QRect g = windowGeometry(first);
        QVERIFY(moveWindowTo(first, QPoint(300, 400)));
        g = windowGeometry(first);
        QVERIFY(resizeWindowTo(first, g.bottomRight() + QPoint(80, 60)));
        QCOMPARE(windowGeometry(first).topLeft(), g.topLeft());
        const QRect firstPlace = windowGeometry(first);

        // The second note goes into the foreground with its toggle (left of the minimize
        // button in the top-right corner), and to another place.
        g = windowGeometry(second);
        QVERIFY(moveWindowTo(second, QPoint(700, 150)));
        // Switching the layer makes a new X window for the note: keep its place from before.
        const QRect secondPlace = windowGeometry(second);
        g = secondPlace;
        mouse({QStringLiteral("mousemove"), QString::number(g.right() - 17 - 9),
               QString::number(g.top() + 8), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(
            (stored = storedNotes(m_home), stored.size() == 2 && stored.at(1).foreground),
            WindowTimeout);

        // Every gesture was saved without waiting for the end of the program.
        QTRY_VERIFY_WITH_TIMEOUT(
            (stored = storedNotes(m_home),
             stored.size() == 2 && stored.at(0).width == firstPlace.width() * 15.0),
            WindowTimeout);
        QCOMPARE(stored.at(0).left, firstPlace.left() * 15.0);
        QCOMPARE(stored.at(0).top, firstPlace.top() * 15.0);
        QCOMPARE(stored.at(0).height, firstPlace.height() * 15.0);
        QVERIFY(!stored.at(0).foreground);
        QCOMPARE(stored.at(1).left, secondPlace.left() * 15.0);
        QCOMPARE(stored.at(1).top, secondPlace.top() * 15.0);

        // "Beenden" from the tray menu ends the program cleanly.
        quitFromTheMenu();
        QVERIFY(m_program.waitForFinished(WindowTimeout));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
        const QList<NoteData> afterQuit = storedNotes(m_home);
        QCOMPARE(afterQuit, stored);

        // Started again: the same notes in the same order, where they were.
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QStringList places;
        for (const QString& id : programWindows().notes) {
            const QRect r = windowGeometry(id);
            places << QStringLiteral("%1,%2 %3x%4")
                          .arg(r.x())
                          .arg(r.y())
                          .arg(r.width())
                          .arg(r.height());
        }
        auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        places.sort();
        QStringList expected{text(firstPlace), text(secondPlace)};
        expected.sort();
        QCOMPARE(places, expected);
        w = programWindows();
        quitFromTheMenu();
        QVERIFY(m_program.waitForFinished(WindowTimeout));
        QCOMPARE(m_program.exitCode(), 0);
        // A run without changes writes the same notes again: order, geometry, foreground.
        QCOMPARE(storedNotes(m_home), afterQuit);
    }

    void quittingWhileTheEditorIsOpenEndsCleanly()
    {
        // The notes of the test before are in the store; a double-click on one opens the editor.
        const QList<NoteData> before = storedNotes(m_home);
        QCOMPARE(before.size(), 2);
        QVERIFY(startProgram());
        Windows w;
        QTRY_VERIFY_WITH_TIMEOUT(
            (w = programWindows(), w.notes.size() == 2 && !w.trayIcon.isEmpty()), WindowTimeout);
        const QRect g = windowGeometry(w.notes.first());
        mouse({QStringLiteral("mousemove"), QString::number(g.left() + 60),
               QString::number(g.top() + g.height() / 2), QStringLiteral("click"),
               QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
               QStringLiteral("80"), QStringLiteral("1")});
        QString editor;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(editor = windowNamed(QStringLiteral("Notiz bearbeiten"))).isEmpty(), WindowTimeout);
        // The note did not move on the double-click.
        QCOMPARE(windowGeometry(w.notes.first()), g);
        mouse({QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor});
        mouse({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
               QStringLiteral(" nie gespeichert")});

        quitFromTheMenu();
        QVERIFY(m_program.waitForFinished(WindowTimeout));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
        QCOMPARE(storedNotes(m_home), before);
    }

    void noteMenuActsOnTheNoteItWasOpenedFor()
    {
        const QList<NoteData> before = storedNotes(m_home);
        QCOMPARE(before.size(), 2);
        QVERIFY(startProgram());
        Windows w;
        QTRY_VERIFY_WITH_TIMEOUT(
            (w = programWindows(), w.notes.size() == 2 && !w.trayIcon.isEmpty()), WindowTimeout);
        auto visible = [] {
            return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--classname"), QStringLiteral("^tavlin$")})
                .split(u'\n', Qt::SkipEmptyParts)
                .size();
        };
        // Which stored note is the window under the pointer.
        const QRect g = windowGeometry(w.notes.first());
        const int index = qRound(before.at(0).left / 15) == g.left() ? 0 : 1;

        // The right button on the time label opens nothing; on the text it opens the menu.
        const int shown = visible();
        mouse({QStringLiteral("mousemove"), QString::number(g.left() + 30),
               QString::number(g.bottom() - 4), QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(300); // long enough for a menu to appear
        QCOMPARE(visible(), shown);
        mouse({QStringLiteral("mousemove"), QString::number(g.left() + 60),
               QString::number(g.top() + g.height() / 2), QStringLiteral("click"),
               QStringLiteral("3")});
        QTRY_VERIFY_WITH_TIMEOUT(visible() > shown, WindowTimeout);
        QTest::qWait(150); // the menu takes the keyboard
        // The third command is "Notiz löschen"; the banner above the first one is no command.
        mouse({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
               QStringLiteral("Down"), QStringLiteral("Return")});
        QList<NoteData> after;
        QTRY_VERIFY_WITH_TIMEOUT((after = storedNotes(m_home), after.size() == 1), WindowTimeout);
        QCOMPARE(after.first(), before.at(1 - index));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);

        quitFromTheMenu();
        QVERIFY(m_program.waitForFinished(WindowTimeout));
        QCOMPARE(m_program.exitCode(), 0);
    }

    // "Stored at once", proven the hard way: a note dropped somewhere, one resized by its corner
    // and one pulled below the minimum are where the user left them after a kill -9, although
    // the window manager reports the final place only after the button went up.
    void whatTheUserDidSurvivesAKill()
    {
        ProgramHome home{ProgramHome::Screen::X11};
        QList<NoteData> seeded;
        for (int i = 0; i < 3; ++i) {
            NoteData d;
            d.text = QStringLiteral("Notiz %1").arg(i);
            d.color = NoteColor::Palette[i];
            d.left = (100 + 320 * i) * 15.0;
            d.top = 120 * 15.0;
            d.width = 250 * 15.0;
            d.height = 160 * 15.0;
            seeded.append(d);
        }
        QVERIFY(NoteStore(home.storePath()).save(seeded));
        QProcess program;
        const auto start = [&] {
            program.setProcessEnvironment(home.env());
            program.setProcessChannelMode(QProcess::ForwardedChannels);
            program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
            return program.waitForStarted(10000);
        };
        QVERIFY(start());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 3, WindowTimeout);
        const auto noteAt = [](int left) {
            for (const QString& id : programWindows().notes) {
                if (qAbs(windowGeometry(id).left() - left) <= 2) {
                    return id;
                }
            }
            return QString();
        };
        const QString moved = noteAt(100);
        const QString resized = noteAt(420);
        const QString shrunk = noteAt(740);
        QVERIFY(!moved.isEmpty() && !resized.isEmpty() && !shrunk.isEmpty());

        QVERIFY(moveWindowTo(moved, QPoint(200, 450)));
        QRect g = windowGeometry(resized);
        QVERIFY(resizeWindowTo(resized, g.bottomRight() + QPoint(90, 70)));
        g = windowGeometry(shrunk);
        // Pulled far below the minimum: the note stops there.
        drag(g.topLeft() + QPoint(g.width() - 8, g.height() - 20), QPoint(-g.width(), -g.height()));
        QTRY_VERIFY_WITH_TIMEOUT(windowGeometry(shrunk).width() <= 60, WindowTimeout);
        const QRect movedPlace = windowGeometry(moved);
        const QRect resizedPlace = windowGeometry(resized);
        const QRect shrunkPlace = windowGeometry(shrunk);
        QCOMPARE(shrunkPlace.size(), QSize(50, 50));

        // What the screen shows is what is stored, soon and without quitting.
        const auto inPixels = [](const NoteData& n) {
            return QRect(qRound(n.left / 15), qRound(n.top / 15), qRound(n.width / 15),
                         qRound(n.height / 15));
        };
        QList<NoteData> stored;
        QTRY_VERIFY_WITH_TIMEOUT((stored = storedNotes(home),
                                  stored.size() == 3 && inPixels(stored.at(0)) == movedPlace &&
                                      inPixels(stored.at(1)) == resizedPlace &&
                                      inPixels(stored.at(2)) == shrunkPlace),
                                 5000);
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);

        QVERIFY(start());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 3, WindowTimeout);
        QStringList shown;
        for (const QString& id : programWindows().notes) {
            const QRect r = windowGeometry(id);
            shown << QStringLiteral("%1,%2 %3x%4")
                         .arg(r.x())
                         .arg(r.y())
                         .arg(r.width())
                         .arg(r.height());
        }
        QStringList expected;
        for (const QRect& r : {movedPlace, resizedPlace, shrunkPlace}) {
            expected << QStringLiteral("%1,%2 %3x%4")
                            .arg(r.x())
                            .arg(r.y())
                            .arg(r.width())
                            .arg(r.height());
        }
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        program.kill();
        program.waitForFinished(10000);
    }

    // A desktop that tells every Qt program to use Wayland does not take the notes off the X
    // server: where there is an X display, the program runs on it, says so at its start, shows
    // its notes where they are stored and leaves their places as they were.
    void aWaylandSettingStillRunsOnTheXServer_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("wayland") << QStringLiteral("wayland");
        QTest::newRow("wayland;xcb") << QStringLiteral("wayland;xcb");
        QTest::newRow("nothing named") << QString();
    }
    void aWaylandSettingStillRunsOnTheXServer()
    {
        QFETCH(QString, platform);
        ProgramHome home{ProgramHome::Screen::X11};
        NoteData stored;
        stored.text = QStringLiteral("Bleibt, wo sie ist");
        stored.color = NoteColor::Green;
        stored.left = 260 * 15.0;
        stored.top = 180 * 15.0;
        stored.width = 3000;
        stored.height = 1800;
        QVERIFY(NoteStore(home.storePath()).save({stored}));
        QProcessEnvironment env = home.env();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.remove(QStringLiteral("TAVLIN_NATIVE_WAYLAND"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        QVERIFY(program.waitForStarted(10000));
        QString note;
        QTRY_VERIFY_WITH_TIMEOUT(!(note = programWindows().notes.value(0)).isEmpty(),
                                 WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(note), QRect(260, 180, 200, 120), WindowTimeout);
        QTest::qWait(NoteBoardSaveDelayMs);
        program.kill();
        QVERIFY(program.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(said.count(QStringLiteral("Tavlin läuft unter X11")) == 1, qPrintable(said));
        QCOMPARE(withoutSyncIds(storedNotes(home)), QList<NoteData>{stored});
    }

    // A note that stays above all windows does not keep the editor from being used: the editor
    // opens above it, and its buttons take clicks.
    void theEditorIsAboveAForegroundNote()
    {
        ProgramHome home{ProgramHome::Screen::X11};
        NoteData big;
        big.text = QStringLiteral("Immer oben");
        big.color = NoteColor::Yellow;
        big.foreground = true;
        big.left = 0;
        big.top = 0;
        big.width = 1270 * 15.0;
        big.height = 790 * 15.0;
        QVERIFY(NoteStore(home.storePath()).save({big}));
        QProcess program;
        program.setProcessEnvironment(home.env());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        QVERIFY(program.waitForStarted(10000));
        QString note;
        QTRY_VERIFY_WITH_TIMEOUT(!(note = programWindows().notes.value(0)).isEmpty(),
                                 WindowTimeout);
        mouse({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300"),
               QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
               QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        QString editor;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(editor = windowNamed(QStringLiteral("Notiz bearbeiten"))).isEmpty(), WindowTimeout);
        QTest::qWait(300);
        // A click on "A&bbrechen", at the bottom right of the dialog, closes it.
        const QRect editorPlace = windowGeometry(editor);
        mouse({QStringLiteral("mousemove"), QStringLiteral("--window"), editor,
               QString::number(editorPlace.width() - 30),
               QString::number(editorPlace.height() - 20), QStringLiteral("click"),
               QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(windowNamed(QStringLiteral("Notiz bearbeiten")).isEmpty(),
                                 WindowTimeout);
        program.kill();
        program.waitForFinished(10000);
    }
};

TAVLIN_TEST_MAIN(tst_ProgramX11)
#include "tst_program_x11.moc"
