// CPU time of a wait for a peer that accepts the connection and never answers: an OutgoingTransfer
// connects and waits the full network time-out (15 s) for the greeting. Prints the CPU time
// the whole process used during the wait (getrusage). Run it from a build without sanitizers.
#include "network/outgoingtransfer.h"
#include "network/transferhub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication app(argc, argv);

    // Accepts every connection and never says a word.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    QList<QTcpSocket*> kept;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection()) {
            kept.append(s);
        }
    });
    TransferHub hub([](const NoteData&) { return false; });
    hub.setRemotePort(silent.serverPort());

    OutgoingTransfer* out = hub.createOutgoingTransfer();
    bool connected = false;
    QEventLoop loop;
    QElapsedTimer timer;
    double wall = 0;
    double cpu = 0;
    double cpuBefore = 0;
    // Connects, then waits for the greeting; the wait ends when sending begins (with nothing).
    QObject::connect(out, &OutgoingTransfer::stepChanged, out, [&](int step) {
        if (step == 2) {
            wall = timer.nsecsElapsed() / 1e9;
            cpu = cpuSeconds() - cpuBefore;
            connected = out->isConnected();
        }
    });
    QObject::connect(out, &OutgoingTransfer::finished, &loop, &QEventLoop::quit);
    cpuBefore = cpuSeconds();
    timer.start();
    out->start(QStringLiteral("127.0.0.1"), {});
    loop.exec();

    std::printf("connected: %s, greeting: %s\n", connected ? "yes" : "no",
                out->remoteProgramVersion().isEmpty() ? "none (as expected)" : "got one");
    std::printf("wait: %.3f s elapsed, %.4f s CPU = %.3f %% of a core (goal: under 1 %%)\n", wall,
                cpu, 100.0 * cpu / wall);
    return 0;
}
