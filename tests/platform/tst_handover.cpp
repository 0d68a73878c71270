// The hand-over between two starts of the program: a second process hands its export files to
// the running one, which imports them. The second process is this test executable again, started
// with TAVLIN_HANDOVER_ROLE set.
#include "app/handoverimport.h"
#include "exchange/exportrecord.h"
#include "notes/notesource.h"
#include "platform/handover.h"
#include "platform/instancelock.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <functional>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set only in the environment of a child process. main() looks at it first and runs runRole()
// instead of the tests when it is not empty.
const char* const RoleVariable = "TAVLIN_HANDOVER_ROLE";

// The names form the text protocol between the "send" role and the tests, which compare whole
// output lines with them. The return after the switch covers a value outside the enumeration.
QString resultName(HandOverResult r)
{
    switch (r) {
    case HandOverResult::Delivered:
        return QStringLiteral("Delivered");
    case HandOverResult::FileMissing:
        return QStringLiteral("FileMissing");
    case HandOverResult::NoAnswer:
        return QStringLiteral("NoAnswer");
    }
    return {};
}

// The second process. "send": hands its arguments over and prints one result per line.
// "serve": a running instance that prints "ready" and then what it receives.
// "lock-and-die": takes the instance lock, opens the channel and dies without cleaning up.
// "await": a start with files that found the lock taken: waits, prints what it found and after
// how many milliseconds.
int runRole(const QByteArray& role)
{
    // The stream buffers and writes out when it is destroyed at the end of the function. Roles
    // that return quickly need no flush; "serve" does, because it stays in its event loop.
    QTextStream out(stdout);
    if (role == "await") {
        InstanceLock lock;
        QElapsedTimer waited;
        waited.start();
        const LockWait found =
            awaitLockOrHandOver(lock, qEnvironmentVariableIntValue("TAVLIN_HANDOVER_TIMEOUT"));
        // Indexed by the enumerator's value, so the names must stand in the order in which
        // LockWait declares them.
        const char* const names[] = {"LockTaken", "InstanceListens", "TimedOut"};
        out << names[int(found)] << ' ' << waited.elapsed() << '\n';
        return 0;
    }
    if (role == "send") {
        // An unset variable reads as 0, which selects the default time limit below.
        const int timeout = qEnvironmentVariableIntValue("TAVLIN_HANDOVER_TIMEOUT");
        // mid(1) drops the program name; everything after it is taken as a file, including names
        // that begin with a dash.
        const QList<HandOverResult> results = passToRunningInstance(
            QCoreApplication::arguments().mid(1), timeout > 0 ? timeout : HandOverTimeoutMs);
        for (HandOverResult r : results) {
            out << resultName(r) << '\n';
        }
        return 0;
    }
    if (role == "serve") {
        HandOverServer server;
        // Connected before listen(), so no file can arrive while nobody receives it.
        QObject::connect(&server, &HandOverServer::filesReceived, [&](const QStringList& files) {
            for (const QString& f : files) {
                out << "received " << f << '\n';
            }
            out.flush();
        });
        if (!server.listen()) {
            return 2;
        }
        // Ready first, then the word "ready": a test that has read the line can count on an
        // instance that already listens and takes files.
        server.setReady();
        out << "ready\n";
        out.flush();
        return QCoreApplication::exec();
    }
    if (role == "lock-and-die") {
        InstanceLock lock;
        HandOverServer server;
        // Exit code 2 stands for a set-up that failed, as in "serve"; an unknown role ends with 3.
        // Neither can be mistaken for the 0 of a role that did its work.
        if (!lock.tryLock() || !server.listen()) {
            return 2;
        }
        _exit(0); // no destructor runs: the lock file and the socket stay behind
    }
    return 3;
}

// Keeps every call as a list of its own instead of joining them, so a test can also tell how often
// notes were added, and that no call came at all.
struct RecordingSink final : NoteSink {
    void addNotes(const QList<NoteData>& notes) override { calls.append(notes); }
    QList<QList<NoteData>> calls;
};

// Time and colour are fixed so that two notes with the same text compare equal as a whole, not
// just by text.
NoteData note(const QString& text)
{
    NoteData n;
    n.text = text;
    n.creationTime = QStringLiteral("01.02.2024, 10:00:00");
    n.color = NoteColor::Green;
    return n;
}

// Returns void because the QtTest macros leave the function with a plain return. That ends only
// this helper; the calling test goes on, though it is marked as failed. An empty list produces an
// empty file.
void writeExportFile(const QString& path, const QStringList& texts)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    for (const QString& t : texts) {
        QCOMPARE(writeExportRecord(f, note(t)), ExportWriteResult::Ok);
    }
}

QStringList texts(const QList<NoteData>& notes)
{
    QStringList out;
    for (const NoteData& n : notes) {
        out.append(n.text);
    }
    return out;
}

// Builds on the environment of this process, so the child sees the same user folders. With
// timeoutMs 0 no time limit is added, and "send" then falls back to its default.
QProcessEnvironment roleEnvironment(const char* role, int timeoutMs = 0)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(RoleVariable), QString::fromLatin1(role));
    if (timeoutMs > 0) {
        env.insert(QStringLiteral("TAVLIN_HANDOVER_TIMEOUT"), QString::number(timeoutMs));
    }
    return env;
}

void startRole(QProcess& p, const char* role, const QStringList& args = {}, int timeoutMs = 0)
{
    p.setProcessEnvironment(roleEnvironment(role, timeoutMs));
    // Standard error stays apart, so that a warning printed by the child does not end up among the
    // result lines.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setReadChannel(QProcess::StandardOutput);
    p.start(QCoreApplication::applicationFilePath(), args);
}

// Waits for the second process to end while this one goes on serving.
QStringList outputLinesWhenFinished(QProcess& p)
{
    // qWaitFor() keeps the event loop turning, which a server in this process needs to answer the
    // child. A blocking waitForFinished() would leave both sides waiting for each other.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
        p.kill();
        p.waitForFinished();
        // A line that no test expects: the comparison fails and its output names the reason.
        return {QStringLiteral("(did not end)")};
    }
    // The output ends in a line break, so splitting "Delivered\n" would give a second, empty
    // entry; SkipEmptyParts drops it.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A forked child that becomes another user and does only plain system calls, then ends with a
// code telling what it saw. The parent goes on serving events while it runs.
int runAsOtherUser(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const gid_t nogroup = 65534;
        const uid_t nobody = 65534;
        // The order matters: groups go first and the user id last, because without root the
        // process may no longer change its groups. All three ids are set, real, effective and
        // saved, so there is no way back to root.
        if (setgroups(0, nullptr) != 0 || setresgid(nogroup, nogroup, nogroup) != 0 ||
            setresuid(nobody, nobody, nobody) != 0) {
            _exit(99);
        }
        // _exit() skips destructors and exit handlers. The child is a copy of the test process,
        // and a normal exit could run clean-up that belongs to the parent.
        _exit(body());
    }
    int status = 0;
    // WNOHANG gives 0 while the child still runs, so each look returns at once and the server in
    // this process can work between two looks.
    if (!QTest::qWaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // Codes of the body come back as they are, for example 20 for _exit(20). Negative values
    // cannot come from an exit code: -1 means the time ran out, -2 that a signal ended the child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

sockaddr_un unixAddress(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; since the structure was zeroed, the path
    // is always terminated. A longer path would be cut, so callers must keep it short.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    return addr;
}

// Bytes read within the time; 0 when the other end hung up (closed or reset), -1 when nothing
// came in time.
ssize_t readWithin(int fd, char* buffer, size_t size, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // 0 is a timeout and a negative value an error; both count as nothing received.
    if (poll(&p, 1, ms) <= 0) {
        return -1;
    }
    const ssize_t n = read(fd, buffer, size);
    // A connection that was reset makes read() fail, one that was closed gives 0. Both mean the
    // other end hung up, so both become 0 and stay distinct from the -1 of a timeout.
    return n < 0 ? 0 : n;
}

} // namespace

class tst_HandOver : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // The relative name may contain folders, which are created first. Returns the full path, as
    // the server is expected to report it.
    QString fixture(const QString& relative, const QStringList& noteTexts)
    {
        const QString path = m_files.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeExportFile(path, noteTexts);
        return path;
    }

private slots:
    // The default name is the path of the socket file. Removing it after each test keeps a
    // leftover socket from being found by the next one.
    void cleanup() { QFile::remove(HandOverServer::defaultName()); }

    void secondProcessHandsItsFilesOverAndEnds()
    {
        HandOverServer server;
        RecordingSink sink;
        QList<QStringList> received;
        connect(&server, &HandOverServer::filesReceived, this, [&](const QStringList& files) {
            received.append(files);
            importHandedOverFiles(files, sink);
        });
        QVERIFY(server.listen());
        server.setReady();

        // Names that a shell, a line-based message or an option parser would cut apart.
        const QStringList files = {
            fixture(QStringLiteral("Einkauf.tvl"),
                    {QStringLiteral("Milch"), QStringLiteral("Brot")}),
            fixture(QStringLiteral("Eigene Dateien/-Notizen für den März.tvl"),
                    {QStringLiteral("Zahnarzt")}),
            fixture(QStringLiteral("100% \"sicher\" & 'so' + mehr.tvl"),
                    {QStringLiteral("Ölwechsel")}),
            fixture(QStringLiteral("zwei\nZeilen.tvl"), {QStringLiteral("Zeile")}),
        };
        QProcess second;
        startRole(second, "send", files);
        // One line per file in the order of the arguments, here four times "Delivered".
        QCOMPARE(outputLinesWhenFinished(second),
                 QStringList(files.size(), QStringLiteral("Delivered")));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The files may arrive in one signal or spread over several; only their joined order is
        // fixed, so the batches are flattened before comparing.
        const auto allReceived = [&] {
            QStringList all;
            for (const QStringList& batch : received) {
                all += batch;
            }
            return all;
        };
        // Must come before the notes are looked at: the sender's end does not prove that the last
        // signal has been handled here, while the complete list does, as the same handler also
        // imports.
        QTRY_COMPARE(allReceived(), files);
        QList<NoteData> added;
        for (const QList<NoteData>& call : sink.calls) {
            added += call;
        }
        QCOMPARE(texts(added), QStringList({QStringLiteral("Milch"), QStringLiteral("Brot"),
                                            QStringLiteral("Zahnarzt"), QStringLiteral("Ölwechsel"),
                                            QStringLiteral("Zeile")}));
        // Compares the whole note, so time and colour have to survive the way through the file as
        // well.
        QCOMPARE(added.first(), note(QStringLiteral("Milch")));
    }

    void relativePathsArriveAsTheSenderMeantThem()
    {
        HandOverServer server;
        QStringList received;
        connect(&server, &HandOverServer::filesReceived, this,
                [&](const QStringList& files) { received += files; });
        QVERIFY(server.listen());
        server.setReady();
        const QString path =
            fixture(QStringLiteral("Ablage/Notizen.tvl"), {QStringLiteral("relativ")});
        QProcess second;
        // The sender runs in a folder that is not the working directory of this process. A bare
        // "Notizen.tvl" passed on unchanged would be looked up in the wrong place, so the full
        // path is expected here.
        second.setWorkingDirectory(m_files.filePath(QStringLiteral("Ablage")));
        startRole(second, "send", {QStringLiteral("Notizen.tvl")});
        QCOMPARE(outputLinesWhenFinished(second), QStringList{QStringLiteral("Delivered")});
        QTRY_COMPARE(received, QStringList{path});
    }

    void missingFileChangesNothingAndIsReported()
    {
        HandOverServer server;
        RecordingSink sink;
        QStringList received;
        connect(&server, &HandOverServer::filesReceived, this, [&](const QStringList& files) {
            received += files;
            importHandedOverFiles(files, sink);
        });
        QVERIFY(server.listen());
        server.setReady();
        const QString existing = fixture(QStringLiteral("da.tvl"), {QStringLiteral("da")});
        // A missing file, a folder and a real file. The folder exists but is no file to import and
        // counts as missing too, and neither of the two stops the third from being delivered.
        const QStringList files = {m_files.filePath(QStringLiteral("fehlt.tvl")), m_files.path(),
                                   existing};
        QProcess second;
        startRole(second, "send", files);
        QCOMPARE(outputLinesWhenFinished(second),
                 QStringList({QStringLiteral("FileMissing"), QStringLiteral("FileMissing"),
                              QStringLiteral("Delivered")}));
        QTRY_COMPARE(received, QStringList{existing});
        // One call, for the one file that was delivered; the missing ones do not lead to an empty
        // import.
        QCOMPARE(sink.calls.size(), 1);
        QCOMPARE(texts(sink.calls.first()), QStringList{QStringLiteral("da")});
    }

    // Calls the import directly, without a channel. An empty file and one that is gone both give 0
    // notes, and the sink is not called with an empty list.
    void fileWithoutNotesAddsNothing()
    {
        RecordingSink sink;
        const QString empty = fixture(QStringLiteral("leer.tvl"), {});
        QCOMPARE(importHandedOverFiles({empty, m_files.filePath(QStringLiteral("weg.tvl"))}, sink),
                 0);
        QVERIFY(sink.calls.isEmpty());
    }

    void filesHandedOverDuringStartUpWaitUntilItIsReady()
    {
        const QStringList files = {
            fixture(QStringLiteral("früh 1.tvl"), {QStringLiteral("eins")}),
            fixture(QStringLiteral("früh 2.tvl"), {QStringLiteral("zwei")}),
        };
        // The second start comes while the first one still shows its splash window: nothing
        // listens yet.
        QProcess second;
        startRole(second, "send", files);
        // Long enough for the child to start and find no socket. It must still be running, since
        // it keeps trying until its time limit instead of giving up at the first failure.
        QTest::qWait(800);
        QCOMPARE(second.state(), QProcess::Running);

        HandOverServer server;
        QList<QStringList> received;
        connect(&server, &HandOverServer::filesReceived, this,
                [&](const QStringList& f) { received.append(f); });
        // Listening without setReady(): the sender already gets its answer and can end, while the
        // files are held on this side.
        QVERIFY(server.listen());
        QCOMPARE(outputLinesWhenFinished(second),
                 QStringList({QStringLiteral("Delivered"), QStringLiteral("Delivered")}));
        QTest::qWait(100);
        QVERIFY(received.isEmpty()); // start-up is not done yet: they wait
        server.setReady();
        // Both files come in a single signal once the server is ready, in the order they were
        // sent.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first(), files);
    }

    void aHangingFirstInstanceMakesTheSecondGiveUp()
    {
        QProcess first;
        startRole(first, "serve");
        // Waits for the "ready" line so that the process is stopped only after it has begun to
        // listen. Stopped earlier, it would test a missing instance instead of a hanging one.
        QVERIFY(first.waitForReadyRead(20000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("ready"));
        ::kill(pid_t(first.processId()), SIGSTOP);

        const QStringList files = {fixture(QStringLiteral("a.tvl"), {QStringLiteral("a")}),
                                   fixture(QStringLiteral("b.tvl"), {QStringLiteral("b")})};
        // The kernel still accepts connections for a stopped process, so connecting can succeed
        // and only the missing answer tells. The 1500 ms limit has to end the wait, with a result
        // for each of the two files.
        QCOMPARE(passToRunningInstance(files, 1500),
                 QList<HandOverResult>({HandOverResult::NoAnswer, HandOverResult::NoAnswer}));

        ::kill(pid_t(first.processId()), SIGCONT);
        first.kill();
        first.waitForFinished();
    }

    void withoutAnInstanceNothingIsDelivered()
    {
        const QString file = fixture(QStringLiteral("x.tvl"), {QStringLiteral("x")});
        // The same file twice gives two results: the answers match the list entry by entry and
        // duplicates are not merged. An empty list gives an empty one.
        QCOMPARE(passToRunningInstance({file, file}, 500),
                 QList<HandOverResult>({HandOverResult::NoAnswer, HandOverResult::NoAnswer}));
        QCOMPARE(passToRunningInstance({}, 500), QList<HandOverResult>());
    }

    void anInstanceThatImportsNothingRefusesFiles()
    {
        HandOverServer server; // nothing connected to filesReceived
        QVERIFY(server.listen());
        server.setReady();
        const QString file = fixture(QStringLiteral("y.tvl"), {QStringLiteral("y")});
        // Without a receiver the files would be lost, so the sender must hear NoAnswer and not
        // Delivered, although the server is listening and ready.
        QCOMPARE(passToRunningInstance({file}, 3000),
                 QList<HandOverResult>{HandOverResult::NoAnswer});
    }

    void aLockAndSocketLeftByADeadInstanceAreTakenOver()
    {
        QProcess dead;
        startRole(dead, "lock-and-die");
        QVERIFY(dead.waitForFinished(20000));
        QCOMPARE(dead.exitCode(), 0);
        // Makes sure that both leftovers are really there; otherwise the steps below would only
        // test a clean start.
        QVERIFY(QFile::exists(InstanceLock::lockPath()));
        QVERIFY(QFileInfo::exists(HandOverServer::defaultName()));

        InstanceLock lock;
        // The lock file exists, yet its owner is dead: the mere presence of the file must not
        // count as a running instance.
        QVERIFY(!lock.otherInstanceRunning());
        QVERIFY(lock.tryLock());
        HandOverServer server;
        QStringList received;
        connect(&server, &HandOverServer::filesReceived, this,
                [&](const QStringList& f) { received += f; });
        // Has to replace the old socket file, which no process serves any more; listening on an
        // existing path would otherwise fail.
        QVERIFY(server.listen());
        server.setReady();
        const QString file = fixture(QStringLiteral("z.tvl"), {QStringLiteral("z")});
        QCOMPARE(passToRunningInstance({file}, 3000),
                 QList<HandOverResult>{HandOverResult::Delivered});
        QTRY_COMPARE(received, QStringList{file});
    }

    // A start with files that finds the lock taken by a start without a channel (a one-shot
    // import) waits: for the lock, once that start has ended, or for the channel, once a normal
    // instance listens; without either, until its time is up.
    void aStartThatFindsTheLockTakenWaitsForTheLockOrTheChannel_data()
    {
        QTest::addColumn<QString>("holder"); // what the holder does after half a second
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("found");
        QTest::newRow("ends") << QStringLiteral("ends") << 20000 << QStringLiteral("LockTaken");
        QTest::newRow("listens") << QStringLiteral("listens") << 20000
                                 << QStringLiteral("InstanceListens");
        QTest::newRow("neither") << QStringLiteral("nothing") << 1500 << QStringLiteral("TimedOut");
    }
    void aStartThatFindsTheLockTakenWaitsForTheLockOrTheChannel()
    {
        QFETCH(QString, holder);
        QFETCH(int, timeoutMs);
        QFETCH(QString, found);
        // Held by pointer so that the "ends" case can destroy it in the middle of the test, which
        // releases the lock as the end of its owner would.
        auto lock = std::make_unique<InstanceLock>();
        QVERIFY(lock->tryLock());
        HandOverServer server;
        // An empty receiver is enough to make this a server that takes files; one with nothing
        // connected refuses them.
        connect(&server, &HandOverServer::filesReceived, this, [](const QStringList&) {});
        QProcess second;
        startRole(second, "await", {}, timeoutMs);
        QVERIFY(second.waitForStarted());
        // Gives the child time to find the lock taken before anything changes.
        QTest::qWait(500);
        if (holder == QLatin1String("ends")) {
            lock.reset();
        } else if (holder == QLatin1String("listens")) {
            QVERIFY(server.listen());
        }
        const QStringList said = outputLinesWhenFinished(second);
        QCOMPARE(said.size(), 1);
        // The line has the form "LockTaken 480": the part before the space is the outcome, the
        // part after it the milliseconds waited.
        QCOMPARE(said.at(0).section(u' ', 0, 0), found);
        const int waited = said.at(0).section(u' ', 1).toInt();
        // The child starts its clock a little after the 500 ms pause here begins. If it needs 60
        // ms to get that far, it measures about 440, so 400 is the lower bound. A timeout must
        // last its full 1500 ms.
        QVERIFY2(waited >= (found == QLatin1String("TimedOut") ? timeoutMs : 400),
                 qPrintable(said.at(0)));
        // Far below the 20000 ms limit of the first two rows, so they can pass only if the change
        // itself ended the wait and not the clock.
        QVERIFY2(waited < 10000, qPrintable(said.at(0)));
    }

    void aSecondStartShowsOneMessagePerFileNotDelivered()
    {
        FakeMessageBox boxes;
        // Paths and results are matched by position. Three results give two boxes, because the
        // delivered file in the middle is passed over without a word.
        reportHandOverResults(
            {QStringLiteral("/a b.tvl"), QStringLiteral("/c.tvl"), QStringLiteral("d.tvl")},
            {HandOverResult::NoAnswer, HandOverResult::Delivered, HandOverResult::FileMissing});
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Fehler"));
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Die Datei /a b.tvl konnte nicht importiert werden.\r\n"
                                "Tavlin reagiert nicht."));
        QCOMPARE(boxes.shown[0].icon, Platform::MsgIcon::Critical);
        QCOMPARE(boxes.shown[0].buttons, Platform::MsgButtons::Ok);
        // A missing file gets the wording of a failed import, with the name as it was given; only
        // the unanswered one says that the program does not react.
        QCOMPARE(boxes.shown[1].title, QStringLiteral("Fehler beim Importieren"));
        QCOMPARE(
            boxes.shown[1].text,
            QStringLiteral("Beim Importieren der Notizen aus d.tvl ist ein Fehler aufgetreten."));
        QCOMPARE(boxes.shown[1].icon, Platform::MsgIcon::Critical);
    }

    void anotherUserCannotReachTheInstance_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("withAnOpenSocketFile"); // what the other user then gets
        // A folder other users may pass through, so only the socket itself keeps them out.
        QTest::newRow("a folder others may pass") << 0711 << 20;
        // A folder only its owner may enter, as the runtime folder is: it keeps them out.
        QTest::newRow("a private folder") << 0700 << 10;
    }
    void anotherUserCannotReachTheInstance()
    {
        // Only root may take on another user id, which the forked client has to do.
        if (geteuid() != 0) {
            QSKIP("Needs root to run a client under a second user id; run the suite as root.");
        }
        QFETCH(int, folderMode);
        QFETCH(int, withAnOpenSocketFile);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavlin-handover-XXXXXX"));
        // Set explicitly, because a QTemporaryDir is created for its owner alone and the first row
        // needs a folder that others may pass.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(folderMode)) == 0);
        const QString name = dir.filePath(QStringLiteral("tavlin.socket"));
        const QString file = fixture(QStringLiteral("fremd.tvl"), {QStringLiteral("fremd")});
        // Opens the folder of the export file to others, so that a refusal below comes from the
        // channel and not from a file out of reach.
        QVERIFY(::chmod(QFile::encodeName(m_files.path()).constData(), 0755) == 0);

        HandOverServer server;
        QStringList received;
        connect(&server, &HandOverServer::filesReceived, this,
                [&](const QStringList& f) { received += f; });
        QVERIFY(server.listen(name));
        server.setReady();

        // Path and message are prepared before the fork as plain strings, so the child needs
        // nothing but system calls.
        const std::string path = QFile::encodeName(name).toStdString();
        // Percent-encoding keeps the path on one line whatever it contains. The message holds two
        // commands, and accepting either would show: the import in received, the menu request in
        // the spy.
        const std::string line =
            "IMPORT " + QUrl::toPercentEncoding(file).toStdString() + "\nMENU\n";
        // 10: the socket refused the connection; 20: connected, but the instance hung up
        // without a word; 21: the instance answered.
        const auto client = [&] {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un addr = unixAddress(path);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                // EACCES alone counts as being kept out. A missing socket or one nobody serves
                // gives 11, so a broken set-up cannot look like a refusal.
                return errno == EACCES ? 10 : 11;
            }
            if (write(fd, line.data(), line.size()) < 0) {
                return 20; // already hung up
            }
            char buffer[64];
            const ssize_t n = readWithin(fd, buffer, sizeof buffer, 5000);
            // Above 0 the instance answered (21), 0 means it hung up (20), and -1, nothing within
            // five seconds, becomes 22, which no row expects.
            return n > 0 ? 21 : n == 0 ? 20 : 22;
        };
        // With the permissions as the server set them both rows end the same way: the connection
        // itself is refused, by the socket file or by the folder.
        QCOMPARE(runAsOtherUser(client), 10);
        // 0711 & 077 leaves 011, so the socket file is examined; 0700 & 077 is 0, and the folder
        // alone does the keeping out.
        if ((folderMode & 077) != 0) {
            // Where others may pass, the socket file itself admits its owner alone, whatever the
            // mask of permissions the process runs with.
            struct stat st {};
            QVERIFY(::stat(path.c_str(), &st) == 0);
            QCOMPARE(int(st.st_mode & 077), 0);
        }

        // Even where the socket file lets everybody in, the instance hangs up on another user.
        QVERIFY(::chmod(path.c_str(), 0777) == 0);
        QSignalSpy menus(&server, &HandOverServer::menuRequested);
        // With the file open to all, the first row gets through to the instance and is cut off
        // (20). The second still fails at the folder (10).
        QCOMPARE(runAsOtherUser(client), withAnOpenSocketFile);
        // Leaves time for a signal that comes late, since the two checks for nothing would
        // otherwise pass too early.
        QTest::qWait(100);
        QVERIFY(received.isEmpty());
        QCOMPARE(menus.count(), 0);
    }

    void aSecondStartTellsAnotherUsersSocketNothing()
    {
        if (geteuid() != 0) {
            QSKIP("Needs root to serve a socket under a second user id; run the suite as root.");
        }
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavlin-handover-XXXXXX"));
        // The other user has to create its socket file in this folder, so everybody may write to
        // it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const std::string path =
            QFile::encodeName(dir.filePath(QStringLiteral("fremd.socket"))).toStdString();
        // The child writes one byte once it listens. Without this signal the start below could
        // come too early and report NoAnswer merely because no socket was there.
        int ready[2];
        QVERIFY(pipe(ready) == 0);
        // A socket of another user that answers every message with OK. 30: nothing came from
        // the second start; 31: it sent something.
        const auto foreignInstance = [&] {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un addr = unixAddress(path);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
                ::listen(fd, 4) != 0) {
                // 12, 13 and 14 mark set-up steps that failed, so they cannot be taken for the 30
                // or 31 that answer the question.
                return 12;
            }
            if (write(ready[1], "r", 1) != 1) {
                return 13;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) {
                return 14;
            }
            // MSG_NOSIGNAL on the send below matters: writing to a connection that is already
            // closed would otherwise raise SIGPIPE and kill the child before it could return its
            // code.
            const int conn = accept(fd, nullptr, nullptr);
            // The second start may have hung up already: that is what it should do.
            [[maybe_unused]] const ssize_t sent = send(conn, "OK\nOK\n", 6, MSG_NOSIGNAL);
            char buffer[256];
            const ssize_t n = readWithin(conn, buffer, sizeof buffer, 1500);
            // Both a hang-up and 1500 ms of silence count as nothing sent; a single byte is enough
            // for 31.
            return n > 0 ? 31 : 30;
        };
        const QString file = fixture(QStringLiteral("geheim.tvl"), {QStringLiteral("geheim")});
        QList<HandOverResult> results;
        // Forked here and not through runAsOtherUser(), which waits for the child to end: this
        // process has to act as the second start while the child is still serving.
        const pid_t pid = fork();
        if (pid == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                setresuid(65534, 65534, 65534) != 0) {
                _exit(99);
            }
            _exit(foreignInstance());
        }
        // read() blocks until the child has reported, so the hand-over starts only when the socket
        // is listening.
        char c = 0;
        QCOMPARE(read(ready[0], &c, 1), ssize_t(1));
        // The socket answers OK right away, yet the result must be NoAnswer: the answer of another
        // user's process does not count as a delivery.
        results = passToRunningInstance({file}, 2000, QString::fromStdString(path));
        int status = 0;
        QVERIFY(QTest::qWaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000));
        ::close(ready[0]);
        ::close(ready[1]);
        QCOMPARE(results, QList<HandOverResult>{HandOverResult::NoAnswer});
        // The exit code has a meaning only if the child ended by itself, so this is checked before
        // the code is read.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 30);
    }

    // Each row breaks another rule of the message format: the command's name, its case, the length
    // of a line, and a flood of bytes without a line end.
    void messagesThatAreNotOursAreDropped_data()
    {
        QTest::addColumn<QByteArray>("junk");
        QTest::newRow("unknown command") << QByteArrayLiteral("DELETE ALL\n");
        QTest::newRow("lower case") << QByteArrayLiteral("import %2Fetc%2Fpasswd\n");
        QTest::newRow("over-long line")
            << (QByteArrayLiteral("IMPORT ") + QByteArray(70000, 'a') + '\n');
        QTest::newRow("no line end") << QByteArray(70000, 'M');
    }

    void messagesThatAreNotOursAreDropped()
    {
        QFETCH(QByteArray, junk);
        HandOverServer server;
        QStringList received;
        connect(&server, &HandOverServer::filesReceived, this,
                [&](const QStringList& f) { received += f; });
        QSignalSpy menus(&server, &HandOverServer::menuRequested);
        QVERIFY(server.listen());
        server.setReady();
        // A bare socket, because passToRunningInstance() builds its own messages and could not
        // send such bytes.
        QLocalSocket socket;
        socket.connectToServer(HandOverServer::defaultName());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(junk);
        socket.write("MENU\n"); // after junk, on the same connection: not taken
        // The server has to close the connection, and without an answer: readAll() below gives
        // nothing. The loop inside QTRY_COMPARE lets client and server work in the same process.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray());
        QVERIFY(received.isEmpty());
        QCOMPARE(menus.count(), 0);
        // A new connection is served as ever.
        const QString file = fixture(QStringLiteral("danach.tvl"), {QStringLiteral("danach")});
        // The harm stays with the one connection; the server goes on listening, and received holds
        // this file only.
        QCOMPARE(passToRunningInstance({file}, 3000),
                 QList<HandOverResult>{HandOverResult::Delivered});
        QTRY_COMPARE(received, QStringList{file});
    }
};

// Serves as both programs. The role is checked before the user folders are isolated, because a
// child must use those it inherits from the test process: lock and socket are found by path. It
// also returns before qExec(), which would read the file names as test options.
int main(int argc, char** argv)
{
    const QByteArray role = qgetenv(RoleVariable);
    if (!role.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runRole(role);
    }
    // Comes before the application object and before the first test, so that lock and socket paths
    // are already taken from the isolated folders.
    TestEnv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlin"));
    tst_HandOver tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_handover.moc"
