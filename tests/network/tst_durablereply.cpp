// The real executable as a receiver, its system calls recorded by strace: the "OK" that answers
// "NOTE_FINISHED" may only be written once the note's commit is on the disk, that is after a sync
// of the store's log (or of the store). A power cut after the "OK" then cannot take the note back.
#include "platform/cp1252.h"
#include "support/coretestenv.h"
#include "support/programhome.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// One recorded system call: its name, the path of the file it worked on (strace -y) and, for a
// write, the text it wrote.
struct Call {
    QString name;
    QString path;
    QString text;
};

QList<Call> recordedCalls(const QString& log)
{
    QFile file(log);
    QList<Call> calls;
    if (!file.open(QIODevice::ReadOnly)) {
        return calls;
    }
    // "1234  fdatasync(7</tmp/x/store.sqlite-wal>) = 0" or
    // "1234  sendto(12<TCP:[...]>, "OK\r\n", 4, ...) = 4"
    static const QRegularExpression line(
        QStringLiteral("^\\d+\\s+(\\w+)\\(\\d+<([^>]*)>(?:, \"((?:[^\"\\\\]|\\\\.)*)\")?"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (m.hasMatch()) {
            calls.append({m.captured(1), m.captured(2), m.captured(3)});
        }
    }
    return calls;
}

bool isReplyOk(const Call& call)
{
    static const QStringList writes{QStringLiteral("write"), QStringLiteral("sendto"),
                                    QStringLiteral("sendmsg")};
    return writes.contains(call.name) && call.text == QLatin1String("OK\\r\\n");
}

bool isSyncOfTheStore(const Call& call, const QString& store)
{
    return (call.name == u"fsync" || call.name == u"fdatasync") &&
           (call.path == store + QStringLiteral("-wal") || call.path == store);
}

} // namespace

class tst_DurableReply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theOkAfterNoteFinishedFollowsASyncOfTheStore()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty()) {
            QSKIP("needs strace (apt-get install strace)");
        }
        ProgramHome home;
        const quint16 port = freePort();
        home.port = QString::number(port);
        const QString log = home.dir.filePath(QStringLiteral("strace.log"));

        QProcess traced;
        traced.setProcessEnvironment(home.env());
        traced.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        traced.start(strace, {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-e"),
                              QStringLiteral("trace=fsync,fdatasync,write,sendto,sendmsg"),
                              QStringLiteral("-o"), log, QStringLiteral(TAVLIN_EXECUTABLE)});
        QVERIFY(traced.waitForStarted());

        QTcpSocket socket;
        QByteArray buffer;
        const bool connected = QTest::qWaitFor(
            [&] {
                if (traced.state() == QProcess::NotRunning) {
                    return false;
                }
                if (socket.state() == QAbstractSocket::UnconnectedState) {
                    socket.connectToHost(QHostAddress::LocalHost, port);
                }
                return socket.state() == QAbstractSocket::ConnectedState;
            },
            60000);
        if (!connected && traced.state() == QProcess::NotRunning) {
            // strace ends at once when the system does not let it trace (ptrace refused).
            const QString why = QString::fromLocal8Bit(traced.readAllStandardError()).trimmed();
            QSKIP(qPrintable(QStringLiteral("strace cannot trace here: ") + why));
        }
        QVERIFY(connected);
        QVERIFY(readCrLfLine(socket, buffer, 20000).startsWith("OK Tavlin"));
        for (const QByteArray& command :
             {QByteArray("NOTE_NEW"), Cp1252::encode(QStringLiteral("NOTE_TEXT Über Nacht")),
              QByteArray("NOTE_FINISHED")}) {
            socket.write(command + "\r\n");
            QCOMPARE(readCrLfLine(socket, buffer, 20000), QByteArray("OK"));
        }
        socket.disconnectFromHost();

        // The program's own process is the first one strace names.
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const qint64 pid = logFile.readLine().split(' ').value(0).toLongLong();
        logFile.close();
        QVERIFY(pid > 0);
        ::kill(static_cast<pid_t>(pid), SIGTERM); // ends as "Beenden" does
        QVERIFY(traced.waitForFinished(60000));
        QCOMPARE(storedNotes(home).size(), 1);

        // The replies "OK" to NOTE_NEW, NOTE_TEXT and NOTE_FINISHED in order; between the second
        // and the third the log (or the store) is synced.
        const QList<Call> calls = recordedCalls(log);
        QList<qsizetype> replies;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (isReplyOk(calls.at(i))) {
                replies.append(i);
            }
        }
        QVERIFY2(replies.size() >= 3, qPrintable(QString::number(replies.size())));
        const QString store = home.storePath();
        bool synced = false;
        for (qsizetype i = replies.at(1) + 1; i < replies.at(2); ++i) {
            synced = synced || isSyncOfTheStore(calls.at(i), store);
        }
        QVERIFY2(synced, "no sync of the store's log between the note's arrival and its \"OK\"");
    }
};

TAVLIN_CORE_TEST_MAIN(tst_DurableReply)
#include "tst_durablereply.moc"
