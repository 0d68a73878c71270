// The real program on a real X server with a store it cannot write: its data folder is a file,
// or on a read-only file system. It says so once when it starts, shows what it could read,
// answers a sender with an error instead of "OK" (the note is not on any disk), keeps the note,
// and writes everything as soon as the store can be written.
// Run by scripts/test inside scripts/with-xserver, or by hand:
//   scripts/with-xserver build/test/tests/tst_unwritablestore_x11
#include "notes/notestore.h"
#include "platform/cp1252.h"
#include "support/programhome.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace XSession;

// What the user is told of a store that cannot be opened now, and of one that can only be read.
const QString UnavailableTitle = QStringLiteral("Notizablage nicht verfügbar");
const QString ReadOnlyTitle = QStringLiteral("Notizen können nicht gespeichert werden");
const QString SaveFailedTitle = QStringLiteral("Fehler beim Speichern");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Sends one note over a connection of its own and returns the reply to "NOTE_FINISHED".
QByteArray sendNote(quint16 port, const QString& text)
{
    QTcpSocket socket;
    QByteArray buffer;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(20000) ||
        !readCrLfLine(socket, buffer, 20000).startsWith("OK Tavlin")) {
        return "no connection";
    }
    for (const QByteArray& line :
         {QByteArray("NOTE_NEW"), Cp1252::encode(QStringLiteral("NOTE_TEXT ") + text)}) {
        socket.write(line + "\r\n");
        if (readCrLfLine(socket, buffer, 20000) != "OK") {
            return "refused: " + line;
        }
    }
    socket.write("NOTE_FINISHED\r\n");
    const QByteArray reply = readCrLfLine(socket, buffer, 20000);
    socket.write("QUIT\r\n");
    readCrLfLine(socket, buffer, 20000);
    return reply;
}

QStringList textsOf(const QList<NoteData>& notes)
{
    QStringList out;
    for (const NoteData& d : notes) {
        out.append(d.text);
    }
    return out;
}

} // namespace

class tst_UnwritableStoreX11 : public QObject {
    Q_OBJECT

private:
    QProcess m_program;

private slots:
    void initTestCase() { TAVLIN_SKIP_WITHOUT_X_AND_XDOTOOL(); }
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    // The data folder is a file: no store can be made, nothing can be read. A read-only file
    // system (the data folder mounted read-only in a mount namespace of the program's own, so
    // that the super-user cannot write it either): the notes stored before are read and shown.
    void aStoreThatCannotBeWrittenIsToldRefusesSendersAndIsWrittenOnceItCan_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("readable");
        QTest::newRow("the data folder is a file")
            << QStringLiteral("folder is a file") << UnavailableTitle << 0;
        QTest::newRow("a read-only file system")
            << QStringLiteral("read-only") << ReadOnlyTitle << 2;
    }
    void aStoreThatCannotBeWrittenIsToldRefusesSendersAndIsWrittenOnceItCan()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, title);
        QFETCH(int, readable);
        ProgramHome home(ProgramHome::Screen::X11);
        const quint16 port = freePort();
        home.port = QString::number(port);
        const QString dataFolder = home.dir.filePath(QStringLiteral("data/Tavlin"));
        QStringList before;
        if (obstacle == u"folder is a file") {
            QVERIFY(QDir().mkpath(home.dir.filePath(QStringLiteral("data"))));
            QFile blocker(dataFolder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("kein Ordner\n");
            blocker.close();
            home.start(m_program);
        } else {
            QList<NoteData> stored;
            for (int i = 0; i < readable; ++i) {
                NoteData d;
                d.text = QStringLiteral("Von vorher %1").arg(i);
                d.left = 1500 + 3000 * i;
                d.top = 1500;
                stored.append(d);
                before.append(d.text);
            }
            QVERIFY(QDir().mkpath(dataFolder));
            QVERIFY(NoteStore(home.storePath()).save(stored));
            if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
                QProcess::execute(QStringLiteral("unshare"),
                                  {QStringLiteral("-m"), QStringLiteral("true")}) != 0) {
                QSKIP("needs a mount namespace of its own (unshare -m) for a read-only mount");
            }
            m_program.setProcessEnvironment(home.env());
            m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_program.start(QStringLiteral("unshare"),
                            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o "
                                            "remount,bind,ro \"$0\" && exec \"$1\""),
                             dataFolder, QStringLiteral(TAVLIN_EXECUTABLE)});
        }
        QVERIFY(m_program.waitForStarted(10000));

        // Told at once, while it starts.
        const QString box = awaitWindow(title);
        QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no message ") + title));
        keys({QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(title).isEmpty(), WindowTimeout);
        // What could be read is shown.
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), readable, WindowTimeout);

        // A sender hears that the note is not stored; the desktop shows it all the same.
        QByteArray reply;
        QVERIFY(QTest::qWaitFor(
            [&] {
                reply = sendNote(port, QStringLiteral("Erste Grüße"));
                return reply != "no connection";
            },
            30000));
        QVERIFY2(reply.startsWith("ERROR Error during command execution: "), reply.constData());
        QVERIFY(reply.endsWith("NOTE_FINISHED"));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), readable + 1, WindowTimeout);
        // Not told again: neither a second message nor one for each refused save.
        QTest::qWait(1000);
        QVERIFY(windowsNamed(title).isEmpty());
        QVERIFY(windowsNamed(SaveFailedTitle).isEmpty());
        QCOMPARE(textsOf(storedNotes(home)), before);

        // The store can be written now: the next note is answered "OK", and the store holds
        // everything.
        if (obstacle == u"folder is a file") {
            QVERIFY(QFile::remove(dataFolder));
        } else {
            QCOMPARE(QProcess::execute(
                         QStringLiteral("nsenter"),
                         {QStringLiteral("-t"), QString::number(m_program.processId()),
                          QStringLiteral("-m"), QStringLiteral("mount"), QStringLiteral("-o"),
                          QStringLiteral("remount,bind,rw"), dataFolder}),
                     0);
        }
        QCOMPARE(sendNote(port, QStringLiteral("Zweite Grüße")), QByteArray("OK"));
        const QStringList all =
            before + QStringList{QStringLiteral("Erste Grüße"), QStringLiteral("Zweite Grüße")};
        QCOMPARE(textsOf(storedNotes(home)), all);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), readable + 2, WindowTimeout);
    }
};

TAVLIN_TEST_MAIN(tst_UnwritableStoreX11)
#include "tst_unwritablestore_x11.moc"
