// Starts of the real executable that do one thing and end, without a screen: a second start with
// export files hands them to the instance that runs and ends at once; the running instance
// imports them and stores them. What counts is what the store holds after the instance was
// killed, so only what it saved on the way. (The one-shot import without a running instance
// reports each file in a message box, which needs a screen to be answered: tst_desktop_x11,
// tst_oneshot_x11.) And a start without a runtime folder that another user tries to keep out.
#include "exchange/exportfile.h"
#include "notes/notestore.h"
#include "support/programhome.h"
#include "support/samplenote.h"
#include "support/testenv.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Timeout = 30000;

QStringList textsOf(const QList<NoteData>& notes)
{
    QStringList out;
    for (const NoteData& d : notes) {
        out.append(d.text);
    }
    return out;
}

NoteData note(const QString& text, qint32 color)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("07.06.2024, 18:30:00");
    d.color = color;
    d.left = 1500;
    d.top = 1500;
    return d;
}

} // namespace

class tst_OneShot : public QObject {
    Q_OBJECT

private:
    // Starts the first instance and waits until it holds the instance lock.
    static bool startFirst(const ProgramHome& home, QProcess& first)
    {
        home.start(first);
        return first.waitForStarted() &&
               QTest::qWaitFor([&] { return QFileInfo::exists(home.lockPath()); }, Timeout);
    }

    // Runs a second start to its end in the given working folder.
    static void runSecond(const ProgramHome& home, const QStringList& args,
                          const QString& workingFolder)
    {
        QProcess second;
        second.setWorkingDirectory(workingFolder);
        home.start(second, args);
        QVERIFY(second.waitForFinished(Timeout));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    static void kill9(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(Timeout));
    }

private slots:
    void secondStartHandsItsFilesToTheRunningInstance_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("texts");
        const QString a = QStringLiteral("Einkauf: Äpfel");
        const QString b1 = QStringLiteral("Termin: Müller");
        const QString b2 = QStringLiteral("Straße kehren");
        QTest::newRow("absolute path") << QStringList{QStringLiteral("@/a.tvl")} << QStringList{a};
        // As the desktop or a shell gives it: relative to the second start's working folder.
        QTest::newRow("relative path")
            << QStringList{QStringLiteral("unter/b.tvl")} << QStringList{b1, b2};
        QTest::newRow("two files, in order")
            << QStringList{QStringLiteral("unter/b.tvl"), QStringLiteral("@/a.tvl")}
            << QStringList{b1, b2, a};
    }

    void secondStartHandsItsFilesToTheRunningInstance()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, texts);
        ProgramHome home;
        const QString work = home.dir.filePath(QStringLiteral("arbeit"));
        QVERIFY(QDir().mkpath(work + QStringLiteral("/unter")));
        QCOMPARE(writeExportFile(home.dir.filePath(QStringLiteral("a.tvl")),
                                 {note(QStringLiteral("Einkauf: Äpfel"), NoteColor::Green)})
                     .status,
                 ExportFileWriting::Status::Written);
        QCOMPARE(writeExportFile(work + QStringLiteral("/unter/b.tvl"),
                                 {note(QStringLiteral("Termin: Müller"), NoteColor::Red),
                                  note(QStringLiteral("Straße kehren"), NoteColor::Blue)})
                     .status,
                 ExportFileWriting::Status::Written);
        for (QString& arg : args) {
            arg.replace(QStringLiteral("@"), home.dir.path());
        }
        const NoteData before = note(QStringLiteral("Schon da"), NoteColor::Yellow);
        QVERIFY(NoteStore(home.storePath()).save({before}));

        QProcess first;
        QVERIFY(startFirst(home, first));
        runSecond(home, args, work);
        QCOMPARE(first.state(), QProcess::Running);
        const QStringList expected = QStringList{before.text} + texts;
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(storedNotes(home)), expected, Timeout);
        kill9(first);
        const QList<NoteData> stored = storedNotes(home);
        QCOMPARE(textsOf(stored), expected);
        QCOMPARE(withoutSyncId(stored.first()), before);
        QVERIFY(!stored.first().syncId.isEmpty());
    }

    // A second start while the first still shows its splash window (its notes are not loaded
    // yet): the files wait until start-up is done, and neither they nor the notes from before
    // get lost.
    void filesHandedOverDuringTheSplashAreKept()
    {
        ProgramHome home;
        QList<NoteData> before;
        for (int i = 0; i < 3; ++i) {
            before.append(note(QStringLiteral("Vorher %1").arg(i), NoteColor::Palette[i]));
        }
        QVERIFY(NoteStore(home.storePath()).save(before));
        const QString file = home.dir.filePath(QStringLiteral("neu.tvl"));
        QCOMPARE(
            writeExportFile(file, {note(QStringLiteral("Während des Starts"), NoteColor::Blue)})
                .status,
            ExportFileWriting::Status::Written);

        QProcess first;
        QProcessEnvironment env = home.env();
        env.insert(QStringLiteral("TAVLIN_SPLASH_MS"), QStringLiteral("1500"));
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.lockPath()), Timeout);
        runSecond(home, {file}, home.dir.path());
        QCOMPARE(first.state(), QProcess::Running);

        const QStringList expected{QStringLiteral("Vorher 0"), QStringLiteral("Vorher 1"),
                                   QStringLiteral("Vorher 2"),
                                   QStringLiteral("Während des Starts")};
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(storedNotes(home)), expected, Timeout);
        kill9(first);
        const QList<NoteData> stored = storedNotes(home);
        QCOMPARE(textsOf(stored), expected);
        QCOMPARE(withoutSyncIds(stored.mid(0, 3)), before);
    }

    // Without a runtime folder, another user of the computer makes the names this user's lock
    // had in the shared temp folder first and holds locks on them: this user's Tavlin starts all
    // the same, and a second start hands its file to it.
    void anotherUsersLockInTheTempFolderKeepsNobodyOut()
    {
        if (::geteuid() != 0 ||
            QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty()) {
            QSKIP("running a lock holder as another user takes root, setpriv and flock");
        }
        ProgramHome home;
        QTemporaryDir shared; // the temp folder all users share
        QVERIFY(shared.isValid());
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QString name = shared.filePath(QStringLiteral("tavlin-%1").arg(::geteuid()));
        QProcess other;
        // In a process group of its own, so that the holder and its children end together.
        other.setChildProcessModifier([] { ::setpgid(0, 0); });
        other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mkdir -m 0777 \"$1\" && flock \"$1/tavlin.lock\" flock "
                                    "\"$1.lock\" sh -c 'echo held; exec sleep 120'"),
                     QStringLiteral("sh"), name});
        QVERIFY(other.waitForStarted());
        const auto end = qScopeGuard([&] {
            ::kill(-static_cast<pid_t>(other.processId()), SIGKILL);
            other.waitForFinished();
        });
        QVERIFY(QTest::qWaitFor([&] { return other.readAllStandardOutput().contains("held"); },
                                Timeout));

        QProcessEnvironment env = home.env();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), shared.path());
        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        QVERIFY(first.waitForStarted());
        // Its lock is in a private folder of this user's cache folder.
        const QString ownLock =
            home.dir.filePath(QStringLiteral("cache/tavlin-%1/tavlin.lock").arg(::geteuid()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ownLock) || first.state() != QProcess::Running,
                                 Timeout);
        QCOMPARE(first.state(), QProcess::Running);

        const QString file = home.dir.filePath(QStringLiteral("neu.tvl"));
        QCOMPARE(
            writeExportFile(file, {note(QStringLiteral("Trotz fremder Sperre"), NoteColor::Green)})
                .status,
            ExportFileWriting::Status::Written);
        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(TAVLIN_EXECUTABLE), {file});
        QVERIFY(second.waitForFinished(Timeout));
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(storedNotes(home)),
                                  QStringList{QStringLiteral("Trotz fremder Sperre")}, Timeout);
        QCOMPARE(first.state(), QProcess::Running);
        kill9(first);
    }
};

TAVLIN_TEST_MAIN(tst_OneShot)
#include "tst_oneshot.moc"
