// The instance lock: one holder at a time, and whatever a process that died left behind is taken
// over. Two locks in one process contend as two processes do, so most cases need no child.
#include "platform/instancelock.h"
#include "support/coretestenv.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <csignal>
#include <cstdio>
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
