// The real executable as a receiver: a plain socket sends it a note over loopback.
#include "notes/notestore.h"
#include "platform/cp1252.h"
#include "support/coretestenv.h"
#include "support/programhome.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

namespace {

// Port 0 lets the system choose a free port. The probe closes when the function returns, so the
// program can then bind that number itself.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

QByteArray readLine(QTcpSocket& socket, QByteArray& buffer)
{
    // Each connection has its own buffer, so bytes of one never turn up in the replies of another.
    return readCrLfLine(socket, buffer, 20000);
}

// The notes in a store file, read the way the program reads them.
QList<NoteData> storedNotes(const QString& path)
{
    // A new store object for each call reads the file as it is at that moment.
    NoteStore store(path);
    QList<NoteData> notes;
    for (const NoteEntry& e : store.load()) {
        notes.append(e.data);
    }
    return notes;
}

} // namespace

class tst_ReceiverProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noteSentToTheRunningProgramIsStored()
    {
        ProgramHome home;
        const quint16 port = freePort();
        // Set before the start, so that the program listens on the port the socket below connects
        // to.
        home.port = QString::number(port);
        const QString store = home.storePath();

        QProcess program;
        home.start(program);
        QVERIFY(program.waitForStarted());

        QTcpSocket socket;
        QByteArray buffer;
        // The listener opens once start-up has come that far.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // A refused attempt puts the socket back into the unconnected state, and the next
                // poll tries again. An attempt under way is left alone.
                if (socket.state() == QAbstractSocket::UnconnectedState) {
                    socket.connectToHost(QHostAddress::LocalHost, port);
                }
                return socket.state() == QAbstractSocket::ConnectedState;
            },
            30000));
        QCOMPARE(readLine(socket, buffer), "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY");

        const QList<QByteArray> commands = {
            "NOTE_NEW",
            "NOTE_TEXT Grüße aus dem Büro",
            "NOTE_TEXT 2 € bitte",
            "NOTE_FONT_SIZE 14",
            "NOTE_FONT_BOLD 1",
            "NOTE_FONT_ITALIC 0",
            "NOTE_FONT_UNDERLINED 1",
            "NOTE_FONT_ALIGNMENT 2",
            "NOTE_COLOR 16776960",
            "NOTE_FINISHED",
        };
        for (const QByteArray& command : commands) {
            // The literals are UTF-8 but the wire uses code page 1252: "ü" goes out as the single
            // byte 0xFC and "€" as 0x80.
            socket.write(Cp1252::encode(QString::fromUtf8(command)) + "\r\n");
            // Waiting for each reply ties an error to the command that caused it.
            QCOMPARE(readLine(socket, buffer), "OK");
        }
        // Stored before the reply to "NOTE_FINISHED" left.
        QList<NoteData> notes = storedNotes(store);
        QCOMPARE(notes.size(), 1);
        // Two text commands make two lines, joined by CRLF with none at the end.
        QCOMPARE(notes[0].text, QStringLiteral("Grüße aus dem Büro\r\n2 € bitte"));
        QCOMPARE(notes[0].fontSize, 14);
        QVERIFY(notes[0].bold && !notes[0].italic && notes[0].underlined);
        QCOMPARE(notes[0].alignment, NoteAlignment::Centre);
        QCOMPARE(notes[0].color, NoteColor::Blue);

        socket.write("NOTE_COLOR 16711680\r\n");
        // The refused colour leaves the connection usable, as the answer to the next command
        // shows.
        QCOMPARE(readLine(socket, buffer), "ERROR Invalid parameter: NOTE_COLOR 16711680");
        socket.write("QUIT\r\n");
        QCOMPARE(readLine(socket, buffer), "OK");
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                                20000));

        // A connection still open at the end goes with the process.
        QTcpSocket open;
        QByteArray openBuffer;
        open.connectToHost(QHostAddress::LocalHost, port);
        QCOMPARE(readLine(open, openBuffer), "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY");
        // Starts a note that is never finished, so it must not be in the store at the end.
        open.write("NOTE_NEW\r\n");
        QCOMPARE(readLine(open, openBuffer), "OK");

        ::kill(static_cast<pid_t>(program.processId()), SIGTERM); // ends as "Beenden" does
        QVERIFY(program.waitForFinished(30000));
        // A process that the signal simply killed would be reported as a crash. A normal exit with
        // code 0 means the program handled it and shut down by itself.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // Read again after the exit: shutting down must not lose the note, store it twice or add
        // the unfinished one.
        notes = storedNotes(store);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].text, QStringLiteral("Grüße aus dem Büro\r\n2 € bitte"));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_ReceiverProgram)
#include "tst_receiverprogram.moc"
