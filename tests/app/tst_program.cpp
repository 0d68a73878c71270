// Runs the real executable against folders of its own.
#include "notes/notestore.h"
#include "support/programhome.h"
#include "support/samplenote.h"
#include "support/testenv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>

namespace {

// The notes the store holds, read as the program reads them.
QList<NoteData> storedNotes(const QString& path)
{
    NoteStore store(path);
    QList<NoteData> out;
    for (const NoteEntry& e : store.load()) {
        out.append(e.data);
    }
    return out;
}

} // namespace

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
        QList<NoteData> saved;
        for (int i = 0; i < 2; ++i) {
            NoteData d;
            d.text = QStringLiteral("Vor dem Start %1").arg(i);
            d.color = NoteColor::Palette[i];
            d.left = 1500.0 * (i + 1);
            d.top = 900;
            saved.append(d);
        }
        QVERIFY(NoteStore(home.storePath()).save(saved));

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

        QCOMPARE(withoutSyncIds(storedNotes(home.storePath())), saved);
    }

    void notesSurviveARunOfTheProgram()
    {
        ProgramHome home;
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
            saved.append(d);
        }
        QVERIFY(NoteStore(home.storePath()).save(saved));

        QProcess program;
        home.start(program);
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.lockPath()), 30000);
        QTest::qWait(300);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM); // ends as "Beenden" does
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(home.lockPath()));

        // Each note with the sync id the run gave it.
        const QList<NoteData> stored = storedNotes(home.storePath());
        QCOMPARE(withoutSyncIds(stored), saved);
        for (const NoteData& n : stored) {
            QVERIFY(!n.syncId.isEmpty());
        }
    }
};

TAVLIN_TEST_MAIN(tst_Program)
#include "tst_program.moc"
