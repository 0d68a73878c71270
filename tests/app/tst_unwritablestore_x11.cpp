// The real program on a real X server with a store it cannot write: its data folder is a file.
// It says so once when it starts, answers a sender with an error instead of "OK" (the note is
// not on any disk), keeps the note, and writes everything as soon as the folder can be made.
// Run by scripts/test inside scripts/with-xserver, or by hand:
//   scripts/with-xserver build/test/tests/tst_unwritablestore_x11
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

const QString NotStoredTitle = QStringLiteral("Notizen werden nicht gespeichert");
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
    ProgramHome m_home{ProgramHome::Screen::X11};
    QProcess m_program;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (DISPLAY); run inside scripts/with-xserver");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("needs xdotool");
        }
        QVERIFY(m_home.dir.isValid());
    }
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    void aStoreThatCannotBeMadeIsToldRefusesSendersAndIsWrittenOnceItCan()
    {
        const quint16 port = freePort();
        m_home.port = QString::number(port);
        // Where the program's data folder should be, a file lies.
        const QString dataFolder = m_home.dir.filePath(QStringLiteral("data/Tavlin"));
        QVERIFY(QDir().mkpath(m_home.dir.filePath(QStringLiteral("data"))));
        {
            QFile blocker(dataFolder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("kein Ordner\n");
        }
        m_home.start(m_program);
        QVERIFY(m_program.waitForStarted(10000));

        // Told at once, while it starts.
        const QString box = awaitWindow(NotStoredTitle);
        QVERIFY2(!box.isEmpty(), "no message that the notes are not stored");
        keys({QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(NotStoredTitle).isEmpty(), WindowTimeout);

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
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);
        // Not told again: neither a second message nor one for each refused save.
        QTest::qWait(1000);
        QVERIFY(windowsNamed(NotStoredTitle).isEmpty());
        QVERIFY(windowsNamed(SaveFailedTitle).isEmpty());
        QVERIFY(!QFileInfo::exists(m_home.storePath()));

        // The folder can be made now: the next note is answered "OK", and the store holds both.
        QVERIFY(QFile::remove(dataFolder));
        QCOMPARE(sendNote(port, QStringLiteral("Zweite Grüße")), QByteArray("OK"));
        QCOMPARE(textsOf(storedNotes(m_home)),
                 (QStringList{QStringLiteral("Erste Grüße"), QStringLiteral("Zweite Grüße")}));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
    }
};

TAVLIN_TEST_MAIN(tst_UnwritableStoreX11)
#include "tst_unwritablestore_x11.moc"
