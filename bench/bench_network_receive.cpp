// Notes received per second by the running program: the real executable is started on an
// empty store, and this process sends it 200 notes of three text lines each over loopback
// (11 command round trips per note) with an OutgoingTransfer. Beside it, the same number of bare
// line round trips between two plain sockets (this process and a bare peer process). Nine rounds,
// each with a fresh program; the medians are compared (on a shared virtual machine a round can
// take twice as long as the next one, and with five the median still followed such spells). Run
// it from a build without sanitizers.
#include "network/outgoingtransfer.h"
#include "network/transferhub.h"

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
#include <sched.h>

namespace {

constexpr int NoteCount = 200;

// The client side (this process) and the answering side (the bare peer, the program) each run on
// a processor of their own, the same two for every measurement: left to the scheduler, whether
// the two share a processor changes a round trip by a factor of two from one run to the next.
struct Processors {
    int client = -1;
    int server = -1;
};

Processors chooseProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    Processors p;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return p;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE && p.server < 0; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            (p.client < 0 ? p.client : p.server) = cpu;
        }
    }
    if (p.server < 0) {
        p.server = p.client; // one processor only: both share it
    }
    return p;
}

bool pinTo(int cpu)
{
    if (cpu < 0) {
        return false;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

int serverProcessor = -1;

// Started processes answer on the server's processor.
void startOnServerProcessor(QProcess& process)
{
    process.setChildProcessModifier([] { pinTo(serverProcessor); });
}
constexpr int RoundTripsPerNote = 11;

// What the transfers reported for the user (a refused note, a lost connection) in all rounds.
int reportedErrors = 0;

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
        startOnServerProcessor(process);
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

// One outgoing transfer of the hub run to its end: the connect, the greeting, the notes, the
// goodbye. The seconds are those of the sending alone (from the greeting to the goodbye).
struct SendRun {
    bool connected = false;
    int sent = 0;
    double seconds = -1;
};

SendRun sendNotes(TransferHub& hub, const QList<NoteData>& notes)
{
    SendRun run;
    OutgoingTransfer* out = hub.createOutgoingTransfer();
    QElapsedTimer timer;
    QEventLoop loop;
    QObject::connect(out, &OutgoingTransfer::stepChanged, out, [&](int step) {
        if (step == 2) {
            run.connected = true;
            out->socket()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            timer.start();
        } else if (step == 3 && timer.isValid()) {
            run.seconds = timer.nsecsElapsed() / 1e9;
        }
    });
    QObject::connect(out, &OutgoingTransfer::noteFailed, out, [] { ++reportedErrors; });
    QObject::connect(out, &OutgoingTransfer::notesUnsendable, out, [] { ++reportedErrors; });
    QObject::connect(out, &OutgoingTransfer::networkError, out, [] { ++reportedErrors; });
    QObject::connect(out, &OutgoingTransfer::finished, &loop, &QEventLoop::quit);
    out->start(QStringLiteral("127.0.0.1"), notes);
    loop.exec();
    run.sent = out->notesSent();
    delete out;
    return run;
}

// Seconds for an OutgoingTransfer to send the notes to the bare peer: the sending side's share.
double senderAlone(TransferHub& hub, const QList<NoteData>& notes)
{
    BarePeer peer;
    hub.setRemotePort(peer.port);
    const SendRun run = sendNotes(hub, notes);
    return run.connected && run.sent == notes.size() ? run.seconds : -1;
}

// Seconds for the notes' round trips to the program from a plain socket, the client the bare
// round trips use: each note "NOTE_NEW", its three lines, the five font commands, "NOTE_COLOR"
// and "NOTE_FINISHED", every reply awaited and checked to be "OK". With finish false the eleventh
// command is a second "NOTE_FONT_SIZE": the protocol path alone, no note finished and stored.
double plainNotes(quint16 port, bool finish)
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
                return QByteArray();
            }
            buffer += s.readAll();
        }
        const qsizetype end = buffer.indexOf("\r\n");
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 2);
        return line;
    };
    readLine(); // greeting
    const QList<QByteArray> commands = {"NOTE_NEW",
                                        "NOTE_TEXT Notiz",
                                        "NOTE_TEXT Einkaufen: Milch, Brot",
                                        "NOTE_TEXT Anrufen",
                                        "NOTE_FONT_SIZE 12",
                                        "NOTE_FONT_BOLD 0",
                                        "NOTE_FONT_ITALIC 0",
                                        "NOTE_FONT_UNDERLINED 0",
                                        "NOTE_FONT_ALIGNMENT 0",
                                        "NOTE_COLOR 65535",
                                        finish ? "NOTE_FINISHED" : "NOTE_FONT_SIZE 12"};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < NoteCount; ++i) {
        for (const QByteArray& c : commands) {
            s.write(c + "\r\n");
            s.flush();
            if (readLine() != "OK") {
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

constexpr int Rounds = 9;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ProgramRound {
    double protocolSeconds = -1;
    double receiveSeconds = -1;
    int sent = -1;
    double sendSeconds = -1;
};

// The real program on an empty store of its own: the protocol path alone first, then the notes
// from the plain client, then the notes once more from an OutgoingTransfer, as a user sends them.
ProgramRound programRound(TransferHub& hub, const QList<NoteData>& notes)
{
    ProgramRound result;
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
    startOnServerProcessor(program);
    program.start(QStringLiteral(TAVLIN_EXECUTABLE));
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", TAVLIN_EXECUTABLE);
        return result;
    }

    hub.setRemotePort(port);
    // The protocol path first, while the program's store is still empty.
    for (int attempt = 0; attempt < 200 && result.protocolSeconds < 0; ++attempt) {
        result.protocolSeconds = plainNotes(port, false);
        if (result.protocolSeconds < 0) {
            pause(50); // the program is still starting
        }
    }
    result.receiveSeconds = plainNotes(port, true);
    SendRun run;
    for (int attempt = 0; attempt < 200; ++attempt) {
        run = sendNotes(hub, notes);
        if (run.connected) {
            break;
        }
        pause(50); // the program is still starting
    }
    if (!run.connected) {
        std::fprintf(stderr, "the program does not listen on port %u\n", port);
        return result;
    }
    result.sendSeconds = run.seconds;
    result.sent = run.sent;

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    program.waitForFinished(30000);
    return result;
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
    const Processors processors = chooseProcessors();
    serverProcessor = processors.server;
    if (!pinTo(processors.client)) {
        std::fprintf(stderr, "cannot keep to one processor: the figures will scatter\n");
    }
    std::printf("client on processor %d, bare peer and program on processor %d\n",
                processors.client, processors.server);
    // Only sends; a note arriving here would be a fault of the measurement.
    TransferHub hub([](const NoteData&) { return false; });

    QList<NoteData> notes;
    for (int i = 0; i < NoteCount; ++i) {
        NoteData d;
        d.text = QStringLiteral("Notiz %1\r\nEinkaufen: Milch, Brot, Käse\r\nAnrufen").arg(i);
        d.color = NoteColor::Palette[i % 4];
        notes.append(d);
    }

    // Rounds, each of a bare run, a run of the sender alone and a fresh program on an empty
    // store, one after the other, so that a slow spell of the machine touches all of them alike;
    // the medians are compared.
    std::vector<double> bare;
    std::vector<double> sender;
    std::vector<double> protocol;
    std::vector<double> received;
    std::vector<double> transferred;
    int sent = NoteCount;
    for (int round = 0; round < Rounds; ++round) {
        bare.push_back(bareRoundTrips());
        sender.push_back(senderAlone(hub, notes));
        const ProgramRound r = programRound(hub, notes);
        if (r.sent < 0 || r.receiveSeconds < 0 || r.protocolSeconds < 0) {
            std::fprintf(stderr, "round %d failed: a reply was not OK\n", round + 1);
            return 1;
        }
        protocol.push_back(r.protocolSeconds);
        received.push_back(r.receiveSeconds);
        transferred.push_back(r.sendSeconds);
        sent = std::min(sent, r.sent);
        std::printf("round %d: program %.3f s, bare %.3f s, ratio %.3f\n", round + 1,
                    r.receiveSeconds, bare.back(), bare.back() / r.receiveSeconds);
    }
    const double bareSeconds = median(bare);
    const double senderSeconds = median(sender);
    const double protocolSeconds = median(protocol);
    const double receiveSeconds = median(received);
    const double sendSeconds = median(transferred);

    const double notesPerSecond = NoteCount / receiveSeconds;
    const double bareNotesPerSecond = NoteCount / bareSeconds;
    const double perRoundTrip = 1e6 / (NoteCount * RoundTripsPerNote);
    std::printf("notes sent by OutgoingTransfer: %d of %d in every round, errors reported in all "
                "rounds: %d\n",
                sent, NoteCount, reportedErrors);
    std::printf("received by the program: %8.1f notes/s  (%6.3f s for %d notes, %.1f us per "
                "round trip, from the bare client)\n",
                notesPerSecond, receiveSeconds, NoteCount, receiveSeconds * perRoundTrip);
    std::printf("bare line round trips:   %8.1f notes/s  (%6.3f s for %d round trips, %.1f us "
                "per round trip)\n",
                bareNotesPerSecond, bareSeconds, NoteCount * RoundTripsPerNote,
                bareSeconds * perRoundTrip);
    std::printf("ratio program / bare:    %8.3f  (goal: at least 0.7)\n",
                notesPerSecond / bareNotesPerSecond);
    std::printf("protocol path alone:     %8.1f notes/s  (%6.3f s, same round trips, no note "
                "finished), ratio to bare %.3f\n",
                NoteCount / protocolSeconds, protocolSeconds, bareSeconds / protocolSeconds);
    std::printf("finishing a note (its store write; the window follows the burst): %.3f ms on "
                "average over %d notes\n",
                (receiveSeconds - protocolSeconds) * 1e3 / NoteCount, NoteCount);
    std::printf("OutgoingTransfer to a bare peer:  %6.1f notes/s  (%6.3f s), ratio to bare %.3f\n",
                NoteCount / senderSeconds, senderSeconds, bareSeconds / senderSeconds);
    std::printf("OutgoingTransfer to the program:  %6.1f notes/s  (%6.3f s), ratio to bare %.3f\n",
                NoteCount / sendSeconds, sendSeconds, bareSeconds / sendSeconds);
    return sent == NoteCount ? 0 : 1;
}
