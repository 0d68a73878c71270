// The instance lock: one holder at a time, and whatever a process that died left behind is taken
// over. Two locks in one process contend as two processes do, so most cases need no child.
// Without a runtime folder the lock lies in a private folder of the user's own.
#include "platform/instancelock.h"
#include "support/coretestenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lockFileContents()
{
    QFile f(InstanceLock::lockPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeLockFile(const QByteArray& contents)
{
    QFile f(InstanceLock::lockPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
}

// A real folder of this user that nobody else may enter.
bool isOwnPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

// The environment of a session without a runtime folder, with the temp folder given, for as long
// as the object lives.
class WithoutRuntimeFolder {
public:
    explicit WithoutRuntimeFolder(const QString& temp)
        : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_temp(qgetenv("TMPDIR"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
    }
    ~WithoutRuntimeFolder()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        qputenv("TMPDIR", m_temp);
    }

private:
    QByteArray m_runtime;
    QByteArray m_temp;
};

} // namespace

class tst_InstanceLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(InstanceLock::lockPath()); }

    void aHeldLockKeepsEveryOtherOut()
    {
        InstanceLock first;
        QVERIFY(!first.otherInstanceRunning());
        QVERIFY(first.tryLock());
        QVERIFY(first.tryLock()); // held already
        QCOMPARE(lockFileContents(), QByteArray::number(::getpid()) + '\n');

        InstanceLock second;
        QVERIFY(second.otherInstanceRunning());
        QVERIFY(!second.tryLock());
        QVERIFY(second.otherInstanceRunning()); // a failed attempt leaves nothing taken
        QVERIFY(!first.otherInstanceRunning());
    }

    void anEndedHolderRemovesTheFileAndFreesTheLock()
    {
        InstanceLock second;
        {
            InstanceLock first;
            QVERIFY(first.tryLock());
        }
        QVERIFY(!QFile::exists(InstanceLock::lockPath()));
        QVERIFY(!second.otherInstanceRunning());
        QVERIFY(second.tryLock());
        QVERIFY(QFile::exists(InstanceLock::lockPath()));
    }

    // What a process that died leaves behind, and what an older version of the program wrote:
    // the file is there, nobody holds it.
    void aFileThatNobodyHoldsIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a dead process") << QByteArray("999999\n");
        QTest::newRow("another format") << QByteArray("4711\ntavlin\nrechner\nabc\n");
        QTest::newRow("this process, without its lock") << QByteArray::number(::getpid()) + '\n';
    }
    void aFileThatNobodyHoldsIsTakenOver()
    {
        QFETCH(QByteArray, left);
        writeLockFile(left);
        InstanceLock lock;
        QVERIFY(!lock.otherInstanceRunning());
        QVERIFY(lock.tryLock());
        QCOMPARE(lockFileContents(), QByteArray::number(::getpid()) + '\n');
    }

    // Without a runtime folder: the lock lies in the folder tavlin-<uid> of the temp folder,
    // made private, unless what has that name there is anything but a private folder of this
    // user (somebody else can have made it first): then it lies in a private folder in the
    // user's cache folder. Never in a folder others may enter.
    void withoutARuntimeFolderTheLockIsInAPrivateFolder_data()
    {
        QTest::addColumn<QString>("found"); // what the temp folder holds under the name
        QTest::addColumn<bool>("usable");
        QTest::newRow("nothing: made") << QString() << true;
        QTest::newRow("a private folder of this user") << QStringLiteral("private") << true;
        QTest::newRow("a folder others may enter") << QStringLiteral("open") << false;
        QTest::newRow("a folder others may read") << QStringLiteral("readable") << false;
        QTest::newRow("a link to a private folder") << QStringLiteral("link") << false;
        QTest::newRow("a file") << QStringLiteral("file") << false;
    }
    void withoutARuntimeFolderTheLockIsInAPrivateFolder()
    {
        QFETCH(QString, found);
        QFETCH(bool, usable);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString shared = temp.filePath(QStringLiteral("tavlin-%1").arg(::geteuid()));
        const QString elsewhere = temp.filePath(QStringLiteral("anderswo"));
        if (found == QLatin1String("private") || found == QLatin1String("open") ||
            found == QLatin1String("readable")) {
            QVERIFY(QDir().mkdir(shared));
            const mode_t mode = found == QLatin1String("private") ? 0700
                                : found == QLatin1String("open")  ? 0777
                                                                  : 0740;
            QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode), 0);
        } else if (found == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(elsewhere));
            QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
            QVERIFY(QFile::link(elsewhere, shared));
        } else if (found == QLatin1String("file")) {
            QFile file(shared);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const WithoutRuntimeFolder session(temp.path());

        const QString path = InstanceLock::lockPath();
        const QString folder = QFileInfo(path).path();
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QCOMPARE(folder, usable ? shared : cache + QStringLiteral("/tavlin-%1").arg(::geteuid()));
        QVERIFY(isOwnPrivateFolder(folder));
        QCOMPARE(QFileInfo(elsewhere).exists()
                     ? QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                     : QStringList(),
                 QStringList());
        // Two starts find the same lock there.
        InstanceLock first;
        InstanceLock second;
        QVERIFY(first.tryLock());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(second.otherInstanceRunning());
        QVERIFY(!second.tryLock());
    }

    // Neither name gives a private folder: no lock is taken anywhere else, and the lock says
    // why, naming both folders.
    void withoutAnyPrivateFolderTheLockSaysWhy()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString shared = temp.filePath(QStringLiteral("tavlin-%1").arg(::geteuid()));
        const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                            QStringLiteral("/tavlin-%1").arg(::geteuid());
        QDir(own).removeRecursively();
        const auto clean = qScopeGuard([&] { QFile::remove(own); });
        for (const QString& path : {shared, own}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const WithoutRuntimeFolder session(temp.path());
        QString why;
        QCOMPARE(InstanceLock::lockPath(&why), QString());
        QVERIFY2(why.contains(shared) && why.contains(own), qPrintable(why));
        InstanceLock lock;
        QCOMPARE(lock.error(), why);
        QVERIFY(!lock.tryLock());
        QVERIFY(!lock.otherInstanceRunning());
    }

    void theLockOfAKilledProcessIsFreeAtOnce()
    {
        if (qEnvironmentVariableIsSet("TAVLIN_LOCK_CHILD")) {
            QSKIP("only the parent runs this");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLIN_LOCK_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdTheLock")});
        QVERIFY(child.waitForStarted());
        const auto end = qScopeGuard([&] {
            child.kill();
            child.waitForFinished();
        });
        QByteArray said; // the test framework's own lines come first
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += child.readAll();
                return said.contains("\nheld\n");
            },
            30000));

        InstanceLock lock;
        QVERIFY(lock.otherInstanceRunning());
        QVERIFY(!lock.tryLock());
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        QVERIFY(QFile::exists(InstanceLock::lockPath())); // nobody removed it
        QVERIFY(!lock.otherInstanceRunning());
        QVERIFY(lock.tryLock());
    }

    // The child of theLockOfAKilledProcessIsFreeAtOnce: takes the lock, says so, and waits to be
    // killed.
    void holdTheLock()
    {
        if (!qEnvironmentVariableIsSet("TAVLIN_LOCK_CHILD")) {
            QSKIP("run by theLockOfAKilledProcessIsFreeAtOnce");
        }
        InstanceLock lock;
        QVERIFY(lock.tryLock());
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        ::pause();
    }
};

TAVLIN_CORE_TEST_MAIN(tst_InstanceLock)
#include "tst_instancelock.moc"
