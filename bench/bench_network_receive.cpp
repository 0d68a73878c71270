// Notes received per second by the running program: the real executable is started on an
// empty store, and this process sends it 200 notes of three text lines each over loopback
// (11 command round trips per note) with a clsOutgoing. Beside it, the same number of bare
// line round trips between two plain sockets. Run it from a build without sanitizers.
#include "network/basnetworkaccess.h"
#include "network/clsoutgoing.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

constexpr int NoteCount = 200;
constexpr int RoundTripsPerNote = 11;

class CountingBoxes final : public Platform::MessageBoxService {
public:
    Platform::MsgResult show(const QString&, const QString& text, Platform::MsgIcon,
                             Platform::MsgButtons) override
    {
        ++count;
        last = text;
        return Platform::MsgResult::Ok;
    }
    int count = 0;
    QString last;
};

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Seconds for NoteCount * RoundTripsPerNote line round trips between two plain sockets: the
// client sends a line and waits for a one-line answer, an echo thread answers "OK".
double bareRoundTrips()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    const int trips = NoteCount * RoundTripsPerNote;
    std::thread echo([port, trips] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        s.waitForConnected(5000);
        s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray buffer;
        for (int done = 0; done < trips;) {
            if (!s.waitForReadyRead(5000)) {
                return;
            }
            buffer += s.readAll();
            qsizetype end;
            while ((end = buffer.indexOf("\r\n")) >= 0) {
                buffer.remove(0, end + 2);
                s.write("OK\r\n");
                s.flush();
                ++done;
            }
        }
        s.waitForBytesWritten(1000);
    });
    server.waitForNewConnection(5000);
    QTcpSocket* client = server.nextPendingConnection();
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QElapsedTimer timer;
    timer.start();
    QByteArray buffer;
    for (int i = 0; i < trips; ++i) {
        client->write("NOTE_TEXT Zeile mit etwas Text\r\n");
        client->flush();
        while (!buffer.contains("\r\n")) {
            if (!client->waitForReadyRead(5000)) {
                break;
            }
            buffer += client->readAll();
        }
        buffer.remove(0, buffer.indexOf("\r\n") + 2);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    echo.join();
    return seconds;
}

// Seconds for the same round trips to the program, from a plain socket, with the eleventh
// command of each note a second "NOTE_FONT_SIZE" in place of "NOTE_FINISHED": the protocol
// path alone, without a note window and a store write per note.
double protocolOnly(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000)) {
        return -1;
    }
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray buffer;
    auto readLine = [&] {
        while (!buffer.contains("\r\n")) {
            if (!s.waitForReadyRead(5000)) {
                return false;
            }
            buffer += s.readAll();
        }
        buffer.remove(0, buffer.indexOf("\r\n") + 2);
        return true;
    };
    readLine(); // greeting
    const QList<QByteArray> commands = {
        "NOTE_NEW",           "NOTE_TEXT Notiz",        "NOTE_TEXT Einkaufen: Milch, Brot",
        "NOTE_TEXT Anrufen",  "NOTE_FONT_SIZE 12",      "NOTE_FONT_BOLD 0",
        "NOTE_FONT_ITALIC 0", "NOTE_FONT_UNDERLINED 0", "NOTE_FONT_ALIGNMENT 0",
        "NOTE_COLOR 65535",   "NOTE_FONT_SIZE 12"};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < NoteCount; ++i) {
        for (const QByteArray& c : commands) {
            s.write(c + "\r\n");
            s.flush();
            if (!readLine()) {
                return -1;
            }
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    s.write("QUIT\r\n");
    s.flush();
    s.waitForDisconnected(2000);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CountingBoxes boxes;
    Platform::setMessageBoxService(&boxes);

    QTemporaryDir home;
    const quint16 port = freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVLIN_SPLASH_MS"), QStringLiteral("1"));
    env.insert(QStringLiteral("TAVLIN_PORT"), QString::number(port));
    env.remove(QStringLiteral("DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TAVLIN_EXECUTABLE));
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", TAVLIN_EXECUTABLE);
        return 1;
    }

    QList<NoteData> notes;
    for (int i = 0; i < NoteCount; ++i) {
        NoteData d;
        d.text = QStringLiteral("Notiz %1\r\nEinkaufen: Milch, Brot, Käse\r\nAnrufen").arg(i);
        d.color = NoteColor::Palette[i % 4];
        notes.append(d);
    }

    SetRemotePort(port);
    // The protocol path first, while the program's store is still empty.
    double protocolSeconds = -1;
    for (int attempt = 0; attempt < 200 && protocolSeconds < 0; ++attempt) {
        protocolSeconds = protocolOnly(port);
        if (protocolSeconds < 0) {
            pause(50); // the program is still starting
        }
    }
    std::shared_ptr<clsOutgoing> out;
    for (int attempt = 0; attempt < 200; ++attempt) {
        out = std::make_shared<clsOutgoing>();
        OpenConnection(out, QStringLiteral("127.0.0.1"));
        if (SocketStateOf(out->Socket()) == SocketState::Connected) {
            break;
        }
        pause(50); // the program is still starting
    }
    if (SocketStateOf(out->Socket()) != SocketState::Connected) {
        std::fprintf(stderr, "the program does not listen on port %u\n", port);
        return 1;
    }
    out->Socket()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    boxes.count = 0;

    QElapsedTimer timer;
    timer.start();
    out->Send(notes);
    const double sendSeconds = timer.nsecsElapsed() / 1e9;
    const int sent = out->GetNumberSentNotes().toInt();
    CloseConnection(out);
    out.reset();

    const double bareSeconds = bareRoundTrips();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    program.waitForFinished(30000);

    const double notesPerSecond = sent / sendSeconds;
    const double bareNotesPerSecond = NoteCount / bareSeconds;
    std::printf("notes sent: %d of %d, error boxes: %d\n", sent, NoteCount, boxes.count);
    std::printf("received by the program: %8.1f notes/s  (%6.3f s for %d notes, %.1f us per "
                "round trip)\n",
                notesPerSecond, sendSeconds, NoteCount,
                sendSeconds * 1e6 / (NoteCount * RoundTripsPerNote));
    std::printf("bare line round trips:   %8.1f notes/s  (%6.3f s for %d round trips, %.1f us "
                "per round trip)\n",
                bareNotesPerSecond, bareSeconds, NoteCount * RoundTripsPerNote,
                bareSeconds * 1e6 / (NoteCount * RoundTripsPerNote));
    std::printf("ratio program / bare:    %8.3f  (goal: at least 0.5)\n",
                notesPerSecond / bareNotesPerSecond);
    std::printf("protocol path alone:     %8.1f notes/s  (%6.3f s, same round trips, no note "
                "finished), ratio to bare %.3f\n",
                NoteCount / protocolSeconds, protocolSeconds,
                (NoteCount / protocolSeconds) / bareNotesPerSecond);
    std::printf("window + store write per received note: %.2f ms on average over %d notes\n",
                (sendSeconds - protocolSeconds) * 1e3 / NoteCount, NoteCount);
    Platform::setMessageBoxService(nullptr);
    return sent == NoteCount ? 0 : 1;
}
