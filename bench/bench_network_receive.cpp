// Notes received per second by the running program, against the floor of the same exchange: a
// tiny server in this benchmark ("--floor") that answers the same lines over loopback and makes
// one durable append and sync (fdatasync) per finished note, the least a receiver that answers
// "OK" only for a note on the disk can do. Both are fed by the same plain client of this
// process, every line's reply awaited (11 round trips per note), in these ways:
//
//   1 note with its connection   connect, greeting, one note, "QUIT", the close; 50 times
//   100 / 1000 sequential        one connection, the notes one after another
//   100 into 1000 shown          the program starts on a store of 1000 notes
//   20 parallel x 50             twenty connections at once, fifty notes each
//
// Each way with a fresh program on a fresh store, once its start-up has settled (its windows
// painted, its processor idle), in interleaved rounds; medians of the rounds
// with their spread, and each figure beside its goal. When Xvfb is there the program runs on a
// private X server, and the time from the last reply until every received note's window is on
// the screen is measured too.
//
//   bench_network_receive [--rounds N] [--way W]
//   bench_network_receive --memory MINUTES
//
// With --way only the way numbered W (0 to 5, in the order above, then "100 unfinished") runs,
// for a profile of one of them; no goals are then judged.
//
// The second form is the long, slow run: one note every 100 ms, each on a connection of its own,
// into a program showing 200 notes, for MINUTES minutes (3 if not given); then the program's
// resident memory beside that of a fresh start on the same store, once every window is shown.
//
// Run it from a build without sanitizers, in a folder on a real disk (TMPDIR). TAVLIN_BENCH_PROGRAM
// names another build of the program to measure instead of this build's.
#include "notes/notedata.h"
#include "notes/notestore.h"
#include "notes/storedatabase.h"
#include "rescue/storebackup.h"
#ifdef TAVLIN_HAVE_XCB
#include "xserver.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// --- Processors

// The client side (this process) and the answering side (the floor, the program) each run on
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

void startOnServerProcessor(QProcess& process)
{
    process.setChildProcessModifier([] { pinTo(serverProcessor); });
}

void pauseMs(int ms)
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

// --- The lines of a note

const std::vector<std::string>& noteLines()
{
    static const std::vector<std::string> lines = {
        "NOTE_NEW",           "NOTE_TEXT Notiz",        "NOTE_TEXT Einkaufen: Milch, Brot",
        "NOTE_TEXT Anrufen",  "NOTE_FONT_SIZE 12",      "NOTE_FONT_BOLD 0",
        "NOTE_FONT_ITALIC 0", "NOTE_FONT_UNDERLINED 0", "NOTE_FONT_ALIGNMENT 0",
        "NOTE_COLOR 65535",   "NOTE_FINISHED"};
    return lines;
}

// --- The client: a plain blocking socket, the same for the floor and the program

class LineClient {
public:
    explicit LineClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval timeout{30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_ok = readLine().rfind("OK Tavlin", 0) == 0;
    }
    ~LineClient()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool isOk() const { return m_ok; }

    std::string readLine()
    {
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return line;
            }
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                m_ok = false;
                return {};
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    bool command(const std::string& line)
    {
        const std::string wire = line + "\r\n";
        if (::send(m_fd, wire.data(), wire.size(), MSG_NOSIGNAL) != ssize_t(wire.size())) {
            m_ok = false;
            return false;
        }
        m_ok = m_ok && readLine() == "OK";
        return m_ok;
    }
    // With finish false the last line is a second "NOTE_FONT_SIZE": the same round trips, no
    // note finished and stored.
    bool sendNote(bool finish = true)
    {
        for (const std::string& line : noteLines()) {
            if (!command(!finish && line == "NOTE_FINISHED" ? "NOTE_FONT_SIZE 12" : line)) {
                return false;
            }
        }
        return true;
    }
    // "QUIT", then the receiver's close.
    bool quit()
    {
        if (!command("QUIT")) {
            return false;
        }
        char byte;
        return ::recv(m_fd, &byte, 1, 0) == 0;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::string m_buffer;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until the receiver answers on the port (it may still be starting).
bool waitForReceiver(quint16 port)
{
    for (int attempt = 0; attempt < 600; ++attempt) {
        LineClient probe(port);
        if (probe.isOk()) {
            probe.quit();
            return true;
        }
        pauseMs(50);
    }
    return false;
}

// What one way of sending took: seconds and notes, and when its last reply came.
struct Sent {
    double seconds = -1;
    int notes = 0;
    Clock::time_point lastReply;
};

// `connections` connections one after another with `notes` notes each.
Sent sendSequential(quint16 port, int connections, int notes, bool finish = true)
{
    Sent sent;
    const Clock::time_point start = Clock::now();
    for (int c = 0; c < connections; ++c) {
        LineClient client(port);
        if (!client.isOk()) {
            return {};
        }
        for (int i = 0; i < notes; ++i) {
            if (!client.sendNote(finish)) {
                return {};
            }
            ++sent.notes;
        }
        sent.lastReply = Clock::now();
        if (!client.quit()) {
            return {};
        }
    }
    // A connection per note counts its connect and close; notes on one connection only the
    // notes.
    sent.seconds = connections > 1 ? secondsSince(start)
                                   : std::chrono::duration<double>(sent.lastReply - start).count();
    return sent;
}

// `senders` connections at once, each from a thread of its own, with `notes` notes each.
Sent sendParallel(quint16 port, int senders, int notes)
{
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([&] {
            LineClient client(port);
            for (int i = 0; i < notes && client.isOk(); ++i) {
                if (client.sendNote()) {
                    ++done;
                }
            }
            failed = failed || !client.isOk();
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    Sent sent;
    sent.lastReply = Clock::now();
    sent.seconds = secondsSince(start);
    sent.notes = done;
    if (failed) {
        sent.seconds = -1;
    }
    return sent;
}

// --- The floor: a bare line server with one durable append and sync per note

// Run as a second process of this program ("--floor FILE"): listens on a free loopback port
// (printed on its first output line), greets every connection, answers every line with "OK" at
// once, and on "NOTE_FINISHED" first appends the note's lines to FILE and syncs it. Serves any
// number of connections at once from one poll loop, until it is ended.
int runFloor(const char* path)
{
    const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (file < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 128) != 0) {
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("%u\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    struct Connection {
        std::string buffer;
        std::string note;
    };
    std::map<int, Connection> connections;
    const std::string greeting = "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY\r\n";
    for (;;) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto& [fd, c] : connections) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
                connections[fd];
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const int fd = fds[i].fd;
            Connection& c = connections[fd];
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(fd);
                connections.erase(fd);
                continue;
            }
            c.buffer.append(chunk, static_cast<size_t>(n));
            size_t end;
            bool quit = false;
            while ((end = c.buffer.find("\r\n")) != std::string::npos) {
                const std::string line = c.buffer.substr(0, end);
                c.buffer.erase(0, end + 2);
                if (line == "NOTE_NEW") {
                    c.note.clear();
                } else if (line == "NOTE_FINISHED") {
                    c.note += "\n";
                    if (::write(file, c.note.data(), c.note.size()) < 0 || ::fdatasync(file) != 0) {
                        return 1;
                    }
                } else if (line == "QUIT") {
                    quit = true;
                } else {
                    c.note += line + "\r\n";
                }
                ::send(fd, "OK\r\n", 4, MSG_NOSIGNAL);
                if (quit) {
                    break;
                }
            }
            if (quit) {
                ::close(fd);
                connections.erase(fd);
            }
        }
    }
}

class Floor {
public:
    explicit Floor(const QString& file)
    {
        startOnServerProcessor(m_process);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor"), file});
        m_process.waitForReadyRead(10000);
        port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
    }
    ~Floor()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    quint16 port = 0;

private:
    QProcess m_process;
};

// --- The program

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 800;

// The processor time a process has used so far (user and system), in clock ticks.
long long processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // After the name in parentheses (which may hold spaces): state, then utime and stime as the
    // 12th and 13th fields.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Waits until the program has settled: its windows are on the screen, but their first painting
// (and whatever else the start-up left to the event loop) may still be going on, and a delivery
// measured meanwhile would measure that too. Settled means less than a tick of processor time in
// 200 ms; 60 s at most.
void waitUntilIdle(qint64 pid)
{
    long long before = processorTicks(pid);
    for (int attempt = 0; attempt < 300 && before >= 0; ++attempt) {
        pauseMs(200);
        const long long now = processorTicks(pid);
        if (now - before < 1) {
            return;
        }
        before = now;
    }
}

// Resident memory of a process, in MB.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024.0;
            }
        }
    }
    return -1;
}

// A home for the program with a store of `count` notes.
QString makeHome(const QString& base, const QString& name, int count)
{
    const QString home = base + QLatin1Char('/') + name;
    for (const char* sub : {"/data/Tavlin", "/config", "/cache", "/runtime"}) {
        QDir().mkpath(home + QLatin1String(sub));
    }
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QList<NoteData> notes;
    for (int i = 0; i < count; ++i) {
        NoteData d;
        d.text =
            QStringLiteral("Notiz Nummer %1\r\nEinkaufen: Milch, Brot, Käse\r\nAnrufen").arg(i);
        d.creationTime = QStringLiteral("18.12.26, 14:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        d.color = NoteColor::Palette[i % 4];
        d.left = 15 * (10 + (i * 53) % (ScreenWidth - 300));
        d.top = 15 * (40 + (i * 31) % (ScreenHeight - 250));
        notes.append(d);
    }
    NoteStore store(home + QStringLiteral("/data/Tavlin/store.sqlite"));
    store.save(notes);
    StoreBackup::rememberVersion(store.database(), QStringLiteral(TAVLIN_VERSION));
    return home;
}

// The real program on a home of its own, on the X server when there is one (else offscreen).
class Program {
public:
    Program(const QString& home, const QByteArray& display) : port(freePort())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TAVLIN_SPLASH_MS"), QStringLiteral("0"));
        env.insert(QStringLiteral("TAVLIN_PORT"), QString::number(port));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        }
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startOnServerProcessor(m_process);
        // Another build of the program, to compare two in the same conditions.
        const QString other = qEnvironmentVariable("TAVLIN_BENCH_PROGRAM");
        m_process.start(other.isEmpty() ? QStringLiteral(TAVLIN_EXECUTABLE) : other);
        ready = m_process.waitForStarted() && waitForReceiver(port);
    }
    ~Program()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM); // ends as at a log-out
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    qint64 pid() const { return m_process.processId(); }
    quint16 port;
    bool ready = false;

private:
    QProcess m_process;
};

// The windows on the screen: without a window manager every viewable window at the top level,
// followed through the X server's notifications of maps (see XWatch::mappedTopLevel).
class Screen {
public:
    explicit Screen(const QString& base)
    {
#ifdef TAVLIN_HAVE_XCB
        if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            m_x = std::make_unique<XServer>(false, base, QSize(ScreenWidth, ScreenHeight),
                                            QSize(380, 200));
            if (!m_x->isReady()) {
                m_x.reset();
            }
        }
#else
        Q_UNUSED(base);
#endif
    }
    bool isThere() const
    {
#ifdef TAVLIN_HAVE_XCB
        return m_x != nullptr;
#else
        return false;
#endif
    }
    QByteArray display() const
    {
#ifdef TAVLIN_HAVE_XCB
        return m_x ? m_x->display() : QByteArray();
#else
        return {};
#endif
    }
    int windows()
    {
#ifdef TAVLIN_HAVE_XCB
        return m_x ? m_x->watch().mappedTopLevel() : -1;
#else
        return -1;
#endif
    }
    // Waits until at least `count` windows are shown; the seconds from `since` until then, or
    // -1 after `timeoutS`.
    double waitForWindows(int count, Clock::time_point since, double timeoutS = 60)
    {
        if (!isThere()) {
            return -1;
        }
        while (windows() < count) {
            if (secondsSince(since) > timeoutS) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return secondsSince(since);
    }

private:
#ifdef TAVLIN_HAVE_XCB
    std::unique_ptr<XServer> m_x;
#endif
};

// --- The rounds

enum Way {
    OnePerConnection,
    Sequential100,
    Sequential1000,
    Into1000,
    Parallel,
    Unfinished100,
    WayCount
};
const char* const WayNames[WayCount] = {
    "1 note with its connection", "100 sequential",   "1000 sequential",
    "100 into 1000 shown",        "20 parallel x 50", "100 unfinished (no store)"};

Sent sendWay(Way way, quint16 port)
{
    switch (way) {
    case OnePerConnection:
        return sendSequential(port, 50, 1);
    case Sequential100:
    case Into1000:
        return sendSequential(port, 1, 100);
    case Sequential1000:
        return sendSequential(port, 1, 1000);
    case Parallel:
        return sendParallel(port, 20, 50);
    case Unfinished100:
        return sendSequential(port, 1, 100, false);
    case WayCount:
        break;
    }
    return {};
}

struct Spread {
    double median = 0;
    double low = 0;  // lower quartile
    double high = 0; // upper quartile
};

Spread spreadOf(std::vector<double> v)
{
    if (v.empty()) {
        return {};
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<size_t>(q * (v.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.25), at(0.75)};
}

int runRounds(int rounds, int onlyWay)
{
    QTemporaryDir base;
    Screen screen(base.path());
    std::printf("%s\n", screen.isThere()
                            ? "the program runs on a private X server (Xvfb, no window manager)"
                            : "no Xvfb: the program runs offscreen, its windows are not watched");
    const QString emptyHome = makeHome(base.path(), QStringLiteral("empty"), 0);
    const QString fullHome = makeHome(base.path(), QStringLiteral("full"), 1000);
    std::vector<double> floorRate[WayCount];
    std::vector<double> programRate[WayCount];
    std::vector<double> ratio[WayCount];
    std::vector<double> windowsAfter[WayCount];
    for (int round = 0; round < rounds; ++round) {
        // The floor's ways once, then the program's, each with a fresh receiver.
        for (int w = 0; w < WayCount; ++w) {
            if (onlyWay >= 0 && w != onlyWay) {
                continue;
            }
            const Way way = static_cast<Way>(w);
            const Way floorWay = way == Into1000 ? Sequential100 : way;
            const QString log = base.filePath(QStringLiteral("floor-%1.log").arg(w));
            QFile::remove(log);
            Sent floor;
            {
                Floor f(log);
                floor = sendWay(floorWay, f.port);
            }
            const QString home = base.filePath(QStringLiteral("round"));
            QDir(home).removeRecursively();
            // A copy of the store the way starts with.
            const QString from = way == Into1000 ? fullHome : emptyHome;
            QDir().mkpath(home + QStringLiteral("/data/Tavlin"));
            for (const char* sub : {"/config", "/cache", "/runtime"}) {
                QDir().mkpath(home + QLatin1String(sub));
            }
            QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);
            QFile::copy(from + QStringLiteral("/data/Tavlin/store.sqlite"),
                        home + QStringLiteral("/data/Tavlin/store.sqlite"));
            const int shownBefore = way == Into1000 ? 1000 : 0;
            Sent mine;
            double windows = -1;
            // The program's processor time for the way, its windows included, per note.
            double cpuPerNote = -1;
            {
                Program program(home, screen.display());
                if (!program.ready) {
                    std::fprintf(stderr, "the program does not answer\n");
                    return 1;
                }
                if (screen.isThere()) {
                    screen.waitForWindows(shownBefore, Clock::now(), 120);
                }
                waitUntilIdle(program.pid());
                const int baseline = screen.windows();
                const long long ticksBefore = processorTicks(program.pid());
                mine = sendWay(way, program.port);
                if (mine.seconds > 0 && screen.isThere() && way != Unfinished100) {
                    windows = screen.waitForWindows(baseline + mine.notes, mine.lastReply);
                }
                // The windows are there, but not all painted yet: what is still to do counts.
                waitUntilIdle(program.pid());
                const long long ticks = processorTicks(program.pid()) - ticksBefore;
                cpuPerNote = mine.notes > 0 ? 1e3 * ticks / sysconf(_SC_CLK_TCK) / mine.notes : -1;
            }
            if (floor.seconds <= 0 || mine.seconds <= 0) {
                std::fprintf(stderr, "round %d, %s: a reply was not OK\n", round + 1, WayNames[w]);
                return 1;
            }
            floorRate[w].push_back(floor.notes / floor.seconds);
            programRate[w].push_back(mine.notes / mine.seconds);
            ratio[w].push_back(programRate[w].back() / floorRate[w].back());
            windowsAfter[w].push_back(windows);
            std::printf("round %d  %-27s program %7.1f notes/s  floor %7.1f notes/s  ratio %.3f  "
                        "windows %.3f s after the last reply  processor %.2f ms/note\n",
                        round + 1, WayNames[w], programRate[w].back(), floorRate[w].back(),
                        ratio[w].back(), windows, cpuPerNote);
            std::fflush(stdout);
        }
    }

    if (onlyWay >= 0) {
        return 0;
    }
    std::printf("\nmedians of %d rounds (spread: lower to upper quartile)\n", rounds);
    std::printf("%-27s %16s %16s %22s\n", "", "program notes/s", "floor notes/s",
                "program / floor");
    for (int w = 0; w < WayCount; ++w) {
        const Spread p = spreadOf(programRate[w]);
        const Spread f = spreadOf(floorRate[w]);
        const Spread r = spreadOf(ratio[w]);
        std::printf("%-27s %16.1f %16.1f %8.3f (%.3f-%.3f)\n", WayNames[w], p.median, f.median,
                    r.median, r.low, r.high);
    }
    auto rate = [&](Way w) { return spreadOf(programRate[w]).median; };
    auto holds = [](bool ok) { return ok ? "holds" : "MISSED"; };
    std::printf("\ngoals\n");
    for (Way w : {OnePerConnection, Sequential100, Sequential1000}) {
        const double r = spreadOf(ratio[w]).median;
        std::printf("  %-46s %7.3f  goal >= 0.80   %s\n",
                    (std::string(WayNames[w]) + ": program / floor").c_str(), r, holds(r >= 0.8));
    }
    for (Way w : {Into1000, Parallel}) {
        std::printf("  %-46s %7.3f  (the floor shows no windows and syncs per note)\n",
                    (std::string(WayNames[w]) + ": program / floor").c_str(),
                    spreadOf(ratio[w]).median);
    }
    // Per round, so that a slow spell of the machine touches both alike.
    std::vector<double> drop;
    std::vector<double> full;
    std::vector<double> parallel;
    for (int i = 0; i < rounds; ++i) {
        drop.push_back(programRate[Sequential1000][i] / programRate[Sequential100][i]);
        full.push_back(programRate[Into1000][i] / programRate[Sequential100][i]);
        parallel.push_back(programRate[Parallel][i] / programRate[Sequential100][i]);
    }
    const Spread d = spreadOf(drop);
    const Spread fu = spreadOf(full);
    const Spread pa = spreadOf(parallel);
    std::printf("  %-46s %7.3f  goal >= 0.95 (no drop)   %s   (%.3f-%.3f)\n",
                "1000 sequential / 100 sequential, rate", d.median, holds(d.median >= 0.95), d.low,
                d.high);
    std::printf("  %-46s %7.3f  goal >= 0.80   %s   (%.3f-%.3f)\n",
                "100 into 1000 shown / into none, rate", fu.median, holds(fu.median >= 0.8), fu.low,
                fu.high);
    std::printf("  %-46s %7.3f  goal >= 3.00   %s   (%.3f-%.3f; %.1f vs %.1f notes/s)\n",
                "20 parallel senders / one sender, rate", pa.median, holds(pa.median >= 3), pa.low,
                pa.high, rate(Parallel), rate(Sequential100));
    std::printf("  %-46s %7.3f  (as many notes and windows: 1000)\n",
                "20 parallel x 50 / 1000 sequential, rate", rate(Parallel) / rate(Sequential1000));
    // What finishing a note costs, beside the floor's append and sync.
    const double floor100 = spreadOf(floorRate[Sequential100]).median;
    const double floorUnfinished = spreadOf(floorRate[Unfinished100]).median;
    std::printf("  %-46s %7.3f ms per note; the floor's append and sync %.3f ms\n",
                "finishing and storing a note",
                1e3 / rate(Sequential100) - 1e3 / rate(Unfinished100),
                1e3 / floor100 - 1e3 / floorUnfinished);
    std::printf("  %-46s %7.3f  (100 unfinished notes, no store on either side)\n",
                "protocol path alone: program / floor", spreadOf(ratio[Unfinished100]).median);
    if (screen.isThere()) {
        double worst = 0;
        for (int w = 0; w < Unfinished100; ++w) {
            for (double s : windowsAfter[w]) {
                worst = s < 0 ? 1e9 : std::max(worst, s);
            }
        }
        std::printf("  %-46s %7.3f  goal <= 0.50 s   %s\n",
                    "windows on the screen after the last reply, worst", worst,
                    holds(worst <= 0.5));
        for (int w = 0; w < Unfinished100; ++w) {
            std::printf("      %-42s median %.3f s\n", WayNames[w],
                        spreadOf(windowsAfter[w]).median);
        }
    }
    return 0;
}

// --- The long, slow run

int runMemory(double minutes)
{
    QTemporaryDir base;
    Screen screen(base.path());
    std::printf("%s\n", screen.isThere() ? "the program runs on a private X server (Xvfb)"
                                         : "no Xvfb: the program runs offscreen");
    constexpr int Shown = 200;
    const QString home = makeHome(base.path(), QStringLiteral("long"), Shown);
    double longRunMb = -1;
    double startMb = -1;
    int sent = 0;
    {
        Program program(home, screen.display());
        if (!program.ready) {
            std::fprintf(stderr, "the program does not answer\n");
            return 1;
        }
        screen.waitForWindows(Shown, Clock::now(), 120);
        pauseMs(3000);
        startMb = residentMb(program.pid());
        std::printf("start with %d notes: %.1f MB resident\n", Shown, startMb);
        std::fflush(stdout);
        const Clock::time_point start = Clock::now();
        Clock::time_point next = start;
        int minute = 1;
        while (secondsSince(start) < minutes * 60) {
            next += std::chrono::milliseconds(100);
            LineClient client(program.port);
            if (!client.isOk() || !client.sendNote() || !client.quit()) {
                std::fprintf(stderr, "note %d was not received\n", sent + 1);
                return 1;
            }
            ++sent;
            if (secondsSince(start) >= minute * 60) {
                std::printf("after %d min: %d notes received, %.1f MB resident\n", minute, sent,
                            residentMb(program.pid()));
                std::fflush(stdout);
                ++minute;
            }
            std::this_thread::sleep_until(next);
        }
        // What the last notes started runs off (their windows, the saves that follow them).
        screen.waitForWindows(Shown + sent, Clock::now(), 120);
        pauseMs(5000);
        longRunMb = residentMb(program.pid());
    }
    std::printf("after %.1f min, %d notes received one every 100 ms: %.1f MB resident\n", minutes,
                sent, longRunMb);
    double freshMb = -1;
    {
        Program program(home, screen.display());
        if (!program.ready) {
            std::fprintf(stderr, "the program does not answer on the second start\n");
            return 1;
        }
        screen.waitForWindows(Shown + sent, Clock::now(), 300);
        pauseMs(5000);
        freshMb = residentMb(program.pid());
    }
    std::printf("fresh start on the same store (%d notes): %.1f MB resident\n", Shown + sent,
                freshMb);
    const double ratio = longRunMb / freshMb;
    std::printf("long run / fresh start: %.3f  (goal <= 1.10)   %s\n", ratio,
                ratio <= 1.1 ? "holds" : "MISSED");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--floor") == 0) {
        return runFloor(argv[2]);
    }
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlin"));
    int rounds = 5;
    int onlyWay = -1;
    double memoryMinutes = -1;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = args[++i].toInt(&ok);
            ok = ok && rounds >= 1;
        } else if (args[i] == QLatin1String("--way") && i + 1 < args.size()) {
            onlyWay = args[++i].toInt(&ok);
            ok = ok && onlyWay >= 0 && onlyWay < WayCount;
        } else if (args[i] == QLatin1String("--memory")) {
            memoryMinutes = 3;
            if (i + 1 < args.size()) {
                memoryMinutes = args[++i].toDouble(&ok);
                ok = ok && memoryMinutes > 0;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "usage: %s [--rounds N] [--way W]\n       %s --memory [MINUTES]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    const Processors processors = chooseProcessors();
    serverProcessor = processors.server;
    if (!pinTo(processors.client)) {
        std::fprintf(stderr, "cannot keep to one processor: the figures will scatter\n");
    }
    std::printf("client on processor %d, floor and program on processor %d\n", processors.client,
                processors.server);
    return memoryMinutes > 0 ? runMemory(memoryMinutes) : runRounds(rounds, onlyWay);
}
