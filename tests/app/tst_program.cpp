// Runs the real executable against folders of its own.
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notes/storedatabase.h"
#include "notewindow/frmnote.h"
#include "support/programhome.h"
#include "support/testenv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>

class tst_Program : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondPlainStartEndsAtOnce()
    {
        ProgramHome home;
        QProcess first;
        home.start(first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.lockPath()), 30000);

        QProcess second;
        home.start(second);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    void lockOfAKilledInstanceIsTakenOver()
    {
        ProgramHome home;
        QProcess first;
        home.start(first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.lockPath()), 30000);
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(30000));
        QVERIFY(QFileInfo::exists(home.lockPath())); // left behind by the dead process

        QProcess second;
        home.start(second);
        QVERIFY(second.waitForStarted());
        // A normal run keeps going instead of ending at once as a second start would.
        QVERIFY(!second.waitForFinished(1500));
        ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
    }

    // A log-out can come while the splash window still holds start-up: the notes are not
    // loaded yet, so the end must not store the empty collection over them, and the program
    // must still end.
    void endRequestDuringTheSplashKeepsTheNotes()
    {
        ProgramHome home;
        ResetNoteState();
        StoreDatabase::setPath(home.storePath());
        QList<NoteData> saved;
        for (int i = 0; i < 2; ++i) {
            NoteData d;
            d.text = QStringLiteral("Vor dem Start %1").arg(i);
            d.color = NoteColor::Palette[i];
            d.left = 1500.0 * (i + 1);
            d.top = 900;
            auto* n = new frmNote;
            n->fromData(d);
            AddNewNote(n);
            saved.append(n->toData());
        }
        QVERIFY(SaveNotes());
        StoreDatabase::close();
        ResetNoteState();

        QProcessEnvironment env = home.env();
        env.insert(QStringLiteral("TAVLIN_SPLASH_MS"), QStringLiteral("3000"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TAVLIN_EXECUTABLE));
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.lockPath()), 30000);
        QTest::qWait(300); // the splash window is up, the notes are not loaded
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        StoreDatabase::setPath(home.storePath());
        LoadNotes();
        QCOMPARE(CountNotes(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(GetNotes().At(i)->toData(), saved.at(i));
        }
        ResetNoteState();
        StoreDatabase::close();
    }

    void notesSurviveARunOfTheProgram()
    {
        ProgramHome home;
        ResetNoteState();
        StoreDatabase::setPath(home.storePath());
        QList<NoteData> saved;
        for (int i = 0; i < 12; ++i) {
            NoteData d;
            d.text = QStringLiteral("Notiz %1 – äöü 😀").arg(i);
            d.color = NoteColor::Palette[i % 4];
            d.foreground = i % 3 == 0;
            d.left = -1500 + 300 * i;
            d.top = 600 + 45 * i;
            d.width = 3000 + 15 * i;
            d.height = 2400;
            auto* n = new frmNote;
            n->fromData(d);
            AddNewNote(n);
            saved.append(d);
        }
        QVERIFY(SaveNotes());
        StoreDatabase::close();
        ResetNoteState();

        QProcess program;
        home.start(program);
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.lockPath()), 30000);
        QTest::qWait(300);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM); // ends as "Beenden" does
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(home.lockPath()));

        StoreDatabase::setPath(home.storePath());
        LoadNotes();
        QCOMPARE(CountNotes(), 12);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(GetNotes().At(i)->toData(), saved.at(i));
        }
        StoreDatabase::close();
    }
};

TAVLIN_TEST_MAIN(tst_Program)
#include "tst_program.moc"
