// Notes received per second by the running program: the real executable is started on an
// empty store, and this process sends it 200 notes of three text lines each over loopback
// (11 command round trips per note) with an OutgoingTransfer. Beside it, the same number of bare
// line round trips between two plain sockets (this process and a bare peer process). Run it from a
// build without sanitizers.
#include "network/outgoingtransfer.h"
#include "network/transferhub.h"
#include "platform/messagebox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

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

// The bare peer, run as a second process of this program ("--peer"): listens on a free
// loopback port (printed on its first output line), accepts one connection, greets and answers
// every line with "OK" at once, until the connection ends.
int runBarePeer()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    std::printf("%u\n", server.serverPort());
    std::fflush(stdout);
    if (!server.waitForNewConnection(30000)) {
        return 1;
    }
    std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s->write("OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY\r\n");
    s->flush();
    QByteArray buffer;
    while (s->state() == QAbstractSocket::ConnectedState) {
        if (!s->waitForReadyRead(30000)) {
            break;
        }
        buffer += s->readAll();
        qsizetype end;
        while ((end = buffer.indexOf("\r\n")) >= 0) {
            buffer.remove(0, end + 2);
            s->write("OK\r\n");
            s->flush();
        }
    }
    return 0;
}

class BarePeer {
public:
    BarePeer()
    {
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peer")});
        process.waitForReadyRead(10000);
        port = static_cast<quint16>(process.readLine().trimmed().toUInt());
    }
    ~BarePeer() { process.waitForFinished(10000); }
    QProcess process;
    quint16 port = 0;
};

// Seconds for NoteCount * RoundTripsPerNote line round trips between two plain sockets: this
// process sends a line and waits for the one-line answer of the bare peer.
double bareRoundTrips()
{
    BarePeer peer;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, peer.port);
    if (!client.waitForConnected(5000)) {
        return -1;
    }
    client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray buffer;
    auto readLine = [&] {
        while (!buffer.contains("\r\n")) {
            if (!client.waitForReadyRead(5000)) {
                return;
            }
            buffer += client.readAll();
        }
        buffer.remove(0, buffer.indexOf("\r\n") + 2);
    };
    readLine(); // greeting
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < NoteCount * RoundTripsPerNote; ++i) {
        client.write("NOTE_TEXT Zeile mit etwas Text\r\n");
        client.flush();
        readLine();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    client.disconnectFromHost();
    return seconds;
}

// Seconds for an OutgoingTransfer to send the notes to the bare peer: the sending side's share.
double senderAlone(TransferHub& hub, const QList<NoteData>& notes)
{
    BarePeer peer;
    hub.setRemotePort(peer.port);
    auto out = std::make_shared<OutgoingTransfer>(&hub);
    hub.openConnection(out, QStringLiteral("127.0.0.1"));
    if (!out->isConnected()) {
        return -1;
    }
    out->socket()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QElapsedTimer timer;
    timer.start();
    out->send(notes);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool all = out->sentNoteCount() == notes.size();
    hub.closeConnection(out);
    return all ? seconds : -1;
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
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) {
        QCoreApplication app(argc, argv);
        return runBarePeer();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication app(argc, argv);
    CountingBoxes boxes;
    Platform::setMessageBoxService(&boxes);
    // Only sends; a note arriving here would be a fault of the measurement.
    TransferHub hub([](const NoteData&) { return false; });

    QList<NoteData> notes;
    for (int i = 0; i < NoteCount; ++i) {
        NoteData d;
        d.text = QStringLiteral("Notiz %1\r\nEinkaufen: Milch, Brot, Käse\r\nAnrufen").arg(i);
        d.color = NoteColor::Palette[i % 4];
        notes.append(d);
    }

    // The reference figures first, while nothing else runs: the median of five runs each.
    auto median = [](auto run) {
        std::vector<double> s;
        for (int i = 0; i < 5; ++i) {
            s.push_back(run());
        }
        std::sort(s.begin(), s.end());
        return s[2];
    };
    const double bareSeconds = median(bareRoundTrips);
    const double senderSeconds = median([&] { return senderAlone(hub, notes); });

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

    hub.setRemotePort(port);
    // The protocol path first, while the program's store is still empty.
    double protocolSeconds = -1;
    for (int attempt = 0; attempt < 200 && protocolSeconds < 0; ++attempt) {
        protocolSeconds = protocolOnly(port);
        if (protocolSeconds < 0) {
            pause(50); // the program is still starting
        }
    }
    std::shared_ptr<OutgoingTransfer> out;
    for (int attempt = 0; attempt < 200; ++attempt) {
        out = std::make_shared<OutgoingTransfer>(&hub);
        hub.openConnection(out, QStringLiteral("127.0.0.1"));
        if (out->isConnected()) {
            break;
        }
        pause(50); // the program is still starting
    }
    if (!out->isConnected()) {
        std::fprintf(stderr, "the program does not listen on port %u\n", port);
        return 1;
    }
    out->socket()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    boxes.count = 0;

    QElapsedTimer timer;
    timer.start();
    out->send(notes);
    const double sendSeconds = timer.nsecsElapsed() / 1e9;
    const int sent = out->sentNoteCount();
    hub.closeConnection(out);
    out.reset();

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
    std::printf("ratio program / bare:    %8.3f  (goal: at least 0.7)\n",
                notesPerSecond / bareNotesPerSecond);
    std::printf("protocol path alone:     %8.1f notes/s  (%6.3f s, same round trips, no note "
                "finished), ratio to bare %.3f\n",
                NoteCount / protocolSeconds, protocolSeconds,
                (NoteCount / protocolSeconds) / bareNotesPerSecond);
    std::printf("OutgoingTransfer to a bare peer:%6.1f notes/s  (%6.3f s), ratio to bare %.3f\n",
                NoteCount / senderSeconds, senderSeconds,
                (NoteCount / senderSeconds) / bareNotesPerSecond);
    std::printf("window + store write per received note: %.2f ms on average over %d notes\n",
                (sendSeconds - protocolSeconds) * 1e3 / NoteCount, NoteCount);
    Platform::setMessageBoxService(nullptr);
    return sent == NoteCount ? 0 : 1;
}
