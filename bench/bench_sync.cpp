// Measures keeping 1000 notes in step between two computers, against a private Apache httpd with
// mod_dav (HTTPS, Basic authentication, as the tests start it) and against two local folders that
// the benchmark itself keeps in step as a sync tool would (copying each changed file across).
// Each round starts on an empty target: the first pass of computer A with its 1000 new notes;
// the first pass of computer B, which takes them in; then, with both in step, A's pass after one
// note changed there, B's pass that takes the edit, A's next pass (on WebDAV it reads the note it
// wrote once: Apache names no version after a PUT) and a pass on A with nothing changed. Prints
// the median time of the rounds and the requests of the last round (on WebDAV as the server's
// log counts them), each beside its goal. Run it from a build without sanitizers, in a folder on
// a real disk (TMPDIR): on a file system in memory a sync costs nothing. It needs no window: the
// engine works on the note collection. It is built with the tests, whose server it borrows.
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "rescue/notetrash.h"
#include "support/webdavserver.h"
#include "sync/foldertarget.h"
#include "sync/syncengine.h"
#include "sync/webdavtarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int noteCount = 1000;
constexpr int rounds = 3;

// Passes the requests on to the real target and counts them: in a folder there is no server to
// count what it answered.
class CountingTarget final : public SyncTarget {
public:
    explicit CountingTarget(std::unique_ptr<SyncTarget> inner) : m_inner(std::move(inner)) {}
    QString description() const override { return m_inner->description(); }
    void list(std::function<void(const SyncListing&)> done) override
    {
        ++requests;
        m_inner->list(std::move(done));
    }
    void fetch(const QString& name, std::function<void(const SyncFetch&)> done) override
    {
        ++requests;
        m_inner->fetch(name, std::move(done));
    }
    void store(const QString& name, const QByteArray& body, const QString& ifMatch,
               std::function<void(const SyncWrite&)> done) override
    {
        ++requests;
        m_inner->store(name, body, ifMatch, std::move(done));
    }
    void remove(const QString& name, const QString& ifMatch,
                std::function<void(const SyncWrite&)> done) override
    {
        ++requests;
        m_inner->remove(name, ifMatch, std::move(done));
    }
    void abort() override { m_inner->abort(); }

    int requests = 0;

private:
    std::unique_ptr<SyncTarget> m_inner;
};

// One computer: its own store, notes, trash and engine. Passes run only when asked.
struct Computer {
    explicit Computer(std::unique_ptr<SyncTarget> target)
    {
        notes.load();
        engine.setChangeDelay(3600000);
        engine.setInterval(3600000);
        engine.setRetryDelay(3600000);
        auto counting = std::make_unique<CountingTarget>(std::move(target));
        counter = counting.get();
        engine.setTarget(std::move(counting));
    }

    // One whole pass (with any the engine follows it with at once); its ms, or -1 on failure.
    double pass()
    {
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        QEventLoop loop;
        const auto connection =
            QObject::connect(&engine, &SyncEngine::passFinished, &loop, [&](bool good) {
                ok = good;
                loop.quit();
            });
        if (!started) {
            started = true;
            engine.start();
        } else {
            engine.syncNow();
        }
        do {
            loop.exec();
        } while (engine.state() == SyncEngine::State::Syncing);
        QObject::disconnect(connection);
        if (!ok) {
            std::fprintf(stderr, "a pass failed: %s\n", qPrintable(engine.lastFailure().detail));
            return -1;
        }
        return clock.nsecsElapsed() / 1e6;
    }

    QTemporaryDir home;
    NoteStore store{home.filePath(QStringLiteral("store.sqlite"))};
    NoteCollection notes{store};
    NoteTrash trash{store.database()};
    SyncEngine engine{notes, trash, store.database()};
    CountingTarget* counter = nullptr;
    bool started = false;
};

// What a sync tool does between two folders: every file that is new or different in `from` is
// written whole into `to`, every file gone from `from` goes from `to`.
void mirror(const QString& from, const QString& to)
{
    const QDir source(from);
    const QDir target(to);
    const QStringList names = source.entryList(QDir::Files);
    for (const QString& name : names) {
        QFile in(source.filePath(name));
        QFile existing(target.filePath(name));
        if (!in.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = in.readAll();
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
            continue;
        }
        QSaveFile out(target.filePath(name));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes);
            out.commit();
        }
    }
    for (const QString& name : target.entryList(QDir::Files)) {
        if (!names.contains(name)) {
            QFile::remove(target.filePath(name));
        }
    }
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Step {
    const char* name;
    double msGoal;   // -1: no goal for the time
    int requestGoal; // -1: no goal for the count
    std::vector<double> ms;
    int requests = 0;
};

// The steps of a round, in the order they run.
enum { First, Arrive, Edit, Take, After, Same, StepCount };

struct Kind {
    const char* name;
    // A new, empty target for a round, for computer 0 (A) or 1 (B).
    std::function<std::unique_ptr<SyncTarget>(int round, int computer)> target;
    // How many requests have been answered so far (the server's count on WebDAV; -1: count
    // what the computers' targets were asked).
    std::function<int()> answered;
    // What a sync tool does after `computer` wrote (nothing for a shared server).
    std::function<void(int round, int computer)> carry;
};

bool runKind(const Kind& kind)
{
    Step steps[StepCount] = {
        {"first pass, 1000 new", 5000, -1, {}}, {"1000 arrive on the second", 5000, -1, {}},
        {"one edit, editing side", -1, 2, {}},  {"one edit, other side", -1, 2, {}},
        {"next pass, editing side", -1, 2, {}}, {"nothing changed", -1, 1, {}},
    };
    for (int round = 0; round < rounds; ++round) {
        Computer a(kind.target(round, 0));
        Computer b(kind.target(round, 1));
        QList<NoteData> many;
        many.reserve(noteCount);
        for (int i = 0; i < noteCount; ++i) {
            NoteData d;
            d.text = QStringLiteral("Notiz Nummer %1\nEinkaufen: Milch, Brot, Käse 🧀").arg(i);
            d.creationTime = QStringLiteral("18.12.26, 14:%1").arg(i % 60);
            d.color = NoteColor::Palette[i % 4];
            many.append(d);
        }
        const QStringList keys = a.notes.add(many);
        if (!a.notes.save()) {
            std::fprintf(stderr, "the store refused the notes\n");
            return false;
        }
        // Counts one step's requests and time.
        auto measure = [&](Step& step, Computer& c, int who) {
            const int serverBefore = kind.answered ? kind.answered() : 0;
            const int before = c.counter->requests;
            const double ms = c.pass();
            if (ms < 0) {
                return false;
            }
            step.ms.push_back(ms);
            // Apache logs a request as it ends, just after its answer left.
            pause(50);
            step.requests =
                kind.answered ? kind.answered() - serverBefore : c.counter->requests - before;
            if (kind.carry) {
                kind.carry(round, who);
            }
            return true;
        };
        if (!measure(steps[First], a, 0) || !measure(steps[Arrive], b, 1)) {
            return false;
        }
        if (b.notes.count() != noteCount) {
            std::fprintf(stderr, "%lld notes arrived instead of %d\n",
                         static_cast<long long>(b.notes.count()), noteCount);
            return false;
        }
        // In step: each side has seen what the other wrote, and the versions are no longer
        // those of files written within the last second.
        pause(1100);
        if (a.pass() < 0 || b.pass() < 0) {
            return false;
        }
        if (kind.carry) {
            kind.carry(round, 0);
        }
        pause(1100);
        if (a.pass() < 0 || b.pass() < 0) {
            return false;
        }

        const QString key = keys.at(noteCount / 2);
        NoteData edited = *a.notes.note(key);
        edited.text += QStringLiteral(" – geändert");
        if (!a.notes.change(key, edited) || !a.notes.save()) {
            return false;
        }
        if (!measure(steps[Edit], a, 0) || !measure(steps[Take], b, 1)) {
            return false;
        }
        const QString bKey = b.notes.keyOfSyncId(edited.syncId);
        if (bKey.isEmpty() || b.notes.note(bKey)->text != edited.text) {
            std::fprintf(stderr, "the edit did not arrive\n");
            return false;
        }
        // Apache names no version after a write: the writing side reads the note it wrote once
        // with the pass after; then nothing is left to do.
        if (!measure(steps[After], a, 0)) {
            return false;
        }
        pause(1100);
        if (!measure(steps[Same], a, 0)) {
            return false;
        }
    }
    for (const Step& step : steps) {
        const double ms = median(step.ms);
        const QByteArray msGoal =
            step.msGoal < 0 ? QByteArray("-") : "<= " + QByteArray::number(step.msGoal, 'f', 0);
        const QByteArray requestGoal =
            step.requestGoal < 0 ? QByteArray("-") : QByteArray::number(step.requestGoal);
        const bool met = (step.msGoal < 0 || ms <= step.msGoal) &&
                         (step.requestGoal < 0 || step.requests <= step.requestGoal);
        std::printf("%-7s %-26s %10.1f %10s %9d %6s  %s\n", kind.name, step.name, ms,
                    msGoal.constData(), step.requests, requestGoal.constData(),
                    met ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlin"));
    std::printf("%d notes, median of %d rounds; requests of the last round\n", noteCount, rounds);
    std::printf("%-7s %-26s %10s %10s %9s %6s  %s\n", "target", "pass", "median ms", "goal",
                "requests", "goal", "verdict");

    bool ok = true;
    WebDavServer server;
    if (const QString missing = WebDavServer::missingReason(); !missing.isEmpty()) {
        std::printf("webdav  not measured: %s\n", qPrintable(missing));
    } else if (QString error; !server.start(&error)) {
        std::printf("webdav  not measured: %s\n", qPrintable(error));
    } else {
        Kind webdav;
        webdav.name = "webdav";
        webdav.target = [&server](int round, int computer) {
            const QString folder = QStringLiteral("bench%1").arg(round);
            if (computer == 0 && !server.makeFolder(folder)) {
                std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(folder));
            }
            auto target = std::make_unique<WebDavTarget>(server.url(folder), server.user(),
                                                         server.password());
            target->setTrustedFingerprints({server.fingerprint()});
            return std::unique_ptr<SyncTarget>(std::move(target));
        };
        webdav.answered = [&server] { return int(server.answeredRequests().size()); };
        ok = runKind(webdav) && ok;
        server.stop();
    }

    QTemporaryDir folders;
    const auto folderOf = [&folders](int round, int computer) {
        return folders.filePath(QStringLiteral("r%1-%2").arg(round).arg(computer));
    };
    Kind folder;
    folder.name = "folder";
    folder.target = [&](int round, int computer) {
        QDir().mkpath(folderOf(round, computer));
        return std::unique_ptr<SyncTarget>(
            std::make_unique<FolderTarget>(folderOf(round, computer)));
    };
    folder.carry = [&](int round, int computer) {
        mirror(folderOf(round, computer), folderOf(round, 1 - computer));
    };
    ok = runKind(folder) && ok;
    return ok ? 0 : 1;
}
