// Start-up of the real program beside a bare Qt program that shows the same windows. For 10, 100
// and 1000 notes it makes a store of its own, then starts on a private X server (Xvfb 1280 x 800,
// with a notification area; once with openbox, once without a window manager) in turn the real
// executable and the bare reference (bench/barenotes.cpp: as many frameless windows of the
// notes' sizes, places, colours and folded-corner shape, nothing else), and measures for each
// the time from the start of the process until every note window is viewable, the resident
// memory then, and over an idle spell afterwards its growth and how often the program woke.
// Prints medians of the runs and the ratios program / bare.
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

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A pause of a few milliseconds that ends on time: the timer of pause() may end late by a
// twentieth of its interval.
void pausePrecisely(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

// Waits, in steps of `stepMs`, until `ready` holds or `timeoutMs` has passed.
template <typename Ready> bool waitUntil(Ready ready, int timeoutMs, int stepMs = 20)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        pause(stepMs);
    }
    return true;
}

// Where note i of a store of `count` stands, in pixels: spread over the screen below the
// notification area, each note inside it.
QPoint notePlace(int i)
{
    const int left = 10 + (i * 53) % (ScreenWidth - NoteWidth - 20);
    const int top = 40 + (i * 31) % (ScreenHeight - NoteHeight - 50);
    return {left, top};
}

// One connection to an X server and the count of note windows on it.
class XWatch {
public:
    explicit XWatch(const QByteArray& display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            m_c = nullptr;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XWatch()
    {
        if (m_c) {
            xcb_disconnect(m_c);
        }
    }
    bool isConnected() const { return m_c != nullptr; }

    // True when the window manager announces itself on the root window.
    bool windowManagerReady() { return hasProperty(m_root, "_NET_SUPPORTING_WM_CHECK"); }
    // True when a notification area owns the tray selection of screen 0.
    bool trayReady()
    {
        const xcb_atom_t atom = intern("_NET_SYSTEM_TRAY_S0");
        xcb_get_selection_owner_reply_t* r =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom), nullptr);
        const bool owned = r && r->owner != XCB_NONE;
        free(r);
        return owned;
    }

    // The viewable windows of a note's size: top-level ones, or the ones inside a top-level frame.
    int viewableNotes()
    {
        const std::vector<xcb_window_t> top = children(m_root);
        std::vector<Info> infos = describe(top);
        int count = 0;
        std::vector<xcb_window_t> frames;
        for (size_t i = 0; i < top.size(); ++i) {
            if (!infos[i].viewable) {
                continue;
            }
            if (infos[i].noteSized) {
                ++count;
            } else {
                frames.push_back(top[i]);
            }
        }
        // Inside frames: one request per frame sent at once, the replies read after.
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(frames.size());
        for (xcb_window_t f : frames) {
            cookies.push_back(xcb_query_tree(m_c, f));
        }
        std::vector<xcb_window_t> inner;
        for (xcb_query_tree_cookie_t ck : cookies) {
            if (xcb_query_tree_reply_t* r = xcb_query_tree_reply(m_c, ck, nullptr)) {
                const xcb_window_t* w = xcb_query_tree_children(r);
                inner.insert(inner.end(), w, w + xcb_query_tree_children_length(r));
                free(r);
            }
        }
        for (const Info& info : describe(inner)) {
            if (info.viewable && info.noteSized) {
                ++count;
            }
        }
        return count;
    }

private:
    struct Info {
        bool viewable = false;
        bool noteSized = false;
    };

    xcb_atom_t intern(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : XCB_NONE;
        free(r);
        return atom;
    }

    bool hasProperty(xcb_window_t w, const char* name)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, intern(name), XCB_ATOM_ANY, 0, 1), nullptr);
        const bool has = r && r->type != XCB_NONE;
        free(r);
        return has;
    }

    std::vector<xcb_window_t> children(xcb_window_t w)
    {
        std::vector<xcb_window_t> out;
        if (xcb_query_tree_reply_t* r =
                xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr)) {
            const xcb_window_t* c = xcb_query_tree_children(r);
            out.assign(c, c + xcb_query_tree_children_length(r));
            free(r);
        }
        return out;
    }

    std::vector<Info> describe(const std::vector<xcb_window_t>& windows)
    {
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        attributes.reserve(windows.size());
        geometries.reserve(windows.size());
        for (xcb_window_t w : windows) {
            attributes.push_back(xcb_get_window_attributes(m_c, w));
            geometries.push_back(xcb_get_geometry(m_c, w));
        }
        std::vector<Info> out(windows.size());
        for (size_t i = 0; i < windows.size(); ++i) {
            if (xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(m_c, attributes[i], nullptr)) {
                out[i].viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
                free(a);
            }
            if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, geometries[i], nullptr)) {
                out[i].noteSized = g->width == NoteWidth && g->height == NoteHeight;
                free(g);
            }
        }
        return out;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

// A private X server: Xvfb on a free display, a notification area (trayer) and, if asked for,
// the window manager openbox with an empty configuration of its own.
class XServer {
public:
    XServer(bool windowManager, const QString& workDir) : m_workDir(workDir)
    {
        for (int number = 140; number < 240 && !m_watch; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                continue;
            }
            m_display = QStringLiteral(":%1").arg(number).toLatin1();
            start(m_xvfb, QStringLiteral("Xvfb"),
                  {QString::fromLatin1(m_display), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(ScreenWidth).arg(ScreenHeight),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            auto watch = std::make_unique<XWatch>(m_display);
            waitUntil(
                [&] {
                    if (m_xvfb.state() == QProcess::NotRunning) {
                        return true;
                    }
                    watch = std::make_unique<XWatch>(m_display);
                    return watch->isConnected();
                },
                10000);
            if (watch->isConnected()) {
                m_watch = std::move(watch);
            } else {
                m_xvfb.kill();
                m_xvfb.waitForFinished();
            }
        }
        if (!m_watch) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return;
        }
        if (windowManager) {
            const QString config = m_workDir + QStringLiteral("/openbox.xml");
            QFile f(config);
            f.open(QIODevice::WriteOnly);
            f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"/>\n");
            f.close();
            start(m_openbox, QStringLiteral("openbox"),
                  {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config});
            m_ready = waitUntil([&] { return m_watch->windowManagerReady(); }, 20000);
            if (!m_ready) {
                std::fprintf(stderr, "openbox did not start on %s\n", m_display.constData());
            }
        } else {
            m_ready = true;
        }
        start(m_trayer, QStringLiteral("trayer"),
              {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
               QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
               QStringLiteral("true"), QStringLiteral("--expand"), QStringLiteral("true"),
               QStringLiteral("--transparent"), QStringLiteral("false")});
        if (m_ready && !waitUntil([&] { return m_watch->trayReady(); }, 20000)) {
            std::fprintf(stderr, "trayer did not start on %s\n", m_display.constData());
            m_ready = false;
        }
    }
    ~XServer()
    {
        for (QProcess* p : {&m_trayer, &m_openbox, &m_xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }
    bool isReady() const { return m_watch && m_ready; }
    QByteArray display() const { return m_display; }
    XWatch& watch() { return *m_watch; }

private:
    void start(QProcess& p, const QString& program, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        env.remove(QStringLiteral("XAUTHORITY"));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForStarted();
    }

    QString m_workDir;
    QByteArray m_display;
    QProcess m_xvfb;
    QProcess m_openbox;
    QProcess m_trayer;
    std::unique_ptr<XWatch> m_watch;
    bool m_ready = false;
};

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
               const QProcessEnvironment& env, int count)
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
    } else {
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
    int runs = 3;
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

    QTemporaryDir base;
    std::printf("%-8s %-5s %-7s %9s %8s %12s %10s   (medians of %d runs; ratio = program / bare)\n",
                "wm", "notes", "who", "shown s", "RSS MB", "idle +kB", "wakeups/s", runs);
    std::fflush(stdout);
    bool allShown = true;
    for (const QString& mode : modes) {
        // The program's median RSS per store once start-up has run off: what the menu and the
        // day's tasks after the first pass of the event loop take is then in every figure, not
        // in some only, depending on how far they had got when the last window appeared.
        std::vector<std::pair<int, double>> rssByCount;
        for (const int count : counts) {
            const Fixture fixture = makeFixture(base.path(), count);
            const QProcessEnvironment env = programEnvironment(fixture, freePort());
            std::vector<Sample> mine;
            std::vector<Sample> ref;
            // The first start of each is not counted: it makes the day's store copy and fills
            // the caches of fonts and libraries.
            for (int r = -1; r < runs; ++r) {
                for (int who = 0; who < 2; ++who) {
                    const bool real = (r + who) % 2 == 0; // the order alternates
                    XServer x(mode == QLatin1String("openbox"), base.path());
                    if (!x.isReady()) {
                        std::fprintf(stderr, "the X server did not start\n");
                        return 1;
                    }
                    const Sample s = real ? runOnce(x, program, {}, env, count)
                                          : runOnce(x, bare, {fixture.geometryFile}, env, count);
                    allShown = allShown && s.seconds >= 0;
                    if (r >= 0) {
                        (real ? mine : ref).push_back(s);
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
            for (int who = 0; who < 2; ++who) {
                const std::vector<Sample>& v = who == 0 ? mine : ref;
                std::printf("%-8s %-5d %-7s %9.3f %8.1f %12.0f %10.1f\n", wm, count,
                            who == 0 ? "tavlin" : "bare", med(v, &Sample::seconds),
                            med(v, &Sample::rssMb), med(v, &Sample::idleGrowthKb),
                            med(v, &Sample::wakeupsPerSecond));
            }
            const double timeRatio = med(mine, &Sample::seconds) / med(ref, &Sample::seconds);
            // Each round starts the two one right after the other, so a round's own ratio is
            // spared most of what a busy host does to both: the median of those beside.
            std::vector<double> roundRatios;
            for (size_t i = 0; i < mine.size() && i < ref.size(); ++i) {
                if (ref[i].seconds > 0) {
                    roundRatios.push_back(mine[i].seconds / ref[i].seconds);
                }
            }
            std::sort(roundRatios.begin(), roundRatios.end());
            const double extraKbPerNote =
                (med(mine, &Sample::rssMb) - med(ref, &Sample::rssMb)) * 1024.0 / count;
            std::printf("%-8s %-5d ratio   %9.3f  (goal <= 1.10)   memory above bare: %.1f kB per "
                        "note\n",
                        wm, count, timeRatio, extraKbPerNote);
            if (!roundRatios.empty()) {
                std::printf(
                    "%-8s %-5d rounds  %9.3f  (median of each round's ratio; %.3f to %.3f)\n", wm,
                    count, median(roundRatios), roundRatios.front(), roundRatios.back());
            }
            rssByCount.emplace_back(count, med(mine, &Sample::settledRssMb));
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
