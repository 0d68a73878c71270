/*
 * Runs the sync engine on two simulated computers in one process, each with its own store, notes,
 * trash and engine, over a shared medium: a WebDAV-like server in memory, or two real folders that
 * the test copies between. The typical test changes notes on one computer, runs passes with sync()
 * or settle(), then compares notes, trash and the files on the medium. The fake server logs
 * requests and can inject failures, so the tests also check how often and in what order the engine
 * asks. Answers arrive through the event loop, which is why the tests wait with signal spies and
 * QTRY macros. Some tests use FolderTarget or SyncState directly, without an engine.
 */
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "rescue/notetrash.h"
#include "support/coretestenv.h"
#include "support/samplenote.h"
#include "sync/foldertarget.h"
#include "sync/syncengine.h"
#include "sync/syncnote.h"
#include "sync/syncstate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Lets a SyncFailure be taken back out of the QVariant arguments a QSignalSpy records, as the
// check of failed() does with value<SyncFailure>().
Q_DECLARE_METATYPE(SyncFailure)
using FolderRequest = std::function<void(FolderTarget&, const QString& version,
                                         std::function<void(const SyncFailure&)> done)>;
// Lets a function be a column of a test table, so that a row can carry the request to run on the
// folder.
Q_DECLARE_METATYPE(FolderRequest)

namespace {

// Start of the line the engine puts above the text it sets aside in a conflict. The tests tell the
// marked note from the plain one by this prefix and find the text itself after the first "\r\n",
// so it has to match the engine's wording.
const QString ConflictHeading = QStringLiteral("Konflikt beim Abgleich – andere Fassung vom ");

// A WebDAV folder in memory, shared by the targets of several computers. Versions are ETags;
// like Apache's, the one of a file written less than a second ago is weak (W/"n"), and a write
// or removal naming a weak one is refused (412). Faults can be injected per request.
class FakeServer {
public:
    // The tag is the number inside the ETag; the timer runs from the last put() and decides
    // whether the ETag is still weak.
    struct File {
        QByteArray body;
        int tag = 0;
        QElapsedTimer written;
    };

    // Worked out anew at each call: with weakVersions on, a file with tag 7 is W/"7" during its
    // first second and "7" afterwards, without another write. Whoever kept the weak form has to
    // ask again to learn the strong one.
    QString versionOf(const File& f) const
    {
        const QString strong = QStringLiteral("\"%1\"").arg(f.tag);
        return weakVersions && f.written.isValid() && f.written.elapsed() < 1000
                   ? QStringLiteral("W/") + strong
                   : strong;
    }
    // Writes without a precondition, so a test can use it to play another program. The tag rises
    // even when the bytes are the same, and it counts across the whole server, so a file removed
    // and made again does not get an old version back.
    void put(const QString& name, const QByteArray& body)
    {
        File& f = files[name];
        f.body = body;
        f.tag = ++lastTag;
        f.written.start();
    }

    // Sorted by name, so listings come in a fixed order.
    QMap<QString, File> files;
    int lastTag = 0;
    // Off by default, so that a version just received from a write can be named at once in the
    // next one.
    bool weakVersions = false;
    // A failure for a request ("list", "fetch", "store", "remove"), none: it is answered.
    std::function<SyncFailure(const QString& request)> fault;
    // A listing has no name, so its entry is "list " with the space at the end; tests that search
    // the log have to include it.
    QStringList log;         // every request as "<request> <name>"
    QList<qint64> listTimes; // when each listing was asked for (ms of `clock`)
    // Counts the 412 answers the server decides on itself, not injected faults. Tests take the
    // value before a pass and compare it afterwards, to be sure that a refusal really took place.
    int preconditionFailures = 0;
    QElapsedTimer clock;
    // Called once a request of the kind was answered (for cutting a pass off).
    std::function<void(const QString& request)> answered;
};

// Kind and status are set independently: a test may pair any kind with any status, and the status
// stays 0 when none is given.
SyncFailure failureOf(SyncFailure::Kind kind, int status = 0)
{
    SyncFailure f;
    f.kind = kind;
    f.status = status;
    f.detail = QStringLiteral("injected");
    return f;
}

// One computer's access to the FakeServer. A request is queued by later(); when its turn comes,
// the check, the change to the server and the call of done happen in one go, so requests of two
// targets cannot mix halfway.
class FakeTarget : public SyncTarget {
public:
    FakeTarget(FakeServer& server, const QString& description)
        : m_server(server), m_description(description)
    {
    }

    QString description() const override { return m_description; }

    void list(std::function<void(const SyncListing&)> done) override
    {
        // Noted when the engine asks, not when it is answered, because the test of the retry delay
        // measures the pauses between the engine's own requests.
        m_server.listTimes.append(m_server.clock.elapsed());
        later("list", QString(), [this, done] {
            SyncListing l;
            // Asked when the answer is made, so a fault switched on or off while the request is
            // queued still counts. A failed listing carries no files.
            l.failure = faultOf("list");
            if (!l.failure.failed()) {
                for (auto it = m_server.files.cbegin(); it != m_server.files.cend(); ++it) {
                    l.files.append({it.key(), m_server.versionOf(*it)});
                }
            }
            done(l);
        });
    }
    void fetch(const QString& name, std::function<void(const SyncFetch&)> done) override
    {
        // An injected fault comes before the look at the files. A name that is gone by now answers
        // 404, as happens when another computer removed the file after the listing.
        later("fetch", name, [this, name, done] {
            SyncFetch f;
            f.failure = faultOf("fetch");
            if (!f.failure.failed()) {
                const auto it = m_server.files.constFind(name);
                if (it == m_server.files.cend()) {
                    f.failure = failureOf(SyncFailure::Kind::NotFound, 404);
                } else {
                    // Body and version are read in the same step, so the version belongs to
                    // exactly these bytes.
                    f.body = it->body;
                    f.version = m_server.versionOf(*it);
                }
            }
            done(f);
        });
    }
    // An empty ifMatch means "create" and is refused when the file exists; otherwise the file must
    // exist in exactly the version named. A refusal leaves the files as they were.
    void store(const QString& name, const QByteArray& body, const QString& ifMatch,
               std::function<void(const SyncWrite&)> done) override
    {
        later("store", name, [this, name, body, ifMatch, done] {
            SyncWrite w;
            w.failure = faultOf("store");
            if (!w.failure.failed()) {
                const auto it = m_server.files.constFind(name);
                const bool exists = it != m_server.files.cend();
                // Example with weakVersions on and tag 5: naming W/"5" is refused although it is
                // the current version, because weak ones do not count. Naming "5" is refused too
                // during the first second, while versionOf() still gives W/"5", and is accepted
                // after it.
                const bool matches = ifMatch.isEmpty()
                                         ? !exists
                                         : exists && !ifMatch.startsWith(QLatin1String("W/")) &&
                                               m_server.versionOf(*it) == ifMatch;
                if (!matches) {
                    ++m_server.preconditionFailures;
                    w.failure = failureOf(SyncFailure::Kind::Precondition, 412);
                } else {
                    m_server.put(name, body);
                    // The file was written just now, so with weakVersions on the writer gets a
                    // weak version back and cannot use it for its next write.
                    w.version = m_server.versionOf(m_server.files.value(name));
                }
            }
            done(w);
        });
    }
    // A missing file is reported as 404 before the version is looked at. An empty ifMatch has no
    // special meaning here: it equals no version and is refused.
    void remove(const QString& name, const QString& ifMatch,
                std::function<void(const SyncWrite&)> done) override
    {
        later("remove", name, [this, name, ifMatch, done] {
            SyncWrite w;
            w.failure = faultOf("remove");
            if (!w.failure.failed()) {
                const auto it = m_server.files.constFind(name);
                if (it == m_server.files.cend()) {
                    w.failure = failureOf(SyncFailure::Kind::NotFound, 404);
                } else if (ifMatch.startsWith(QLatin1String("W/")) ||
                           m_server.versionOf(*it) != ifMatch) {
                    ++m_server.preconditionFailures;
                    w.failure = failureOf(SyncFailure::Kind::Precondition, 412);
                } else {
                    m_server.files.remove(name);
                }
            }
            done(w);
        });
    }
    // Makes the queued requests stale: later() sees the changed generation and drops them without
    // calling done or touching the server's files. Their log entries stay, as they were written
    // when the request was made.
    void abort() override { ++m_generation; }

private:
    SyncFailure faultOf(const QString& request) const
    {
        return m_server.fault ? m_server.fault(request) : SyncFailure();
    }
    // Puts the work off to the event loop, so done is not called inside the request itself, just
    // as with a real network. The target is the timer's context object, so requests still queued
    // when it is destroyed are dropped as well.
    void later(const QString& request, const QString& name, std::function<void()> work)
    {
        m_server.log.append(request + u' ' + name);
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation, request, work] {
            if (generation != m_generation) {
                return;
            }
            work();
            // Comes after done has returned: the engine has already dealt with this answer and may
            // have made its next request.
            if (m_server.answered) {
                m_server.answered(request);
            }
        });
    }

    FakeServer& m_server;
    QString m_description;
    quint64 m_generation = 0;
};

// One computer: its own store file, notes, trash and engine.
struct Computer {
    Computer() : store(file.path()), notes(store), trash(store.database())
    {
        notes.load();
        makeEngine();
    }
    // Stands for a restart of the program: the new engine works on the same notes, trash and
    // database but has neither a target nor anything the old one held only in memory. The caller
    // must set a target and call start() again. Unless the test reset the old engine first, it
    // still exists while the new one is constructed.
    void makeEngine()
    {
        engine = std::make_unique<SyncEngine>(notes, trash, store.database());
        // Passes only when the test asks, unless it sets other delays.
        engine->setChangeDelay(3600 * 1000);
        engine->setInterval(3600 * 1000);
        engine->setRetryDelay(3600 * 1000);
    }
    // Sorted, so the texts of two computers can be compared whatever the order of their notes.
    QStringList texts() const
    {
        QStringList out;
        for (const NoteEntry& e : notes.noteEntries()) {
            out.append(e.data.text);
        }
        out.sort();
        return out;
    }
    // The key of the note with this text; empty when none has it.
    QString keyOf(const QString& text) const
    {
        // The first match wins, so a test that looks notes up this way should give them different
        // texts.
        for (const NoteEntry& e : notes.noteEntries()) {
            if (e.data.text == text) {
                return e.key;
            }
        }
        return QString();
    }
    // Deletes a note as the user does: into the trash, out of the notes.
    void deleteNote(const QString& key)
    {
        // The order matters: the note and its position are read from the collection, which no
        // longer has them after remove(). The key must belong to an existing note.
        trash.push(*notes.note(key), QDateTime::currentDateTimeUtc(), notes.indexOf(key));
        notes.remove(key);
    }

    // The order of these members is the order of construction: the store needs the file's path,
    // the notes need the store, and the trash needs the store's database.
    TempStoreFile file;
    NoteStore store;
    NoteCollection notes;
    NoteTrash trash;
    // Last, so it is destroyed first, while the notes, the trash and the database it was given
    // still exist.
    std::unique_ptr<SyncEngine> engine;
};

// How two computers are kept in step: one server both talk to, or two folders that the test
// carries between like a sync tool (Syncthing) does.
class Medium {
public:
    // Tests hold a medium through a pointer to this base, so its temporary folders or server are
    // released through it.
    virtual ~Medium() = default;
    // The computers are numbered 0 and 1. The caller owns the target and hands it to that
    // computer's engine.
    virtual std::unique_ptr<SyncTarget> targetFor(int computer) = 0;
    // Carries what changed between the places the computers use; nothing for a shared server.
    virtual void carry() {}
    // The note files the computer's place holds (name → bytes).
    virtual QMap<QString, QByteArray> filesOf(int computer) const = 0;
    // Writes past the engines, as a foreign program would; the bytes need not be a readable note.
    virtual void putFile(int computer, const QString& name, const QByteArray& bytes) = 0;
};

class ServerMedium : public Medium {
public:
    // The address becomes the description of the targets. A test that uses two servers gives each
    // its own.
    explicit ServerMedium(const QString& address = QStringLiteral("https://dav.example/notes/"))
        : m_address(address)
    {
    }
    std::unique_ptr<SyncTarget> targetFor(int) override
    {
        // The target keeps a reference to the server, so the medium must outlive the engine that
        // holds the target. The computer's number plays no part: what one stores, the other can
        // list at once.
        return std::make_unique<FakeTarget>(server, m_address);
    }
    QMap<QString, QByteArray> filesOf(int) const override
    {
        QMap<QString, QByteArray> out;
        for (auto it = server.files.cbegin(); it != server.files.cend(); ++it) {
            out.insert(it.key(), it->body);
        }
        return out;
    }
    void putFile(int, const QString& name, const QByteArray& bytes) override
    {
        server.put(name, bytes);
    }
    // Public, so tests can inject faults, switch on weak versions and read the log and the files.
    FakeServer server;

private:
    QString m_address;
};

// Two folders and a sync tool between them: what changed on one side since the last carry is
// copied to the other (a temporary file renamed into place, the modification time kept); a file
// changed on both sides keeps one version under its name and the other as a Syncthing conflict
// copy on both sides; a change wins over a removal.
class FolderMedium : public Medium {
public:
    std::unique_ptr<SyncTarget> targetFor(int computer) override
    {
        return std::make_unique<FolderTarget>(folder(computer));
    }
    QString folder(int computer) const { return m_dirs[computer].path(); }
    QMap<QString, QByteArray> filesOf(int computer) const override
    {
        // Read from disk at each call and not limited to note files, so conflict copies or foreign
        // files left behind show up in the comparisons.
        QMap<QString, QByteArray> out;
        const QDir dir(folder(computer));
        for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
            out.insert(name, fileBytes(dir.filePath(name)));
        }
        return out;
    }
    void putFile(int computer, const QString& name, const QByteArray& bytes) override
    {
        copyIn(computer, name, bytes, QDateTime::currentDateTimeUtc());
    }
    // Compares three states of each name: folder 0, folder 1 and m_base, what both held alike
    // after the last carry. Creation, change and removal are all a difference from the base.
    // Example: base and folder 0 hold "x" and folder 1 has no file. Then va equals base, so folder
    // 1 is the side that changed, and take(1, 0) removes the file from folder 0.
    void carry() override
    {
        // Both folders are read before anything is copied, so the decision about one name does not
        // depend on what was done for another.
        const QMap<QString, QByteArray> a = filesOf(0);
        const QMap<QString, QByteArray> b = filesOf(1);
        QSet<QString> names;
        for (const QString& n : a.keys() + b.keys() + m_base.keys()) {
            names.insert(n);
        }
        for (const QString& name : std::as_const(names)) {
            // No value means no file. Looking the name up with value() alone would give empty
            // bytes and make a missing file look like an empty one.
            const std::optional<QByteArray> va =
                a.contains(name) ? std::optional(a[name]) : std::nullopt;
            const std::optional<QByteArray> vb =
                b.contains(name) ? std::optional(b[name]) : std::nullopt;
            const std::optional<QByteArray> base =
                m_base.contains(name) ? std::optional(m_base[name]) : std::nullopt;
            // Also covers the same change made on both sides, and a file removed on both: neither
            // is a conflict.
            if (va == vb) {
                continue;
            }
            if (va == base) {
                take(1, 0, name, vb);
            } else if (vb == base) {
                take(0, 1, name, va);
            } else if (!va || !vb) {
                // Exactly one side is missing here, since two missing files would have been equal
                // above. The remaining one differs from the base, so it is copied back over the
                // removal.
                take(va ? 0 : 1, va ? 1 : 0, name, va ? va : vb); // the change wins
            } else {
                // Both changed: the first folder's version keeps the name.
                const QString copy = QFileInfo(name).completeBaseName() +
                                     QStringLiteral(".sync-conflict-20270101-000000-BBBBBBB.json");
                // This overwrites folder 1's file, but its bytes are still in vb, read at the
                // start, and go into the copy below. For ab12.json the copy is named
                // ab12.sync-conflict-20270101-000000-BBBBBBB.json.
                take(0, 1, name, va);
                copyIn(0, copy, *vb, modified(1, name));
                copyIn(1, copy, *vb, modified(1, name));
            }
        }
        // Read again after the copying, so conflict copies are part of the new base and the next
        // carry does not take them for new files.
        m_base = filesOf(0);
        // erase() returns the iterator to the next entry, so the loop header must not advance it
        // as well. Entries that folder 1 does not hold with the same bytes drop out of the base.
        for (auto it = m_base.begin(); it != m_base.end();) {
            it = filesOf(1).value(it.key()) == it.value() ? std::next(it) : m_base.erase(it);
        }
    }

private:
    QDateTime modified(int computer, const QString& name) const
    {
        return QFileInfo(QDir(folder(computer)).filePath(name)).lastModified().toUTC();
    }
    // Brings one side's state to the other; without bytes it carries a removal. The source file
    // must still be there, because its modification time is read from disk.
    void take(int from, int to, const QString& name, const std::optional<QByteArray>& bytes)
    {
        const QString target = QDir(folder(to)).filePath(name);
        if (!bytes) {
            QFile::remove(target);
            return;
        }
        copyIn(to, name, *bytes, modified(from, name));
    }
    void copyIn(int computer, const QString& name, const QByteArray& bytes, const QDateTime& time)
    {
        // QSaveFile writes to a temporary file and renames it on commit(), so a target reading the
        // folder does not meet half a file.
        QSaveFile out(QDir(folder(computer)).filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        QVERIFY(out.commit());
        // The time is set in a second step because commit() has closed the file by now, and
        // setFileTime() works only on an open one.
        QFile written(QDir(folder(computer)).filePath(name));
        QVERIFY(written.open(QIODevice::ReadWrite));
        written.setFileTime(time, QFileDevice::FileModificationTime);
    }

    // Folder 0 and folder 1, removed from disk together with the medium.
    QTemporaryDir m_dirs[2];
    // Empty before the first carry, so a file found on one side only counts as new there and is
    // copied, not removed.
    QMap<QString, QByteArray> m_base;
};

// Kinds other than "folders" give a server; the strings are those of the rows in media().
std::unique_ptr<Medium> makeMedium(const QString& kind)
{
    if (kind == QLatin1String("folders")) {
        return std::make_unique<FolderMedium>();
    }
    return std::make_unique<ServerMedium>();
}

// The number varies the place: note 3 lies at left 4320 (1440 * 3) and top 2160 (720 * 3). Since 7
// and 5 share no factor, places repeat only after 35 notes.
NoteData note(int i, const QString& text)
{
    NoteData n = sampleNote(i, text);
    n.left = 1440 * (i % 7);
    n.top = 720 * (i % 5);
    return n;
}

// One pass (and those it asks for right after) to its end; whether the last one succeeded.
bool sync(Computer& c, int timeoutMs = 20000)
{
    // The spy has to exist before syncNow(), or the end of a quick pass could be missed. One
    // passFinished is not enough either: the engine may go straight into another pass, so the wait
    // lasts until it has left Syncing, and the last result is the one returned.
    QSignalSpy finished(c.engine.get(), &SyncEngine::passFinished);
    c.engine->syncNow();
    if (!QTest::qWaitFor(
            [&] { return !finished.isEmpty() && c.engine->state() != SyncEngine::State::Syncing; },
            timeoutMs)) {
        qWarning("no pass ended");
        return false;
    }
    return finished.last().at(0).toBool();
}

// Both computers take each other's changes: each passes, the medium carries, until the two
// passes in a row change nothing more.
bool settle(Computer& a, Computer& b, Medium& medium)
{
    // Runs a fixed four rounds and does not look for changes itself. An edit on b reaches the
    // medium in the first round and a in the second; the others leave room for what follows from
    // it, such as the extra note of a conflict. The first failed pass ends it.
    for (int round = 0; round < 4; ++round) {
        if (!sync(a)) {
            return false;
        }
        medium.carry();
        if (!sync(b)) {
            return false;
        }
        medium.carry();
    }
    return true;
}

// The note as the other computer has it: equal in everything it shares.
void compareShared(const NoteData& a, const NoteData& b)
{
    // Place and size are not part of the hash: newNoteTravelsAndKeepsItsPlaceHere compares two
    // notes this way whose geometry differs.
    QCOMPARE(SyncNote::contentHash(a), SyncNote::contentHash(b));
    QCOMPARE(a.syncId, b.syncId);
}

} // namespace

// Qt Test runs the private slots; one ending in _data fills the table for its namesake, which then
// runs once per row. The helpers stand above Q_SLOTS so that they are not run as tests.
class tst_SyncEngine : public QObject {
    Q_OBJECT

    void media()
    {
        // Runs the same test body over both media. It must therefore call carry() between the
        // passes even though that does nothing for a server.
        QTest::addColumn<QString>("medium");
        QTest::newRow("server") << QStringLiteral("server");
        QTest::newRow("folders") << QStringLiteral("folders");
    }

    // Two computers, each with its engine on the medium, started.
    struct Pair {
        // Declared before the computers and so destroyed after them: their engines hold targets
        // that refer to the server in this medium.
        std::unique_ptr<Medium> medium;
        Computer a;
        Computer b;
    };
    static std::unique_ptr<Pair> pair(const QString& kind)
    {
        auto p = std::make_unique<Pair>();
        p->medium = makeMedium(kind);
        p->a.engine->setTarget(p->medium->targetFor(0));
        p->b.engine->setTarget(p->medium->targetFor(1));
        p->a.engine->start();
        p->b.engine->start();
        return p;
    }

private Q_SLOTS:
    void newNoteTravelsAndKeepsItsPlaceHere_data() { media(); }
    // The note arrives with the same text and id, but the receiving computer chooses its place.
    // After it is moved there, further passes must leave both computers with their own geometry.
    void newNoteTravelsAndKeepsItsPlaceHere()
    {
        QFETCH(QString, medium);
        auto p = pair(medium);
        // The emoji lies outside the basic plane and takes four UTF-16 units with its skin tone,
        // so the test also covers such text on its way through the file.
        const QString keyA = p->a.notes.add(note(3, QStringLiteral("Zahnarzt Dienstag 👍🏽")));
        QVERIFY(sync(p->a));
        p->medium->carry();
        QVERIFY(sync(p->b));
        QCOMPARE(p->b.notes.count(), 1);
        const QString keyB = p->b.notes.keys().constFirst();
        const NoteData onA = *p->a.notes.note(keyA);
        const NoteData onB = *p->b.notes.note(keyB);
        compareShared(onA, onB);
        QCOMPARE(onB.text, onA.text);
        // Placed beside the shown ones, as received notes are: not where the other computer
        // has it.
        QVERIFY(p->b.notes.isArriving(keyB));
        QVERIFY(onB.geometry() != onA.geometry());
        // A note is one file, named after its syncId and not after the key, which belongs to the
        // single computer.
        QCOMPARE(p->medium->filesOf(1).keys(), QStringList{onA.syncId + ".json"});

        // Moving it there is that computer's own business.
        p->b.notes.changeGeometries({{keyB, QRectF(7000, 8000, 4000, 3000)}});
        QVERIFY(settle(p->a, p->b, *p->medium));
        QCOMPARE(p->a.notes.note(keyA)->geometry(), onA.geometry());
        QCOMPARE(p->b.notes.note(keyB)->geometry(), QRectF(7000, 8000, 4000, 3000));
        QCOMPARE(p->a.notes.count(), 1);
        QCOMPARE(p->b.notes.count(), 1);
    }

    void editTravels_data() { media(); }
    // The note is moved on b before the edit arrives, so the test shows that taking an edit
    // replaces the shared fields but not the place.
    void editTravels()
    {
        QFETCH(QString, medium);
        auto p = pair(medium);
        const QString keyA = p->a.notes.add(note(1, QStringLiteral("Milch")));
        QVERIFY(settle(p->a, p->b, *p->medium));
        const QString keyB = p->b.notes.keys().constFirst();
        p->b.notes.changeGeometries({{keyB, QRectF(100, 200, 3000, 2000)}});

        NoteData edited = *p->a.notes.note(keyA);
        edited.text = QStringLiteral("Milch\r\nBrot\r\nKäse");
        edited.color = NoteColor::Blue;
        edited.bold = !edited.bold;
        edited.alignment = NoteAlignment::Right;
        // change() has to keep the id of the existing note. If it were lost, the edit would reach
        // the other computer as a new note, and the count of 1 and the equal ids below would not
        // hold.
        edited.syncId.clear(); // as an editor hands it back
        QVERIFY(p->a.notes.change(keyA, edited));
        QVERIFY(settle(p->a, p->b, *p->medium));
        QCOMPARE(p->b.notes.count(), 1);
        compareShared(*p->a.notes.note(keyA), *p->b.notes.note(keyB));
        QCOMPARE(p->b.notes.note(keyB)->text, edited.text);
        QCOMPARE(p->b.notes.note(keyB)->color, NoteColor::Blue);
        QCOMPARE(p->b.notes.note(keyB)->geometry(), QRectF(100, 200, 3000, 2000));
    }

    void deleteGoesToTheTrashThereAndRestoreTravelsBack_data() { media(); }
    // A deletion travels as a missing file: the pass on a removes it, and the other computer moves
    // its note to the trash. The way back relies on the trash keeping the syncId.
    void deleteGoesToTheTrashThereAndRestoreTravelsBack()
    {
        QFETCH(QString, medium);
        auto p = pair(medium);
        p->a.notes.add({note(1, QStringLiteral("bleibt")), note(2, QStringLiteral("geht"))});
        QVERIFY(settle(p->a, p->b, *p->medium));
        QCOMPARE(p->b.notes.count(), 2);
        // Read before the deletion, since the note cannot be looked up by its text afterwards.
        const QString syncId = p->a.notes.note(p->a.keyOf(QStringLiteral("geht")))->syncId;

        p->a.deleteNote(p->a.keyOf(QStringLiteral("geht")));
        QVERIFY(settle(p->a, p->b, *p->medium));
        QCOMPARE(p->b.texts(), QStringList{QStringLiteral("bleibt")});
        QCOMPARE(p->b.trash.count(), 1);
        QCOMPARE(p->b.trash.peek()->note.text, QStringLiteral("geht"));
        QCOMPARE(p->b.trash.peek()->note.syncId, syncId);
        QVERIFY(!p->medium->filesOf(0).contains(syncId + ".json"));
        QVERIFY(!p->medium->filesOf(1).contains(syncId + ".json"));

        // Brought back there, it is the same note again here.
        const NoteTrash::Entry back = *p->b.trash.pop();
        // The entry still has its syncId, so the note returns to a under the old id and does not
        // become a different one.
        p->b.notes.insert(back.note, back.position);
        QVERIFY(settle(p->a, p->b, *p->medium));
        QCOMPARE(p->a.texts(), (QStringList{QStringLiteral("bleibt"), QStringLiteral("geht")}));
        QCOMPARE(p->a.notes.note(p->a.keyOf(QStringLiteral("geht")))->syncId, syncId);
        QCOMPARE(p->b.notes.count(), 2);
    }

    void bothEditWhileApartKeepsBothVersions_data() { media(); }
    // The clash arises differently on each medium. On the server, b finds a's newer version in
    // place of the one it knew. With folders both passes succeed on their own folder, and the next
    // carry() finds two changed files and makes a conflict copy. Both ways must end in the same
    // two notes on both computers.
    void bothEditWhileApartKeepsBothVersions()
    {
        QFETCH(QString, medium);
        auto p = pair(medium);
        const QString keyA = p->a.notes.add(note(1, QStringLiteral("Urlaub")));
        QVERIFY(settle(p->a, p->b, *p->medium));
        const QString keyB = p->b.notes.keys().constFirst();
        // Set up before the edits, so a conflict reported in any of the passes below is counted.
        QSignalSpy keptA(p->a.engine.get(), &SyncEngine::conflictKept);
        QSignalSpy keptB(p->b.engine.get(), &SyncEngine::conflictKept);

        NoteData onA = *p->a.notes.note(keyA);
        onA.text = QStringLiteral("Urlaub in Rom");
        p->a.notes.change(keyA, onA);
        NoteData onB = *p->b.notes.note(keyB);
        onB.text = QStringLiteral("Urlaub an der Ostsee");
        onB.color = NoteColor::Green;
        p->b.notes.change(keyB, onB);
        // Each computer passes before it hears of the other's change.
        QVERIFY(sync(p->a));
        QVERIFY(sync(p->b));
        QVERIFY(settle(p->a, p->b, *p->medium));

        for (Computer* c : {&p->a, &p->b}) {
            const QStringList texts = c->texts();
            QCOMPARE(texts.size(), 2);
            QStringList marked;
            QStringList plain;
            for (const QString& t : texts) {
                (t.startsWith(ConflictHeading) ? marked : plain).append(t);
            }
            QCOMPARE(marked.size(), 1);
            QCOMPARE(plain.size(), 1);
            // Drops the heading line: from the heading, "\r\n" and "Urlaub in Rom" it leaves
            // "Urlaub in Rom".
            const QString other = marked.constFirst().section(QStringLiteral("\r\n"), 1);
            // Compared as a set because the test does not prescribe which version keeps the note
            // and which is set aside.
            QCOMPARE((QSet<QString>{plain.constFirst(), other}),
                     (QSet<QString>{QStringLiteral("Urlaub in Rom"),
                                    QStringLiteral("Urlaub an der Ostsee")}));
        }
        QCOMPARE(p->a.texts(), p->b.texts());
        // One engine resolves the conflict and reports it; the other receives the marked note like
        // any new one. Two reports would mean that both had made an extra note.
        QCOMPARE(keptA.size() + keptB.size(), 1);
        QSignalSpy& kept = keptA.isEmpty() ? keptB : keptA;
        Computer& keeper = keptA.isEmpty() ? p->b : p->a;
        // The signal's first argument is the key of the extra note in the collection of the
        // computer that reported it.
        QVERIFY(keeper.notes.note(kept.at(0).at(0).toString())->text.startsWith(ConflictHeading));
        // No conflict copy is left behind, and each note is one file.
        for (int c : {0, 1}) {
            const QStringList names = p->medium->filesOf(c).keys();
            QCOMPARE(names.size(), 2);
            for (const QString& n : names) {
                QCOMPARE(SyncNote::classify(n).kind, SyncNote::NameKind::Note);
            }
        }
    }

    void unreadableFileIsLeftAloneAndNamedOnce_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ofANote"); // the file of a note both computers have
        // Gives six rows, three kinds of unreadable file on each medium.
        for (const char* m : {"server", "folders"}) {
            const QString medium = QLatin1String(m);
            QTest::addRow("%s, foreign file", m) << medium << QStringLiteral("Einkaufsliste.txt")
                                                 << QByteArray("Milch\nBrot\n") << false;
            QTest::addRow("%s, broken json", m)
                << medium << QStringLiteral("5b4f3d7c-0000-4000-8000-000000000001.json")
                << QByteArray("{\"id\": \"5b4f") << false;
            // The length 9 is spelled out because the bytes begin with a zero, at which a plain C
            // string would end. The name stays empty here: it depends on the note's syncId, which
            // the test learns at run time.
            QTest::addRow("%s, note file damaged", m)
                << medium << QString() << QByteArray("\x00\x01 kaputt", 9) << true;
        }
    }
    // An unreadable file must be neither overwritten nor removed, and a damaged note file must not
    // count as a deletion or an edit of the note. The user is told once.
    void unreadableFileIsLeftAloneAndNamedOnce()
    {
        QFETCH(QString, medium);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ofANote);
        auto p = pair(medium);
        const QString key = p->a.notes.add(note(1, QStringLiteral("wichtig")));
        QVERIFY(settle(p->a, p->b, *p->medium));
        const NoteData before = *p->a.notes.note(key);
        if (ofANote) {
            name = SyncNote::fileName(before.syncId);
        }
        QSignalSpy named(p->a.engine.get(), &SyncEngine::unreadableFile);
        p->medium->putFile(0, name, bytes);
        // The second pass meets the same unchanged file and has to stay silent, so one signal is
        // expected for both.
        QVERIFY(sync(p->a));
        QVERIFY(sync(p->a));
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.at(0).at(0).toString(), name);
        // The second argument says what is wrong with the file; the test asks only that it is not
        // empty.
        QVERIFY(!named.at(0).at(1).toString().isEmpty());
        QCOMPARE(p->medium->filesOf(0).value(name), bytes);
        QCOMPARE(p->a.notes.count(), 1);
        QCOMPARE(*p->a.notes.note(key), before);
        QCOMPARE(p->a.trash.count(), 0);
        // A new engine (the next run) does not name it again.
        p->a.makeEngine();
        p->a.engine->setTarget(p->medium->targetFor(0));
        // Set up before start(), so a signal of the very first pass is not missed. Since the
        // engine is new, it can know the file only from the database.
        QSignalSpy namedAgain(p->a.engine.get(), &SyncEngine::unreadableFile);
        p->a.engine->start();
        QVERIFY(sync(p->a));
        QCOMPARE(namedAgain.size(), 0);
        QCOMPARE(p->a.notes.count(), 1);
    }

    void passCutOffHalfWayLosesNothingAndDuplicatesNothing_data()
    {
        QTest::addColumn<QString>("request"); // the kind of request the pass is cut off in
        QTest::addColumn<int>("after");       // answers of that kind
        // 60 of 150 notes puts the cut in the middle, so notes already done and notes still to do
        // are both left over.
        QTest::newRow("sending new notes") << QStringLiteral("store") << 60;
        QTest::newRow("taking new notes") << QStringLiteral("fetch") << 60;
        QTest::newRow("right after the listing") << QStringLiteral("list") << 1;
    }
    void passCutOffHalfWayLosesNothingAndDuplicatesNothing()
    {
        QFETCH(QString, request);
        QFETCH(int, after);
        // Declared before the computers, so it outlives the engines whose targets refer to it.
        ServerMedium medium;
        Computer a;
        Computer b;
        QList<NoteData> made;
        for (int i = 0; i < 150; ++i) {
            made.append(note(i, QStringLiteral("Notiz %1").arg(i)));
        }
        a.notes.add(made);
        a.engine->setTarget(medium.targetFor(0));
        b.engine->setTarget(medium.targetFor(1));
        // Only a has notes to store, so that cut hits a. The other two hit b, which has something
        // to list and fetch only after a has sent its notes.
        Computer& cut = request == QLatin1String("store") ? a : b;
        if (&cut == &b) {
            a.engine->start();
            QVERIFY(sync(a));
        }
        int seen = 0;
        bool cutOff = false;
        medium.server.answered = [&](const QString& r) {
            // The comparison with == makes the cut happen once, although answers of this kind may
            // still follow.
            if (r == request && ++seen == after) {
                // The program ends (as killed) outside the request's answer.
                QTimer::singleShot(0, [&] {
                    // The engine cannot go inside answered itself, which is called from a callback
                    // of that engine's own target.
                    cut.engine.reset();
                    cutOff = true;
                });
            }
        };
        cut.engine->start();
        QTRY_VERIFY_WITH_TIMEOUT(cutOff, 20000);
        medium.server.answered = nullptr;
        // The notes as the store holds them, then a new run.
        cut.notes.load();
        cut.makeEngine();
        cut.engine->setTarget(medium.targetFor(&cut == &a ? 0 : 1));
        cut.engine->start();
        QVERIFY(sync(cut));
        if (&cut == &a) {
            b.engine->start();
        }
        // a passes before b, so b finds whatever a still had to send.
        QVERIFY(sync(a));
        QVERIFY(sync(b));
        QStringList expected;
        for (const NoteData& n : made) {
            expected.append(n.text);
        }
        expected.sort();
        QCOMPARE(a.texts(), expected);
        QCOMPARE(b.texts(), expected);
        // A note sent before the cut and then sent again under another name would show up as an
        // extra file here.
        QCOMPARE(medium.server.files.size(), 150);
    }

    void refusalOfAWeakVersionIsResolvedByContent_data()
    {
        QTest::addColumn<bool>("changedThere");
        QTest::newRow("unchanged there") << false;
        QTest::newRow("changed there meanwhile") << true;
    }
    // Two cases look alike to the engine, a 412 in both. If the file still holds what the engine
    // last knew, the refusal was only about the weak version and the write may be tried again; if
    // the content differs, another computer changed the note and both versions must be kept.
    void refusalOfAWeakVersionIsResolvedByContent()
    {
        QFETCH(bool, changedThere);
        auto p = pair(QStringLiteral("server"));
        FakeServer& server = static_cast<ServerMedium&>(*p->medium).server;
        // Switched on before the first pass, so the versions both computers receive are weak.
        server.weakVersions = true;
        const QString keyA = p->a.notes.add(note(1, QStringLiteral("erste Fassung")));
        QVERIFY(sync(p->a));
        QVERIFY(sync(p->b));
        // Within the second: the version the first computer keeps is weak, and the server
        // refuses it.
        NoteData v2 = *p->a.notes.note(keyA);
        v2.text = QStringLiteral("zweite Fassung");
        p->a.notes.change(keyA, v2);
        if (changedThere) {
            const QString keyB = p->b.notes.keys().constFirst();
            NoteData there = *p->b.notes.note(keyB);
            there.text = QStringLiteral("Fassung von drüben");
            p->b.notes.change(keyB, there);
            QVERIFY(sync(p->b));
        }
        // Taken after b's pass, whose own write may have been refused as well; only refusals met
        // by a are to count.
        const int refusedBefore = server.preconditionFailures;
        QVERIFY(sync(p->a));
        // Without a refusal the rest would prove nothing. This relies on the edit and the pass
        // following the first write within a second.
        QVERIFY(server.preconditionFailures > refusedBefore);
        if (!changedThere) {
            // Once the version is strong the write goes through: the engine tries again by
            // itself, and neither overwrites blindly nor makes a second file.
            QTRY_VERIFY_WITH_TIMEOUT(
                server.files.first().body.contains(QByteArray("zweite Fassung")), 10000);
            QVERIFY(sync(p->b));
            QCOMPARE(p->a.texts(), QStringList{QStringLiteral("zweite Fassung")});
            QCOMPARE(p->b.texts(), QStringList{QStringLiteral("zweite Fassung")});
            QCOMPARE(server.files.size(), 1);
            // The refusal seen above and at most one more: the engine must not keep repeating the
            // write until the version turns strong.
            QVERIFY(server.preconditionFailures - refusedBefore <= 2);
            return;
        }
        // Both changes survive: one under the note, the other as the extra note beside it.
        QTRY_VERIFY_WITH_TIMEOUT(server.files.size() == 2, 15000);
        // Longer than the second in which versions are weak, so the passes below can name strong
        // ones.
        QTest::qWait(1100);
        QVERIFY(sync(p->a));
        QVERIFY(sync(p->b));
        // Waits instead of comparing at once, since the engine may still run passes of its own
        // after the ones asked for.
        QTRY_COMPARE_WITH_TIMEOUT(p->a.texts().size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(p->b.texts(), p->a.texts(), 10000);
        QStringList bodies;
        for (const QString& t : p->a.texts()) {
            bodies.append(t.startsWith(ConflictHeading) ? t.section(QStringLiteral("\r\n"), 1) : t);
        }
        bodies.sort();
        QCOMPARE(bodies, (QStringList{QStringLiteral("Fassung von drüben"),
                                      QStringLiteral("zweite Fassung")}));
    }

    // The counterpart for removals: the 412 must not make the engine give up the deletion or bring
    // the note back on b. The file has to go without another sync() call, and a then moves its
    // note to the trash.
    void deleteRefusedForAWeakVersionStillDeletes()
    {
        auto p = pair(QStringLiteral("server"));
        FakeServer& server = static_cast<ServerMedium&>(*p->medium).server;
        server.weakVersions = true;
        p->a.notes.add({note(1, QStringLiteral("bleibt")), note(2, QStringLiteral("geht"))});
        QVERIFY(sync(p->a));
        QVERIFY(sync(p->b));
        const int refusedBefore = server.preconditionFailures;
        p->b.deleteNote(p->b.keyOf(QStringLiteral("geht")));
        QVERIFY(sync(p->b));
        QVERIFY(server.preconditionFailures > refusedBefore);
        QTRY_COMPARE_WITH_TIMEOUT(server.files.size(), 1, 10000);
        QVERIFY(sync(p->a));
        QCOMPARE(p->a.texts(), QStringList{QStringLiteral("bleibt")});
        QCOMPARE(p->a.trash.count(), 1);
        QCOMPARE(p->b.texts(), QStringList{QStringLiteral("bleibt")});
    }

    // A 404 on a listed file looks as if it had been removed since the listing, which is a reason
    // to list again. Here that would go on without end, so the test limits the number of listings
    // in one second and expects the engine to come to rest without reporting a failure.
    void aFileThatIsListedButNeverFoundDoesNotKeepTheEngineBusy()
    {
        ServerMedium medium;
        FakeServer& server = medium.server;
        server.put(QStringLiteral("ab12.json"), "{}");
        server.fault = [](const QString& r) {
            return r == QLatin1String("fetch") ? failureOf(SyncFailure::Kind::NotFound, 404)
                                               : SyncFailure();
        };
        Computer a;
        a.engine->setTarget(medium.targetFor(0));
        QSignalSpy failed(a.engine.get(), &SyncEngine::failed);
        a.engine->start();
        QTest::qWait(1000);
        // Counts the log entries equal to "list ", with the space that an empty name leaves.
        QVERIFY2(server.log.count(QStringLiteral("list ")) <= 7,
                 qPrintable(QString::number(server.log.count(QStringLiteral("list ")))));
        QVERIFY(failed.isEmpty());
        QCOMPARE(a.engine->state(), SyncEngine::State::Idle);
    }

    void failureIsToldOnceThenTriedAgainLater_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("kind");
        QTest::newRow("offline") << QStringLiteral("list") << int(SyncFailure::Kind::Offline);
        QTest::newRow("server full")
            << QStringLiteral("store") << int(SyncFailure::Kind::InsufficientStorage);
        QTest::newRow("no answer in time")
            << QStringLiteral("fetch") << int(SyncFailure::Kind::Timeout);
    }
    // Runs the same steps with a failure in each of three request kinds. While the failure lasts
    // the engine reports it once and tries again after growing pauses; a good pass ends this
    // state, and a later failure is reported anew.
    void failureIsToldOnceThenTriedAgainLater()
    {
        QFETCH(QString, request);
        QFETCH(int, kind);
        ServerMedium medium;
        FakeServer& server = medium.server;
        // Must run before the first listing, which reads it.
        server.clock.start();
        // A file the computer does not know makes the pass fetch, and the local note added below
        // makes it store, so whichever kind of request the row names does occur.
        server.put(QStringLiteral("ab12.json"), SyncNote::toJson(
                                                    [] {
                                                        NoteData n;
                                                        n.text = QStringLiteral("von drüben");
                                                        n.syncId = QStringLiteral("ab12");
                                                        return n;
                                                    }(),
                                                    QDateTime::currentDateTimeUtc()));
        bool failing = true;
        server.fault = [&](const QString& r) {
            return failing && r == request ? failureOf(SyncFailure::Kind(kind), 507)
                                           : SyncFailure();
        };
        Computer a;
        a.notes.add(note(1, QStringLiteral("von hier")));
        // The first pause; the following ones are measured against it.
        a.engine->setRetryDelay(100);
        a.engine->setTarget(medium.targetFor(0));
        QSignalSpy failed(a.engine.get(), &SyncEngine::failed);
        QSignalSpy finished(a.engine.get(), &SyncEngine::passFinished);
        a.engine->start();
        QTRY_VERIFY_WITH_TIMEOUT(server.listTimes.size() >= 5, 20000);
        // Several passes have failed by now, yet only the first failure was reported.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(int(failed.at(0).at(0).value<SyncFailure>().kind), kind);
        QCOMPARE(int(a.engine->lastFailure().kind), kind);
        QCOMPARE(a.engine->state(), SyncEngine::State::Failing);
        QVERIFY(!a.engine->lastSuccess().isValid());
        // Each pause is twice the one before (timers may end a little early, never much).
        for (int i = 1; i + 1 < server.listTimes.size(); ++i) {
            // With five listings i runs from 1 to 3. For i = 1 planned is 100, the pause before,
            // and the pause measured has to be at least 180 ms, 90 % of the doubled 200; for i = 3
            // it is 400 and 720 ms. There is no upper limit, so a slow machine does not fail the
            // test.
            const qint64 planned = 100LL << (i - 1);
            const qint64 pause = server.listTimes.at(i + 1) - server.listTimes.at(i);
            QVERIFY2(pause >= planned * 2 * 9 / 10,
                     qPrintable(QStringLiteral("pause %1 after %2: %3 ms")
                                    .arg(QString::number(i), QString::number(planned),
                                         QString::number(pause))));
        }
        for (const QList<QVariant>& args : std::as_const(finished)) {
            QVERIFY(!args.at(0).toBool());
        }
        failing = false;
        QVERIFY(sync(a));
        QCOMPARE(a.engine->state(), SyncEngine::State::Idle);
        QCOMPARE(int(a.engine->lastFailure().kind), int(SyncFailure::Kind::None));
        QVERIFY(a.engine->lastSuccess().isValid());
        // The note made here and the one from the server: neither was lost or doubled by the
        // failed passes.
        QCOMPARE(a.notes.count(), 2);
        QCOMPARE(server.files.size(), 2);
        // After a good pass, the same failure is told again.
        failing = true;
        a.notes.add(note(2, QStringLiteral("noch eine")));
        // Together with the new note this gives the next pass both something to fetch and
        // something to store, so the row's request fails again whichever it is.
        server.put(QStringLiteral("cd34.json"), server.files.value("ab12.json").body);
        // The result is ignored, as this pass is meant to fail.
        sync(a);
        QCOMPARE(failed.size(), 2);
    }

    // Here the engine starts its passes by itself. A change made while a dialog is open waits, and
    // goes out after mayRunChanged() without a further change to the notes.
    void changeStartsAPassButNotWhileADialogIsOpen()
    {
        ServerMedium medium;
        Computer a;
        a.engine->setChangeDelay(50);
        bool dialogOpen = false;
        a.engine->setMayRun([&] { return !dialogOpen; });
        a.engine->setTarget(medium.targetFor(0));
        a.engine->start();
        QTRY_COMPARE(a.engine->state(), SyncEngine::State::Idle);
        QTRY_VERIFY(a.engine->lastSuccess().isValid());
        dialogOpen = true;
        const QString key = a.notes.add(note(1, QStringLiteral("neu")));
        // Six times the change delay of 50 ms, so a pass that was not held back would have stored
        // the note by now.
        QTest::qWait(300);
        QCOMPARE(medium.server.files.size(), 0);
        dialogOpen = false;
        a.engine->mayRunChanged();
        QTRY_COMPARE(medium.server.files.size(), 1);
        NoteData changed = *a.notes.note(key);
        changed.text = QStringLiteral("geändert");
        a.notes.change(key, changed);
        // Finds the word only if the file holds the umlaut as plain UTF-8 and not as a JSON
        // escape.
        QTRY_VERIFY(medium.server.files.first().body.contains("geändert"));
        QTRY_COMPARE(a.engine->state(), SyncEngine::State::Idle);
        // A window moved or resized shares nothing: no pass for it.
        const qsizetype requests = medium.server.log.size();
        a.notes.setGeometry(key, QRectF(3000, 3000, 4000, 3000));
        a.notes.changeGeometries({{key, QRectF(3100, 3000, 4000, 3000)}});
        QTest::qWait(300);
        QCOMPARE(medium.server.log.size(), requests);
    }

    // The dialog opens in the middle of a pass, after the listing is answered. Requests may go on,
    // but what they bring must not change the notes until the dialog is closed; meanwhile the pass
    // counts as still running.
    void aDialogOpenedDuringAPassHoldsItsChangesBack()
    {
        ServerMedium medium;
        NoteData there = note(1, QStringLiteral("von drüben"));
        there.syncId = newSyncId();
        medium.server.put(SyncNote::fileName(there.syncId),
                          SyncNote::toJson(there, QDateTime::currentDateTimeUtc()));
        Computer a;
        bool dialogOpen = false;
        a.engine->setMayRun([&] { return !dialogOpen; });
        medium.server.answered = [&](const QString& r) {
            if (r == QLatin1String("list")) {
                dialogOpen = true; // opened while the pass asks the server
            }
        };
        a.engine->setTarget(medium.targetFor(0));
        a.engine->start();
        QTRY_VERIFY(medium.server.log.contains(QStringLiteral("fetch ") +
                                               SyncNote::fileName(there.syncId)));
        QTest::qWait(200);
        QCOMPARE(a.notes.count(), 0);
        QCOMPARE(a.engine->state(), SyncEngine::State::Syncing);
        // Cleared first, or another listing would set dialogOpen again and hold the engine back
        // once more.
        medium.server.answered = nullptr;
        dialogOpen = false;
        a.engine->mayRunChanged();
        QTRY_COMPARE(a.engine->state(), SyncEngine::State::Idle);
        QCOMPARE(a.texts(), QStringList{there.text});
    }

    // If the records of the first server were used for the second, the missing file would look
    // like a deletion made elsewhere, and the note would end in the trash instead of being sent.
    void aNewTargetStartsAfresh()
    {
        ServerMedium first(QStringLiteral("https://eins.example/dav/"));
        ServerMedium second(QStringLiteral("https://zwei.example/dav/"));
        Computer a;
        a.notes.add(note(1, QStringLiteral("eins")));
        a.engine->setTarget(first.targetFor(0));
        a.engine->start();
        QVERIFY(sync(a));
        QCOMPARE(first.server.files.size(), 1);
        a.engine->setTarget(second.targetFor(0));
        // The first server's versions say nothing of the second: the note is new there, not
        // deleted.
        QVERIFY(!a.engine->lastSuccess().isValid());
        QVERIFY(sync(a));
        QCOMPARE(a.notes.count(), 1);
        QCOMPARE(second.server.files.size(), 1);
        QCOMPARE(a.trash.count(), 0);
    }

    // Taking in a conflict copy has two steps, adding the extra note and removing the file. When
    // the second fails the copy is listed again, so the engine has to remember in the database
    // that it was already taken.
    void conflictCopyIsTakenOnceEvenWhenItsRemovalFails()
    {
        ServerMedium medium;
        Computer a;
        const QString key = a.notes.add(note(1, QStringLiteral("Fassung hier")));
        a.engine->setTarget(medium.targetFor(0));
        a.engine->start();
        QVERIFY(sync(a));
        // Keeps the syncId of the note, so the copy belongs to the same note and differs in its
        // text.
        NoteData other = *a.notes.note(key);
        other.text = QStringLiteral("Fassung, die ein Abgleichprogramm beiseitegelegt hat");
        const QString copy = other.syncId + ".sync-conflict-20270101-101010-ABCDEFG.json";
        medium.server.put(copy, SyncNote::toJson(other, QDateTime::currentDateTimeUtc()));
        // The copy cannot be removed: the pass fails after taking it in.
        medium.server.fault = [](const QString& r) {
            return r == QLatin1String("remove") ? failureOf(SyncFailure::Kind::Server, 500)
                                                : SyncFailure();
        };
        QSignalSpy kept(a.engine.get(), &SyncEngine::conflictKept);
        // The pass as a whole fails because of the removal, but the extra note is already there.
        QVERIFY(!sync(a));
        QCOMPARE(a.notes.count(), 2);
        QCOMPARE(kept.size(), 1);
        QVERIFY(a.notes.note(kept.at(0).at(0).toString())->text.startsWith(ConflictHeading));
        QVERIFY(a.notes.note(kept.at(0).at(0).toString())->text.endsWith(other.text));
        // The next run does not take it again, and removes it.
        medium.server.fault = nullptr;
        a.makeEngine();
        a.engine->setTarget(medium.targetFor(0));
        a.engine->start();
        QVERIFY(sync(a));
        // The second pass checks that nothing more is taken once the copy is gone.
        QVERIFY(sync(a));
        QCOMPARE(a.notes.count(), 2);
        QVERIFY(!medium.server.files.contains(copy));
        // The note itself and the extra note, which has a file of its own.
        QCOMPARE(medium.server.files.size(), 2);
        // The expected value copies all other fields from the note itself, so this comparison is
        // about the text: the original must still read "Fassung hier".
        QCOMPARE(*a.notes.note(key), [&] {
            NoteData n = *a.notes.note(key);
            n.text = QStringLiteral("Fassung hier");
            return n;
        }());
    }

    void folderTargetAnswersLaterAndOnlyForTheVersionNamed_data()
    {
        // Each row: a request on a folder holding "n.json" ("eins"), what it answers, and what
        // the file holds afterwards (empty: gone).
        using Request = FolderRequest;
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("after");
        const QString name = QStringLiteral("n.json");
        // The real version is unknown while the table is built, so "current" stands for the one
        // the test lists later; other values are used as they are. Capturing the bare pointer
        // works because string literals live as long as the program.
        auto store = [name](const char* ifMatch) {
            return Request([name, ifMatch](FolderTarget& t, const QString& version,
                                           std::function<void(const SyncFailure&)> done) {
                const QString match =
                    qstrcmp(ifMatch, "current") == 0 ? version : QLatin1String(ifMatch);
                t.store(name, "zwei", match, [done](const SyncWrite& w) {
                    // A successful write has to return the new version, which the writer needs to
                    // name in its next write.
                    QVERIFY(w.failure.failed() || !w.version.isEmpty());
                    done(w.failure);
                });
            });
        };
        // Takes the file name as well, because one row removes a file that is not there.
        auto remove = [](const QString& file, const char* ifMatch) {
            return Request([file, ifMatch](FolderTarget& t, const QString& version,
                                           std::function<void(const SyncFailure&)> done) {
                const QString match =
                    qstrcmp(ifMatch, "current") == 0 ? version : QLatin1String(ifMatch);
                t.remove(file, match, [done](const SyncWrite& w) { done(w.failure); });
            });
        };
        using K = SyncFailure::Kind;
        QTest::newRow("store over the version named")
            << store("current") << int(K::None) << QByteArray("zwei");
        QTest::newRow("store over another version")
            << store("1-4-2") << int(K::Precondition) << QByteArray("eins");
        // An empty version means "create", so an existing file must not be overwritten.
        QTest::newRow("store as new over a file")
            << store("") << int(K::Precondition) << QByteArray("eins");
        // The last column is about n.json, which stays as it was while neu.json is written beside
        // it.
        QTest::newRow("new file") << Request([](FolderTarget& t, const QString&, auto done) {
            t.store(QStringLiteral("neu.json"), "neu", QString(),
                    [done](const SyncWrite& w) { done(w.failure); });
        }) << int(K::None) << QByteArray("eins");
        QTest::newRow("remove the version named")
            << remove(name, "current") << int(K::None) << QByteArray();
        QTest::newRow("remove another version")
            << remove(name, "1-4-2") << int(K::Precondition) << QByteArray("eins");
        QTest::newRow("remove what is not there") << remove(QStringLiteral("weg.json"), "1-4-2")
                                                  << int(K::NotFound) << QByteArray("eins");
        QTest::newRow("fetch what is not there") << Request([](FolderTarget& t, const QString&,
                                                               auto done) {
            t.fetch(QStringLiteral("weg.json"), [done](const SyncFetch& f) { done(f.failure); });
        }) << int(K::NotFound) << QByteArray("eins");
        QTest::newRow("fetch") << Request([](FolderTarget& t, const QString& version, auto done) {
            t.fetch(QStringLiteral("n.json"), [done, version](const SyncFetch& f) {
                QCOMPARE(f.body, QByteArray("eins"));
                QCOMPARE(f.version, version);
                done(f.failure);
            });
        }) << int(K::None) << QByteArray("eins");
        // The path would lead out of the folder and must be refused with a failure of its own
        // kind.
        QTest::newRow("a name leaving the folder")
            << Request([](FolderTarget& t, const QString&, auto done) {
                   t.store(QStringLiteral("../n.json"), "x", QString(),
                           [done](const SyncWrite& w) { done(w.failure); });
               })
            << int(K::Folder) << QByteArray("eins");
    }
    void folderTargetAnswersLaterAndOnlyForTheVersionNamed()
    {
        using Request = FolderRequest;
        QFETCH(Request, request);
        QFETCH(int, kind);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("n.json"));
        QVERIFY(writeFileBytes(file, "eins"));
        FolderTarget target(dir.path());
        QString version;
        // A listing comes first to learn the version that the rows with "current" name.
        target.list([&](const SyncListing& l) {
            QCOMPARE(l.files.size(), 1);
            version = l.files.constFirst().version;
        });
        QTRY_VERIFY(!version.isEmpty());
        // The static function has to agree with the listing, as the last check below compares its
        // result with the listed version.
        QCOMPARE(version, FolderTarget::versionOf(file));
        std::optional<SyncFailure> answer;
        request(target, version, [&](const SyncFailure& f) { answer = f; });
        QVERIFY(!answer); // never inside the call
        QTRY_VERIFY(answer);
        QCOMPARE(int(answer->kind), kind);
        QCOMPARE(fileBytes(file), after);
        // An empty third column means the file is gone, not that it exists without content.
        QCOMPARE(QFileInfo::exists(file), !after.isEmpty());
        // Applies to the row that overwrites. "eins" and "zwei" are both four bytes long, so the
        // version has to change although the size does not.
        if (kind == int(SyncFailure::Kind::None) && after == "zwei") {
            QVERIFY(FolderTarget::versionOf(file) != version);
        }
    }

    // Two ways to drop a queued request: abort() on a target that lives on, and destroying the
    // target. Neither may answer, and the dropped store must not write its file.
    void folderTargetRequestsEndWithAbortAndWithTheTarget()
    {
        QTemporaryDir dir;
        bool answered = false;
        {
            FolderTarget target(dir.path());
            target.list([&](const SyncListing&) { answered = true; });
            target.abort();
            auto gone = std::make_unique<FolderTarget>(dir.path());
            gone->store(QStringLiteral("x.json"), "x", QString(),
                        [&](const SyncWrite&) { answered = true; });
            gone.reset();
            // Lets the event loop run, so requests still queued would be carried out now. The
            // first target is still alive here, so abort() alone has to silence it.
            QTest::qWait(50);
        }
        QVERIFY(!answered);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x.json"))));
        FolderTarget missing(dir.filePath(QStringLiteral("nicht-da")));
        std::optional<SyncListing> listing;
        missing.list([&](const SyncListing& l) { listing = l; });
        QTRY_VERIFY(listing);
        // A missing folder must be a failure and not an empty listing, which would look as if the
        // notes had all been removed.
        QCOMPARE(listing->failure.kind, SyncFailure::Kind::NotFound);
    }

    void settingsAndKeptVersionsSurviveARestart()
    {
        TempStoreFile file;
        const QByteArray fingerprint = QByteArray::fromHex("00ff10aa");
        {
            // The block closes the store before the same file is opened again below, so what is
            // read there comes from disk.
            NoteStore store(file.path());
            SyncState state(store.database());
            QVERIFY(state.setTarget(QStringLiteral("https://cloud.example.org/dav/anna/Tavlin/")));
            QVERIFY(state.setUser(QStringLiteral("anna")));
            QVERIFY(state.setEnabled(true));
            QVERIFY(state.setPlainHttpAllowed(QStringLiteral("http://nas.fritz.box/dav/")));
            // Added twice on purpose: the list read back must hold it once.
            QVERIFY(state.addTrustedCertificate(fingerprint));
            QVERIFY(state.addTrustedCertificate(fingerprint));
            QVERIFY(
                state.startAfresh(QStringLiteral("https://cloud.example.org/dav/anna/Tavlin/")));
            QVERIFY(state.setLastSuccess(QDateTime(QDate(2026, 12, 24), QTime(18, 0), Qt::UTC)));
            QVERIFY(
                state.writeRecords({{QStringLiteral("a1"), SyncState::Record{"\"7\"", "ab"}},
                                    {QStringLiteral("b2"), SyncState::Record{"W/\"8\"", "cd"}}}));
            // A record without a value removes the entry, so only "a1" is left to be read back.
            QVERIFY(state.writeRecords({{QStringLiteral("b2"), std::nullopt}}));
            QVERIFY(state.writeFiles(SyncState::FileList::Unreadable,
                                     {{QStringLiteral("liesmich.txt"), QStringLiteral("v1")}}));
        }
        NoteStore store(file.path());
        SyncState state(store.database());
        QCOMPARE(state.target(), QStringLiteral("https://cloud.example.org/dav/anna/Tavlin/"));
        QCOMPARE(state.user(), QStringLiteral("anna"));
        QVERIFY(state.isEnabled());
        QCOMPARE(state.plainHttpAllowed(), QStringLiteral("http://nas.fritz.box/dav/"));
        QCOMPARE(state.trustedCertificates(), QList<QByteArray>{fingerprint});
        QCOMPARE(state.lastSuccess(), QDateTime(QDate(2026, 12, 24), QTime(18, 0), Qt::UTC));
        QCOMPARE(state.records().size(), 1);
        QCOMPARE(state.records().value(QStringLiteral("a1")), (SyncState::Record{"\"7\"", "ab"}));
        QCOMPARE(state.files(SyncState::FileList::Unreadable).value(QStringLiteral("liesmich.txt")),
                 QStringLiteral("v1"));
        // Another target: what was kept of the old one goes, the settings stay.
        QVERIFY(state.startAfresh(QStringLiteral("/home/anna/Sync/Tavlin")));
        QVERIFY(state.records().isEmpty());
        QVERIFY(state.files(SyncState::FileList::Unreadable).isEmpty());
        QVERIFY(!state.lastSuccess().isValid());
        // The new target is noted as the one the kept versions belong to from now on.
        QCOMPARE(state.keptFor(), QStringLiteral("/home/anna/Sync/Tavlin"));
        QCOMPARE(state.user(), QStringLiteral("anna"));
        QCOMPARE(state.trustedCertificates(), QList<QByteArray>{fingerprint});
    }

    // Guards the cost of a first pass with many notes and of a small change afterwards, by
    // counting commits and requests and by a generous limit on the time.
    void thousandNotesFirstPass()
    {
        ServerMedium medium;
        Computer a;
        Computer b;
        QList<NoteData> made;
        for (int i = 0; i < 1000; ++i) {
            made.append(note(i, QStringLiteral("Notiz Nummer %1 – äöü 😀").arg(i)));
        }
        a.notes.add(made);
        a.engine->setTarget(medium.targetFor(0));
        b.engine->setTarget(medium.targetFor(1));
        a.engine->start();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(sync(a, 60000));
        // restart() returns the time so far and starts again from zero, so the second measurement
        // covers b alone.
        const qint64 sending = timer.restart();
        // Read before the engine starts, so the commits of its whole first pass are counted.
        const quint64 commitsBefore = b.store.database().durableCommitCount();
        b.engine->start();
        QVERIFY(sync(b, 60000));
        const qint64 taking = timer.elapsed();
        qInfo("1000 notes: sent in %lld ms, taken in %lld ms", sending, taking);
        QCOMPARE(medium.server.files.size(), 1000);
        QCOMPARE(b.notes.count(), 1000);
        QCOMPARE(b.notes.arrivalCount(), 1000);
        // The notes come in by one durable commit (with what is kept of them), not one each.
        QVERIFY2(
            b.store.database().durableCommitCount() - commitsBefore <= 3,
            qPrintable(QString::number(b.store.database().durableCommitCount() - commitsBefore)));
        // A wide limit meant to catch a gross slowdown without failing on a busy machine.
        QVERIFY2(sending < 30000 && taking < 30000, "far from a few seconds");
        // A change afterwards costs one listing and one request.
        const QString key = a.notes.keys().at(500);
        NoteData changed = *a.notes.note(key);
        changed.text = QStringLiteral("geändert");
        a.notes.change(key, changed);
        // Marks the end of the log so far; the comparison below sees only the requests of the next
        // pass. It must be one listing and one store, without fetching or sending the other 999
        // notes again.
        const qsizetype logged = medium.server.log.size();
        QVERIFY(sync(a));
        QCOMPARE(medium.server.log.mid(logged),
                 (QStringList{QStringLiteral("list "),
                              QStringLiteral("store ") + SyncNote::fileName(changed.syncId)}));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_SyncEngine)
#include "tst_syncengine.moc"
