// Start-up of the real program beside a reference that does what the start-up order asks before
// the notes appear. For 10, 100 and 1000 notes it makes a store of its own, then starts on a
// private X server (Xvfb 1280 x 800, with a notification area; once with openbox, once without a
// window manager), in turn, the real executable, the reference (bench/startupreference.cpp: the
// same libraries loaded, a tray icon with a menu shown and the port listened on, then as many
// frameless windows of the notes' sizes, places, colours and folded-corner shape), the reference
// once more (how far it scatters against itself), and the bare windows alone
// (bench/barenotes.cpp). It measures for each the time from the start of the process until every
// note window is viewable and the resident memory then; for the program and the reference also,
// over an idle spell afterwards, its growth and how often it woke. Prints medians of the rounds,
// the ratios with the spread of the rounds beside them, and the memory per further note.
//
//   bench_startup [--runs N] [--counts 10,100,1000] [--wm both|openbox|none]
//
// Both programs are watched the same way: this process polls the window tree of the X server
// (all requests of a poll sent at once, then the replies read) and counts the viewable windows of
// a note's size, at the top level or, under a window manager, inside its frames. A poll costs the
// X server time in proportion to the windows there are, so the next poll follows after four times
// the last one took, 1 ms at least: a start of 10 notes takes some 20 to 50 ms, and a coarser
// step would decide a ratio by itself. Run it from a build without sanitizers.
#include "notes/notedata.h"
#include "notes/notestore.h"
#include "notes/storedatabase.h"
#include "rescue/storebackup.h"
#include "xserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 800;
constexpr int NoteWidth = 380;
constexpr int NoteHeight = 200;
constexpr double TwipsPerPixel = 15.0;
constexpr int IdleMs = 3000;
constexpr int SettleLimitMs = 30000;
constexpr int ShowTimeoutMs = 240000;

// Where note i of a store of `count` stands, in pixels: spread over the screen below the
// notification area, each note inside it.
QPoint notePlace(int i)
{
    const int left = 10 + (i * 53) % (ScreenWidth - NoteWidth - 20);
    const int top = 40 + (i * 31) % (ScreenHeight - NoteHeight - 50);
    return {left, top};
}

struct Sample {
    double seconds = -1;         // start until every note window is viewable
    double rssMb = 0;            // resident memory then
    double settledRssMb = 0;     // resident memory once start-up has run off
    double idleGrowthKb = 0;     // growth of resident memory over the idle spell
    double wakeupsPerSecond = 0; // context switches of all threads over the idle spell
};

struct ProcessState {
    qint64 rssKb = 0;
    qint64 switches = 0;
};

ProcessState processState(qint64 pid)
{
    ProcessState s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                s.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
        }
    }
    const QStringList tasks =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile f(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                s.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
    }
    return s;
}

// Starts one program on the server, waits until `count` note windows are viewable, measures, ends
// it (SIGTERM: the real program saves and closes as at a log-out).
Sample runOnce(XServer& x, const QString& program, const QStringList& args,
               const QProcessEnvironment& env, int count, bool idleSpell)
{
    Sample s;
    QProcess p;
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x.display()));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(e);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return s;
    }
    qint64 pollNs = 0;
    bool shown = false;
    while (timer.elapsed() < ShowTimeoutMs && p.state() == QProcess::Running) {
        QElapsedTimer poll;
        poll.start();
        const int n = x.watch().viewableNotes();
        pollNs = poll.nsecsElapsed();
        if (n >= count) {
            shown = true;
            break;
        }
        pausePrecisely(std::max<int>(1, static_cast<int>(4 * pollNs / 1000000)));
    }
    if (shown) {
        s.seconds = timer.nsecsElapsed() / 1e9;
        const ProcessState atShown = processState(p.processId());
        s.rssMb = atShown.rssKb / 1024.0;
    }
    if (shown && idleSpell) {
        // What was queued at the end of start-up runs off first: on a slow display the windows
        // are still being painted for seconds after they are all viewable. The program is idle
        // once a second passes without a wake-up, or after SettleLimitMs at most.
        ProcessState before = processState(p.processId());
        for (int waited = 0; waited < SettleLimitMs; waited += 1000) {
            pause(1000);
            const ProcessState now = processState(p.processId());
            const bool quiet = now.switches == before.switches;
            before = now;
            if (quiet) {
                break;
            }
        }
        s.settledRssMb = before.rssKb / 1024.0;
        pause(IdleMs);
        const ProcessState after = processState(p.processId());
        s.idleGrowthKb = static_cast<double>(after.rssKb - before.rssKb);
        s.wakeupsPerSecond = (after.switches - before.switches) * 1000.0 / IdleMs;
    } else if (!shown) {
        std::fprintf(stderr, "%s: %d windows not shown within %d s\n", qPrintable(program), count,
                     ShowTimeoutMs / 1000);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A home of its own for the program with a store of `count` notes, and the bare reference's
// geometry file for the same windows.
struct Fixture {
    QString home;
    QString geometryFile;
};

Fixture makeFixture(const QString& base, int count)
{
    Fixture f;
    f.home = base + QStringLiteral("/home-%1").arg(count);
    QDir().mkpath(f.home + QStringLiteral("/data"));
    QDir().mkpath(f.home + QStringLiteral("/config"));
    QDir().mkpath(f.home + QStringLiteral("/cache"));
    QDir().mkpath(f.home + QStringLiteral("/runtime"));
    QFile::setPermissions(f.home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", (f.home + QStringLiteral("/data")).toLocal8Bit());
    const QString storePath = StoreDatabase::defaultPath();
    qunsetenv("XDG_DATA_HOME");
    QDir().mkpath(QFileInfo(storePath).path());

    QList<NoteData> notes;
    f.geometryFile = f.home + QStringLiteral("/windows.txt");
    QFile geometry(f.geometryFile);
    geometry.open(QIODevice::WriteOnly);
    for (int i = 0; i < count; ++i) {
        NoteData d;
        d.text =
            QStringLiteral("Notiz Nummer %1\r\nEinkaufen: Milch, Brot, Käse\r\nAnrufen").arg(i);
        d.creationTime = QStringLiteral("18.12.26, 14:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        d.color = NoteColor::Palette[i % 4];
        const QPoint at = notePlace(i);
        d.left = at.x() * TwipsPerPixel;
        d.top = at.y() * TwipsPerPixel;
        d.width = NoteWidth * TwipsPerPixel;
        d.height = NoteHeight * TwipsPerPixel;
        notes.append(d);
        geometry.write(QStringLiteral("%1 %2 %3 %4 %5\n")
                           .arg(at.x())
                           .arg(at.y())
                           .arg(NoteWidth)
                           .arg(NoteHeight)
                           .arg(displayColor(d.color, 24))
                           .toLatin1());
    }
    NoteStore store(storePath);
    if (!store.save(notes)) {
        std::fprintf(stderr, "the store refused the notes\n");
    }
    StoreBackup::rememberVersion(store.database(), QStringLiteral(TAVLIN_VERSION));
    return f;
}

QProcessEnvironment programEnvironment(const Fixture& f, quint16 port)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), f.home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), f.home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), f.home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), f.home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("HOME"), f.home);
    env.insert(QStringLiteral("TAVLIN_SPLASH_MS"), QStringLiteral("0"));
    env.insert(QStringLiteral("TAVLIN_PORT"), QString::number(port));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlin"));
    int runs = 9;
    QList<int> counts = {10, 100, 1000};
    QStringList modes = {QStringLiteral("openbox"), QStringLiteral("none")};
    const QStringList args = QCoreApplication::arguments();
    // "--fixture DIR N": only make the home with a store of N notes in DIR (for a profiler run:
    // XDG_DATA_HOME=DIR/home-N/data, and so on, as programEnvironment() sets them).
    if (args.size() == 4 && args[1] == QLatin1String("--fixture")) {
        const Fixture f = makeFixture(args[2], args[3].toInt());
        std::printf("%s\n", qPrintable(f.home));
        return 0;
    }
    // A mistyped option must not start the whole run, which takes the better part of half an
    // hour: anything not understood ends with the usage.
    const auto usage = [&] {
        std::fprintf(stderr,
                     "usage: %s [--runs N] [--counts 10,100,1000] [--wm both|openbox|none]\n"
                     "       %s --fixture DIR N\n",
                     argv[0], argv[0]);
        return 2;
    };
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return usage();
        }
        const QString& value = args[i + 1];
        bool ok = true;
        if (args[i] == QLatin1String("--runs")) {
            runs = value.toInt(&ok);
            ok = ok && runs >= 1;
        } else if (args[i] == QLatin1String("--counts")) {
            counts.clear();
            for (const QString& c : value.split(QLatin1Char(','))) {
                const int count = c.toInt(&ok);
                if (!ok || count < 1) {
                    ok = false;
                    break;
                }
                counts.append(count);
            }
        } else if (args[i] == QLatin1String("--wm")) {
            if (value == QLatin1String("openbox") || value == QLatin1String("none")) {
                modes = {value};
            } else {
                ok = value == QLatin1String("both");
            }
        } else {
            ok = false;
        }
        if (!ok) {
            return usage();
        }
    }
    const QString program = QStringLiteral(TAVLIN_EXECUTABLE);
    const QString bare = QStringLiteral(TAVLIN_BARE_NOTES);
    const QString reference = QStringLiteral(TAVLIN_STARTUP_REFERENCE);

    QTemporaryDir base;
    std::printf("%-8s %-5s %-9s %9s %8s %12s %10s   (medians of %d rounds)\n", "wm", "notes", "who",
                "shown s", "RSS MB", "idle +kB", "wakeups/s", runs);
    std::fflush(stdout);
    bool allShown = true;
    // Who starts in a round: the program, the reference twice (the second start measures how far
    // the reference scatters against itself), the bare windows.
    enum Who { Program, Reference, ReferenceAgain, Bare, WhoCount };
    const char* const names[WhoCount] = {"tavlin", "reference", "ref again", "bare"};
    for (const QString& mode : modes) {
        // The program's median RSS per store once start-up has run off: what the menu and the
        // day's tasks after the first pass of the event loop take is then in every figure, not
        // in some only, depending on how far they had got when the last window appeared.
        std::vector<std::pair<int, double>> rssByCount;
        for (const int count : counts) {
            const Fixture fixture = makeFixture(base.path(), count);
            const QProcessEnvironment env = programEnvironment(fixture, freePort());
            std::vector<Sample> samples[WhoCount];
            // The first round is not counted: it makes the day's store copy and fills the caches
            // of fonts and libraries. The order turns from round to round.
            for (int r = -1; r < runs; ++r) {
                for (int k = 0; k < WhoCount; ++k) {
                    const Who who = static_cast<Who>((k + r + 1) % WhoCount);
                    XServer x(mode == QLatin1String("openbox"), base.path(),
                              QSize(ScreenWidth, ScreenHeight), QSize(NoteWidth, NoteHeight));
                    if (!x.isReady()) {
                        std::fprintf(stderr, "the X server did not start\n");
                        return 1;
                    }
                    const bool idle = who == Program || who == Reference;
                    Sample s;
                    if (who == Program) {
                        s = runOnce(x, program, {}, env, count, idle);
                    } else {
                        s = runOnce(x, who == Bare ? bare : reference, {fixture.geometryFile}, env,
                                    count, idle);
                    }
                    allShown = allShown && s.seconds >= 0;
                    if (r >= 0) {
                        samples[who].push_back(s);
                    }
                }
            }
            auto med = [](const std::vector<Sample>& v, double Sample::*field) {
                std::vector<double> values;
                for (const Sample& s : v) {
                    values.push_back(s.*field);
                }
                return median(values);
            };
            const char* wm = mode == QLatin1String("openbox") ? "openbox" : "none";
            for (int who = 0; who < WhoCount; ++who) {
                const std::vector<Sample>& v = samples[who];
                std::printf("%-8s %-5d %-9s %9.3f %8.1f %12.0f %10.1f\n", wm, count, names[who],
                            med(v, &Sample::seconds), med(v, &Sample::rssMb),
                            med(v, &Sample::idleGrowthKb), med(v, &Sample::wakeupsPerSecond));
            }
            // Each round starts them one right after the other, so a round's own ratio is spared
            // most of what a busy host does to all: the median of the rounds' ratios, and their
            // spread (from the lower to the upper quartile) beside it.
            const auto ratioOf = [&](Who a, Who b, const char* label, const char* goal) {
                std::vector<double> ratios;
                for (size_t i = 0; i < samples[a].size() && i < samples[b].size(); ++i) {
                    if (samples[a][i].seconds > 0 && samples[b][i].seconds > 0) {
                        ratios.push_back(samples[a][i].seconds / samples[b][i].seconds);
                    }
                }
                if (ratios.empty()) {
                    return;
                }
                std::sort(ratios.begin(), ratios.end());
                auto at = [&](double q) {
                    return ratios[static_cast<size_t>(q * (ratios.size() - 1) + 0.5)];
                };
                std::printf("%-8s %-5d %-21s %6.3f  spread %.3f (quartiles %.3f to %.3f, all "
                            "%.3f to %.3f)  %s\n",
                            wm, count, label, at(0.5), at(0.75) - at(0.25), at(0.25), at(0.75),
                            ratios.front(), ratios.back(), goal);
            };
            ratioOf(Program, Reference, "tavlin / reference", "goal <= 1.10");
            ratioOf(ReferenceAgain, Reference, "reference / reference", "goal: spread < 0.10");
            ratioOf(Program, Bare, "tavlin / bare windows", "");
            const double extraKbPerNote =
                (med(samples[Program], &Sample::rssMb) - med(samples[Reference], &Sample::rssMb)) *
                1024.0 / count;
            std::printf("%-8s %-5d memory above the reference at the last window: %.1f kB per "
                        "note\n",
                        wm, count, extraKbPerNote);
            rssByCount.emplace_back(count, med(samples[Program], &Sample::settledRssMb));
            std::fflush(stdout);
        }
        // What each further note costs the program: the growth from the smallest store to each
        // larger one, beside the goal of the note window's pixels (32 bits each) and 25 kB.
        for (size_t i = 1; i < rssByCount.size(); ++i) {
            const auto [n0, rss0] = rssByCount.front();
            const auto [n, rss] = rssByCount[i];
            std::printf("%-8s %-5d memory per further note, settled: %.1f kB  (goal <= %.1f kB)\n",
                        mode == QLatin1String("openbox") ? "openbox" : "none", n,
                        (rss - rss0) * 1024.0 / (n - n0), NoteWidth * NoteHeight * 4 / 1024.0 + 25);
        }
        std::fflush(stdout);
    }
    return allShown ? 0 : 1;
}
