#include "sync/syncengine.h"

#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/storedatabase.h"
#include "platform/clock.h"
#include "rescue/notetrash.h"
#include "sync/syncnote.h"
#include "sync/syncstate.h"

#include <QNetworkInformation>
#include <QSet>
#include <QTimer>
#include <QUuid>

namespace {

// Requests under way at once: enough to hide a server's latency, few enough for a small one.
constexpr int MaxInFlight = 6;
// The longest pause after failures.
constexpr int MaxRetryDelayMs = 15 * 60 * 1000;
// A server that hands out a weak version for a file written within the last second takes that
// version for no precondition: the next pass, after this pause, finds a strong one.
constexpr int WeakVersionPauseMs = 1500;
// Passes in a row that follow at once on one that left something for them.
constexpr int MaxFollowUps = 5;
// The name space of the sync ids of notes made from conflict copies.
const QUuid CopyNamespace(QStringLiteral("{6f1c2b9e-3d1a-4c55-9a0e-7b2f6e1d8c43}"));

bool isWeak(const QString& version)
{
    return version.startsWith(QLatin1String("W/"));
}

// Versions compared as the weak comparison of HTTP does: W/"x" and "x" name the same content.
bool sameVersion(const QString& a, const QString& b)
{
    const QStringView va = isWeak(a) ? QStringView(a).mid(2) : QStringView(a);
    const QStringView vb = isWeak(b) ? QStringView(b).mid(2) : QStringView(b);
    return va == vb;
}

// Failures a pass takes in its stride: the file changed or went between listing and request;
// the next pass looks again.
bool isPassing(const SyncFailure& f)
{
    return f.kind == SyncFailure::Kind::Precondition || f.kind == SyncFailure::Kind::NotFound;
}

} // namespace

struct SyncEngine::Private {
    // What this computer had of a note when the pass began.
    struct Local {
        QString key;
        NoteData data;
        QByteArray hash;
    };
    // Why a file is fetched.
    enum class Fetch {
        ChangedThere, // changed there only: taken here
        Compare,      // changed on both sides, or on both without a kept version: compared
        New,          // not here: taken as a new note (new there, or changed there and deleted
                      // here: it comes back)
        ConflictCopy, // a sync tool's conflict copy: kept as an extra note unless known
    };
    struct StoreRequest {
        QString syncId;
        NoteData note;
        QByteArray hash;
        QString ifMatch;
        // What the target was found to hold (none: no file of the name was there).
        std::optional<QByteArray> keptHash;
        bool retried = false;
    };
    struct RemoveRequest {
        QString syncId;
        QString ifMatch;
        // The note's hash at the last pass: the content the file is to hold.
        QByteArray keptHash;
        bool retried = false;
    };
    struct Pass {
        quint64 number = 0;
        QHash<QString, Local> local;
        QHash<QString, SyncState::Record> kept;
        QHash<QString, QString> unreadableTold;
        QHash<QString, QString> conflictCopiesTaken;

        // What the pass changes here, made by one transaction.
        QList<QPair<Local, NoteData>> changes; // the note as it was, its new shared values
        QList<Local> trashed;
        QList<NoteData> arrivals;
        QList<int> conflictArrivals; // indexes into arrivals that are kept other versions
        QHash<QString, std::optional<SyncState::Record>> records;
        QHash<QString, std::optional<QString>> conflictCopies;
        QHash<QString, std::optional<QString>> unreadable;

        QList<StoreRequest> stores;
        QList<RemoveRequest> removes; // deleted here
        QList<SyncFile> copyRemovals; // conflict copies whose content is here
        // Conflict copies read: what they hold, decided on once the notes here are as this
        // pass leaves them.
        struct Copy {
            SyncFile file;
            NoteData note;
            QByteArray hash;
            QDateTime modified;
        };
        QList<Copy> copies;

        SyncFailure failure;
        // Another pass right after this one (ms; -1: none): something was left for it.
        int againIn = -1;
        bool waitingToApply = false;

        QList<std::function<void()>> queue;
        int inFlight = 0;
        std::function<void()> whenIdle;
    };

    Private(SyncEngine* q, NoteCollection& notes, NoteTrash& trash, StoreDatabase& store)
        : q(q), notes(notes), trash(trash), store(store), state(store)
    {
    }

    SyncEngine* q;
    NoteCollection& notes;
    NoteTrash& trash;
    StoreDatabase& store;
    SyncState state;
    std::unique_ptr<SyncTarget> target;
    std::function<bool()> mayRun;
    State current = State::Off;
    SyncFailure lastFailure;
    QDateTime lastSuccess;
    QSet<SyncFailure::Kind> told;
    int changeDelay = 3000;
    int interval = 60000;
    int retryDelay = 5000;
    int nextRetry = 5000;
    bool started = false;
    // A pass was asked for while one ran or while none might run.
    bool wanted = false;
    // The engine's own changes of the notes are no reason for a pass.
    bool applying = false;
    quint64 passCount = 0;
    // The network as last reported (a pass follows when it comes back, not when the first
    // report says it is there).
    QNetworkInformation::Reachability reachability = QNetworkInformation::Reachability::Unknown;
    bool watchingNetwork = false;
    // The content hash of each note as the last pass (or change) found it, by key.
    QHash<QString, QByteArray> seenHashes;
    // Passes in a row that began right after the one before.
    int followUps = 0;
    std::unique_ptr<Pass> pass;
    QTimer intervalTimer;
    QTimer changeTimer;
    QTimer retryTimer;

    bool mayRunNow() const { return !mayRun || mayRun(); }
    void setState(State s)
    {
        if (s != current) {
            current = s;
            Q_EMIT q->stateChanged(s);
        }
    }

    void abortPass();
    void requestPass();
    void begin();
    void listed(const SyncListing& listing);
    void plan(const QList<SyncFile>& files);
    void fetch(const QString& name, const QString& syncId, Fetch why);
    void fetched(const QString& name, const QString& syncId, Fetch why, const SyncFetch& result);
    void apply();
    void write();
    void storeNote(const StoreRequest& request);
    void stored(const StoreRequest& request, const SyncWrite& result);
    void storeRefused(const StoreRequest& request);
    void removeNote(const RemoveRequest& request);
    void removeRefused(const RemoveRequest& request);
    // Another pass after ms, unless one is due sooner.
    void later(int ms);
    void finish();
    void fail(const SyncFailure& failure);
    // Whether a request failed; a failure the pass takes in its stride asks for another pass
    // at once, any other fails the pass.
    bool failedRequest(const SyncFailure& failure);

    // The request queue of the pass: at most MaxInFlight under way; whenIdle runs once all
    // are answered.
    void enqueue(std::function<void()> start);
    void pump();
    template <typename Result, typename Handler>
    std::function<void(const Result&)> answer(Handler handler)
    {
        const quint64 number = pass->number;
        return [this, number, handler = std::move(handler)](const Result& result) {
            if (!pass || pass->number != number) {
                return;
            }
            --pass->inFlight;
            handler(result);
            pump();
        };
    }
};

void SyncEngine::Private::enqueue(std::function<void()> start)
{
    pass->queue.append(std::move(start));
}

void SyncEngine::Private::pump()
{
    // The next step of the pass may ask for requests of its own, or end the pass.
    while (pass) {
        if (pass->failure.failed()) {
            pass->queue.clear(); // what is under way still answers; nothing new starts
        }
        while (pass && pass->inFlight < MaxInFlight && !pass->queue.isEmpty()) {
            ++pass->inFlight;
            pass->queue.takeFirst()();
        }
        if (!pass || pass->inFlight > 0 || !pass->queue.isEmpty() || !pass->whenIdle) {
            return;
        }
        std::exchange(pass->whenIdle, {})();
    }
}

void SyncEngine::Private::fail(const SyncFailure& failure)
{
    if (!pass->failure.failed()) {
        pass->failure = failure;
    }
}

bool SyncEngine::Private::failedRequest(const SyncFailure& failure)
{
    if (!failure.failed()) {
        return false;
    }
    if (isPassing(failure)) {
        pass->againIn = 0;
    } else {
        fail(failure);
    }
    return true;
}

void SyncEngine::Private::abortPass()
{
    if (target) {
        target->abort();
    }
    pass.reset();
}

void SyncEngine::Private::requestPass()
{
    if (!target || !started) {
        return;
    }
    if (pass || !mayRunNow()) {
        wanted = true;
        return;
    }
    begin();
}

void SyncEngine::Private::begin()
{
    wanted = false;
    changeTimer.stop();
    retryTimer.stop();
    // Changes here could not be kept (the store cannot be written, or the program is ending):
    // nothing is compared until they can.
    if (store.access() != StoreDatabase::Access::Writable || notes.store().isSavingStopped()) {
        return;
    }
    pass = std::make_unique<Pass>();
    pass->number = ++passCount;
    setState(State::Syncing);
    ++pass->inFlight;
    target->list(answer<SyncListing>([this](const SyncListing& l) { listed(l); }));
}

void SyncEngine::Private::listed(const SyncListing& listing)
{
    if (listing.failure.failed()) {
        fail(listing.failure);
        pass->whenIdle = [this] { finish(); };
        return;
    }
    plan(listing.files);
}

void SyncEngine::Private::plan(const QList<SyncFile>& files)
{
    Pass& p = *pass;
    seenHashes.clear();
    for (const NoteEntry& e : notes.noteEntries()) {
        if (!e.data.syncId.isEmpty()) {
            p.local.insert(e.data.syncId, {e.key, e.data, SyncNote::contentHash(e.data)});
            seenHashes.insert(e.key, p.local.value(e.data.syncId).hash);
        }
    }
    p.kept = state.records();
    p.unreadableTold = state.files(SyncState::FileList::Unreadable);
    p.conflictCopiesTaken = state.files(SyncState::FileList::ConflictCopies);

    QHash<QString, QString> remote; // sync id → version
    QSet<QString> frozenIds;        // their files were named unreadable and have not changed
    QSet<QString> listedNames;
    for (const SyncFile& file : files) {
        listedNames.insert(file.name);
        // A file named unreadable is left alone until it changes.
        const auto told = p.unreadableTold.constFind(file.name);
        const bool frozen = told != p.unreadableTold.cend() && *told == file.version;
        const SyncNote::Name name = SyncNote::classify(file.name);
        switch (name.kind) {
        case SyncNote::NameKind::Note:
            remote.insert(name.syncId, file.version);
            if (frozen) {
                frozenIds.insert(name.syncId);
            }
            break;
        case SyncNote::NameKind::ConflictCopy:
            if (frozen) {
                break;
            }
            if (p.conflictCopiesTaken.value(file.name) == file.version) {
                p.copyRemovals.append(file); // taken in before; only its removal is left
            } else {
                enqueue([this, file] { fetch(file.name, QString(), Fetch::ConflictCopy); });
            }
            break;
        case SyncNote::NameKind::Foreign:
            if (!frozen) {
                p.unreadable.insert(file.name, file.version);
                Q_EMIT q->unreadableFile(file.name,
                                         SyncNote::tr("Die Datei ist keine Notiz (ihr Name ist "
                                                      "nicht der einer Notizdatei)."));
            }
            break;
        case SyncNote::NameKind::Ignored:
            break;
        }
    }
    // What is no longer there needs no memory.
    for (auto it = p.unreadableTold.cbegin(); it != p.unreadableTold.cend(); ++it) {
        if (!listedNames.contains(it.key())) {
            p.unreadable.insert(it.key(), std::nullopt);
        }
    }
    for (auto it = p.conflictCopiesTaken.cbegin(); it != p.conflictCopiesTaken.cend(); ++it) {
        if (!listedNames.contains(it.key())) {
            p.conflictCopies.insert(it.key(), std::nullopt);
        }
    }

    QSet<QString> ids;
    for (auto it = p.local.cbegin(); it != p.local.cend(); ++it) {
        ids.insert(it.key());
    }
    for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
        ids.insert(it.key());
    }
    for (auto it = p.kept.cbegin(); it != p.kept.cend(); ++it) {
        ids.insert(it.key());
    }
    for (const QString& id : std::as_const(ids)) {
        const auto l = p.local.constFind(id);
        const auto r = remote.constFind(id);
        const auto k = p.kept.constFind(id);
        const bool here = l != p.local.cend();
        const bool there = r != remote.cend();
        const bool kept = k != p.kept.cend();
        const QString name = SyncNote::fileName(id);
        if (frozenIds.contains(id)) {
            continue; // an unreadable file: neither side is touched
        }
        if (here && there) {
            const bool changedHere = !kept || l->hash != k->hash;
            const bool changedThere = !kept || !sameVersion(*r, k->version);
            if (!changedHere && !changedThere) {
                if (*r != k->version && !isWeak(*r)) {
                    p.records.insert(id, SyncState::Record{*r, k->hash}); // now a strong one
                }
            } else if (changedThere && !changedHere) {
                enqueue([this, name, id] { fetch(name, id, Fetch::ChangedThere); });
            } else if (changedHere && !changedThere) {
                // A version kept weak that the listing now names strong: the strong one is
                // the one a server takes for a match.
                const QString ifMatch = isWeak(k->version) && !isWeak(*r) ? *r : k->version;
                p.stores.append({id, l->data, l->hash, ifMatch, k->hash});
            } else {
                enqueue([this, name, id] { fetch(name, id, Fetch::Compare); });
            }
        } else if (here && !there) {
            if (kept && l->hash == k->hash) {
                p.trashed.append(*l); // deleted there, unchanged here
                p.records.insert(id, std::nullopt);
            } else {
                // New here, or changed here after it was deleted there: it goes there (again).
                p.stores.append({id, l->data, l->hash, QString(), std::nullopt});
            }
        } else if (!here && there) {
            if (kept && sameVersion(*r, k->version)) {
                // Deleted here.
                const QString ifMatch = isWeak(k->version) && !isWeak(*r) ? *r : k->version;
                p.removes.append({id, ifMatch, k->hash});
            } else {
                enqueue([this, name, id] { fetch(name, id, Fetch::New); });
            }
        } else {
            p.records.insert(id, std::nullopt); // gone on both sides
        }
    }
    pass->whenIdle = [this] { apply(); };
}

void SyncEngine::Private::fetch(const QString& name, const QString& syncId, Fetch why)
{
    target->fetch(name, answer<SyncFetch>([this, name, syncId, why](const SyncFetch& result) {
                      fetched(name, syncId, why, result);
                  }));
}

void SyncEngine::Private::fetched(const QString& name, const QString& syncId, Fetch why,
                                  const SyncFetch& result)
{
    Pass& p = *pass;
    if (failedRequest(result.failure)) {
        return;
    }
    const SyncNote::Parsed parsed = SyncNote::fromJson(result.body);
    if (!parsed.note) {
        if (p.unreadableTold.value(name) != result.version) {
            p.unreadable.insert(name, result.version);
            Q_EMIT q->unreadableFile(name, parsed.error);
        }
        return;
    }
    NoteData remote = *parsed.note;
    const QByteArray remoteHash = SyncNote::contentHash(remote);
    if (why == Fetch::ConflictCopy) {
        p.copies.append({{name, result.version}, remote, remoteHash, parsed.modified});
        return;
    }
    // The name decides which note a file is.
    remote.syncId = syncId;
    const auto l = p.local.constFind(syncId);
    switch (why) {
    case Fetch::ChangedThere:
        if (remoteHash != l->hash) {
            p.changes.append({*l, remote});
        }
        p.records.insert(syncId, SyncState::Record{result.version, remoteHash});
        break;
    case Fetch::Compare:
        if (remoteHash == l->hash) {
            p.records.insert(syncId, SyncState::Record{result.version, remoteHash});
        } else if (const auto k = p.kept.constFind(syncId);
                   k != p.kept.cend() && remoteHash == k->hash) {
            // Not changed there after all, only its version was not known (a server that names
            // none after a write, as Apache does): this one goes there over the version just
            // read, no conflict.
            p.records.insert(syncId, SyncState::Record{result.version, remoteHash});
            p.stores.append({syncId, l->data, l->hash, result.version, remoteHash});
        } else {
            // Both versions stay: the other one as an extra note here, which the next pass
            // takes there; this one goes there over the version just read. That the other one
            // was taken is kept with it, so that it is never taken twice.
            p.conflictArrivals.append(int(p.arrivals.size()));
            p.arrivals.append(SyncNote::conflictVersion(remote, parsed.modified));
            p.records.insert(syncId, SyncState::Record{result.version, remoteHash});
            p.stores.append({syncId, l->data, l->hash, result.version, remoteHash});
        }
        break;
    case Fetch::New:
        p.arrivals.append(remote);
        p.records.insert(syncId, SyncState::Record{result.version, remoteHash});
        break;
    case Fetch::ConflictCopy:
        break;
    }
}

void SyncEngine::Private::apply()
{
    Pass& p = *pass;
    if (!mayRunNow()) {
        p.waitingToApply = true; // mayRunChanged() goes on
        return;
    }
    p.waitingToApply = false;
    if (notes.store().isSavingStopped()) {
        abortPass();
        setState(State::Idle);
        return;
    }
    // Notes that changed here since the pass began are left for the next one.
    auto unchanged = [this](const Local& was) {
        const std::optional<NoteData> now = notes.note(was.key);
        return now && now->syncId == was.data.syncId && SyncNote::contentHash(*now) == was.hash;
    };
    QList<QPair<QString, NoteData>> changes;
    for (const auto& [was, value] : std::as_const(p.changes)) {
        if (unchanged(was)) {
            changes.append({was.key, value});
        } else {
            p.records.remove(was.data.syncId);
            p.againIn = 0;
        }
    }
    QList<Local> trashed;
    for (const Local& was : std::as_const(p.trashed)) {
        if (unchanged(was)) {
            trashed.append(was);
        } else {
            p.records.remove(was.data.syncId);
            p.againIn = 0;
        }
    }
    QList<NoteData> arrivals;
    QList<int> conflictArrivals;
    for (qsizetype i = 0; i < p.arrivals.size(); ++i) {
        const NoteData& a = p.arrivals.at(i);
        if (!a.syncId.isEmpty() && !notes.keyOfSyncId(a.syncId).isEmpty()) {
            p.records.remove(a.syncId); // came back here meanwhile: compared next time
            p.againIn = 0;
            continue;
        }
        if (p.conflictArrivals.contains(int(i))) {
            conflictArrivals.append(int(arrivals.size()));
        }
        arrivals.append(a);
    }

    QStringList conflictKeys;
    if (!changes.isEmpty() || !trashed.isEmpty() || !arrivals.isEmpty() || !p.records.isEmpty() ||
        !p.conflictCopies.isEmpty() || !p.unreadable.isEmpty() || !p.copies.isEmpty()) {
        applying = true;
        store.setDurableCommits(true);
        bool committed = false;
        {
            // One durable commit for everything: the notes, the trash and what is kept of the
            // target, so that a pass cut off anywhere leaves either all of it or nothing.
            StoreTransaction transaction(store);
            const QDateTime now = Platform::now(); // as a note the user deletes
            QStringList removed;
            // The trash and what is kept of the target are beside the notes' branch: the
            // notes' saves go on writing only what changed.
            bool ok = notes.store().writeBeside([&] {
                bool pushed = true;
                for (const Local& was : std::as_const(trashed)) {
                    pushed = trash.push(notes.note(was.key).value_or(was.data), now,
                                        notes.indexOf(was.key)) &&
                             pushed;
                    removed.append(was.key);
                }
                return pushed;
            });
            notes.remove(removed);
            notes.changeShared(changes);
            const QStringList keys = notes.addArrivals(arrivals);
            for (const int i : std::as_const(conflictArrivals)) {
                if (i < keys.size()) {
                    conflictKeys.append(keys.at(i));
                }
            }
            // A sync tool's conflict copy holds a version that lost its name: kept as an extra
            // note unless a note here holds it now. Its id follows from the copy, so that
            // every computer that finds the copy makes the same note, which then is one.
            QSet<QByteArray> hashes;
            for (const NoteEntry& e : notes.noteEntries()) {
                hashes.insert(SyncNote::contentHash(e.data));
            }
            QList<NoteData> copied;
            for (const Pass::Copy& copy : std::as_const(p.copies)) {
                p.conflictCopies.insert(copy.file.name, copy.file.version);
                p.copyRemovals.append(copy.file);
                if (hashes.contains(copy.hash)) {
                    continue;
                }
                NoteData other = SyncNote::conflictVersion(copy.note, copy.modified);
                other.syncId =
                    QUuid::createUuidV5(CopyNamespace, copy.file.name.toUtf8() + '\n' + copy.hash)
                        .toString(QUuid::WithoutBraces);
                if (notes.keyOfSyncId(other.syncId).isEmpty()) {
                    hashes.insert(copy.hash);
                    copied.append(other);
                }
            }
            conflictKeys += notes.addArrivals(copied);
            ok = ok && notes.store().writeBeside([&] {
                return state.writeRecords(p.records) &&
                       state.writeFiles(SyncState::FileList::ConflictCopies, p.conflictCopies) &&
                       state.writeFiles(SyncState::FileList::Unreadable, p.unreadable);
            });
            committed = ok && transaction.commit();
        }
        applying = false;
        if (!committed) {
            // The notes are here in memory: the collection stores them again (and keeps trying);
            // the next pass compares what it finds.
            notes.save();
            // Nothing of it is kept as taken: the notes may never reach the disk, and a note
            // kept as taken but missing here would count as deleted here.
            p.records.clear();
            p.conflictCopies.clear();
            p.unreadable.clear();
            SyncFailure f;
            f.kind = SyncFailure::Kind::Folder;
            f.detail = store.lastError();
            fail(f);
            finish();
            return;
        }
        p.records.clear();
        p.conflictCopies.clear();
        p.unreadable.clear();
        if (!conflictKeys.isEmpty()) {
            p.againIn = 0; // the kept other versions go there
        }
    }
    if (!pass) {
        return;
    }
    for (const QString& key : std::as_const(conflictKeys)) {
        Q_EMIT q->conflictKept(key);
    }
    write();
}

void SyncEngine::Private::write()
{
    Pass& p = *pass;
    for (const StoreRequest& request : std::as_const(p.stores)) {
        enqueue([this, request] { storeNote(request); });
    }
    for (const RemoveRequest& request : std::as_const(p.removes)) {
        enqueue([this, request] { removeNote(request); });
    }
    for (const SyncFile& file : std::as_const(p.copyRemovals)) {
        enqueue([this, file] {
            target->remove(file.name, file.version,
                           answer<SyncWrite>([this, file](const SyncWrite& result) {
                               if (!result.failure.failed() ||
                                   result.failure.kind == SyncFailure::Kind::NotFound) {
                                   pass->conflictCopies.insert(file.name, std::nullopt);
                               } else if (!isPassing(result.failure)) {
                                   fail(result.failure);
                               }
                           }));
        });
    }
    p.whenIdle = [this] { finish(); };
}

void SyncEngine::Private::removeNote(const RemoveRequest& request)
{
    target->remove(SyncNote::fileName(request.syncId), request.ifMatch,
                   answer<SyncWrite>([this, request](const SyncWrite& result) {
                       if (!result.failure.failed() ||
                           result.failure.kind == SyncFailure::Kind::NotFound) {
                           pass->records.insert(request.syncId, std::nullopt);
                       } else if (result.failure.kind == SyncFailure::Kind::Precondition) {
                           removeRefused(request);
                       } else {
                           fail(result.failure);
                       }
                   }));
}

void SyncEngine::Private::removeRefused(const RemoveRequest& request)
{
    // Changed there since: it comes back with the next pass. Unchanged, under another name of
    // its version: removed with that one.
    enqueue([this, request] {
        target->fetch(SyncNote::fileName(request.syncId),
                      answer<SyncFetch>([this, request](const SyncFetch& result) {
                          if (result.failure.kind == SyncFailure::Kind::NotFound) {
                              pass->records.insert(request.syncId, std::nullopt);
                              return;
                          }
                          if (failedRequest(result.failure)) {
                              return;
                          }
                          const SyncNote::Parsed parsed = SyncNote::fromJson(result.body);
                          if (!parsed.note ||
                              SyncNote::contentHash(*parsed.note) != request.keptHash) {
                              pass->againIn = 0;
                          } else if (!isWeak(result.version) && !request.retried &&
                                     result.version != request.ifMatch) {
                              RemoveRequest again = request;
                              again.ifMatch = result.version;
                              again.retried = true;
                              enqueue([this, again] { removeNote(again); });
                          } else {
                              later(WeakVersionPauseMs);
                          }
                      }));
    });
}

void SyncEngine::Private::later(int ms)
{
    if (pass->againIn < 0 || pass->againIn > ms) {
        pass->againIn = ms;
    }
}

void SyncEngine::Private::storeNote(const StoreRequest& request)
{
    target->store(
        SyncNote::fileName(request.syncId),
        SyncNote::toJson(request.note, QDateTime::currentDateTimeUtc()), request.ifMatch,
        answer<SyncWrite>([this, request](const SyncWrite& result) { stored(request, result); }));
}

void SyncEngine::Private::stored(const StoreRequest& request, const SyncWrite& result)
{
    if (!result.failure.failed()) {
        pass->records.insert(request.syncId, SyncState::Record{result.version, request.hash});
        return;
    }
    if (result.failure.kind == SyncFailure::Kind::Precondition) {
        storeRefused(request);
        return;
    }
    fail(result.failure);
}

void SyncEngine::Private::storeRefused(const StoreRequest& request)
{
    // The file is not the version this pass took it for: what it holds decides, never a blind
    // overwrite.
    const QString name = SyncNote::fileName(request.syncId);
    enqueue([this, request, name] {
        target->fetch(name, answer<SyncFetch>([this, request](const SyncFetch& result) {
                          if (failedRequest(result.failure)) {
                              return;
                          }
                          const SyncNote::Parsed parsed = SyncNote::fromJson(result.body);
                          const QByteArray remoteHash =
                              parsed.note ? SyncNote::contentHash(*parsed.note) : QByteArray();
                          if (parsed.note && remoteHash == request.hash) {
                              // It holds this version already.
                              pass->records.insert(request.syncId,
                                                   SyncState::Record{result.version, remoteHash});
                          } else if (parsed.note && request.keptHash &&
                                     remoteHash == *request.keptHash) {
                              // Unchanged there since the last pass, under another name of its
                              // version (a weak one that the server takes for no match).
                              if (!isWeak(result.version) && !request.retried &&
                                  result.version != request.ifMatch) {
                                  StoreRequest again = request;
                                  again.ifMatch = result.version;
                                  again.retried = true;
                                  enqueue([this, again] { storeNote(again); });
                              } else {
                                  later(WeakVersionPauseMs);
                              }
                          } else {
                              // Changed there meanwhile (or not readable): the next pass sees
                              // both changes and keeps both versions.
                              pass->againIn = 0;
                          }
                      }));
    });
}

void SyncEngine::Private::finish()
{
    if (!pass) {
        return;
    }
    // What the requests answered is kept even when the pass failed: those files are as written.
    if (!pass->records.isEmpty() || !pass->conflictCopies.isEmpty()) {
        store.setDurableCommits(true);
        const bool ok = notes.store().writeBeside([this] {
            StoreTransaction transaction(store);
            return state.writeRecords(pass->records) &&
                   state.writeFiles(SyncState::FileList::ConflictCopies, pass->conflictCopies) &&
                   transaction.commit();
        });
        if (!ok && !pass->failure.failed()) {
            SyncFailure f;
            f.kind = SyncFailure::Kind::Folder;
            f.detail = store.lastError();
            pass->failure = f;
        }
    }
    const std::unique_ptr<Pass> done = std::move(pass);
    if (done->failure.failed()) {
        lastFailure = done->failure;
        setState(State::Failing);
        const bool first = !told.contains(lastFailure.kind);
        told.insert(lastFailure.kind);
        retryTimer.start(nextRetry);
        nextRetry = qMin(nextRetry * 2, MaxRetryDelayMs);
        if (first) {
            Q_EMIT q->failed(lastFailure);
        }
        Q_EMIT q->passFinished(false);
    } else {
        lastFailure = SyncFailure();
        told.clear();
        nextRetry = retryDelay;
        lastSuccess = QDateTime::currentDateTimeUtc();
        // Only a moment of the tray's tooltip: no reason to wait for the disk.
        store.setDurableCommits(false);
        notes.store().writeBeside([this] { return state.setLastSuccess(lastSuccess); });
        store.setDurableCommits(true);
        setState(State::Idle);
        Q_EMIT q->passFinished(true);
        // What a pass left for the next one follows at once, but not over and over: a file
        // that a listing names and a request never finds must not keep the engine busy.
        if (done->againIn < 0) {
            followUps = 0;
        } else if (followUps < MaxFollowUps) {
            ++followUps;
            if (done->againIn == 0) {
                wanted = true;
            } else if (!wanted) {
                retryTimer.start(done->againIn);
            }
        } // else the passes every interval go on with it
    }
    if (wanted && target && !pass) {
        requestPass();
    }
}

SyncEngine::SyncEngine(NoteCollection& notes, NoteTrash& trash, StoreDatabase& store,
                       QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this, notes, trash, store))
{
    d->intervalTimer.setInterval(d->interval);
    connect(&d->intervalTimer, &QTimer::timeout, this, [this] {
        // While failing, the pauses after failures decide.
        if (d->current != State::Failing) {
            d->requestPass();
        }
    });
    d->changeTimer.setSingleShot(true);
    connect(&d->changeTimer, &QTimer::timeout, this, [this] { d->requestPass(); });
    d->retryTimer.setSingleShot(true);
    connect(&d->retryTimer, &QTimer::timeout, this, [this] { d->requestPass(); });

    auto changed = [this] {
        if (!d->applying && d->target && d->started && d->current != State::Failing) {
            d->changeTimer.start(d->changeDelay);
        }
    };
    connect(&notes, &NoteCollection::noteAdded, this, changed);
    connect(&notes, &NoteCollection::noteChanged, this, [this, changed](const QString& key) {
        // A window moved or resized changes nothing that is shared: no pass for it.
        const std::optional<NoteData> now = d->notes.note(key);
        const auto seen = d->seenHashes.constFind(key);
        if (now && seen != d->seenHashes.cend() && *seen == SyncNote::contentHash(*now)) {
            return;
        }
        if (now) {
            d->seenHashes.insert(key, SyncNote::contentHash(*now));
        }
        changed();
    });
    connect(&notes, &NoteCollection::noteRemoved, this, changed);
    connect(&notes, &NoteCollection::reset, this, [this] {
        // Every note may be another one now (or gone, at the end of a run): what the pass
        // under way found no longer holds.
        if (d->pass) {
            d->abortPass();
            d->setState(State::Idle);
            d->wanted = true;
        }
        if (d->target && d->started) {
            d->changeTimer.start(d->changeDelay);
        }
    });
}

SyncEngine::~SyncEngine()
{
    d->abortPass();
}

void SyncEngine::setTarget(std::unique_ptr<SyncTarget> target)
{
    d->abortPass();
    d->target = std::move(target);
    d->wanted = false;
    d->told.clear();
    d->lastFailure = SyncFailure();
    d->nextRetry = d->retryDelay;
    d->retryTimer.stop();
    d->changeTimer.stop();
    if (!d->target) {
        d->lastSuccess = QDateTime();
        d->setState(State::Off);
        return;
    }
    const QString description = d->target->description();
    if (d->state.keptFor() != description) {
        d->notes.store().writeBeside([&] { return d->state.startAfresh(description); });
    }
    d->lastSuccess = d->state.lastSuccess();
    d->setState(State::Idle);
    if (d->started) {
        d->requestPass();
    }
}

SyncTarget* SyncEngine::target() const
{
    return d->target.get();
}

void SyncEngine::setMayRun(std::function<bool()> mayRun)
{
    d->mayRun = std::move(mayRun);
}

void SyncEngine::mayRunChanged()
{
    if (!d->mayRunNow()) {
        return;
    }
    if (d->pass && d->pass->waitingToApply) {
        d->apply();
        d->pump(); // the requests that follow
    } else if (d->wanted && !d->pass) {
        d->requestPass();
    }
}

void SyncEngine::start()
{
    d->started = true;
    d->intervalTimer.start(d->interval);
    // When the network comes back, the notes changed meanwhile go at once.
    if (!d->watchingNetwork &&
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        d->watchingNetwork = true;
        d->reachability = QNetworkInformation::instance()->reachability();
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) {
                    using R = QNetworkInformation::Reachability;
                    const bool back =
                        (r == R::Online || r == R::Site) &&
                        (d->reachability == R::Disconnected || d->reachability == R::Local);
                    d->reachability = r;
                    if (back) {
                        d->requestPass();
                    }
                });
    }
    d->requestPass();
}

void SyncEngine::syncNow()
{
    d->requestPass();
}

SyncEngine::State SyncEngine::state() const
{
    return d->current;
}

QDateTime SyncEngine::lastSuccess() const
{
    return d->lastSuccess;
}

SyncFailure SyncEngine::lastFailure() const
{
    return d->lastFailure;
}

void SyncEngine::setChangeDelay(int ms)
{
    d->changeDelay = ms;
}

void SyncEngine::setInterval(int ms)
{
    d->interval = ms;
    d->intervalTimer.setInterval(ms);
}

void SyncEngine::setRetryDelay(int ms)
{
    d->retryDelay = ms;
    d->nextRetry = ms;
}
