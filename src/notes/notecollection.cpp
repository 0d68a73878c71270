#include "notes/notecollection.h"

#include "notes/notestore.h"

namespace {

// How long a refused save waits before it is tried again when nothing changes meanwhile: a store
// that can be written again (a disk with room, a folder back in place) gets the notes without the
// user doing anything, and a store that stays unusable is asked rarely.
constexpr int RetryIntervalMs = 30000;

} // namespace

NoteCollection::NoteCollection(NoteStore& store, QObject* parent) : QObject(parent), m_store(store)
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryIntervalMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (!m_store.isSavingStopped()) {
            save();
        }
    });
    // A zero timer fires once the event loop has worked off what it found ready: the lines of
    // every connection that had data, so that notes finished on several connections at once
    // share the commit.
    m_groupCommitTimer.setSingleShot(true);
    m_groupCommitTimer.setInterval(0);
    connect(&m_groupCommitTimer, &QTimer::timeout, this, [this] {
        if (!m_awaitingCommit.isEmpty()) {
            save();
        }
    });
}

QStringList NoteCollection::keys() const
{
    QStringList out;
    out.reserve(m_notes.size());
    for (const Entry& e : m_notes) {
        out.append(e.key);
    }
    return out;
}

int NoteCollection::indexOf(const QString& key) const
{
    // Asked for every note by whoever walks all notes (which are shown, which are in the tray):
    // a walk over the list for each would make such a pass grow with the square of the notes.
    if (m_positions.size() != m_notes.size()) {
        m_positions.clear();
        m_positions.reserve(m_notes.size());
        for (qsizetype i = 0; i < m_notes.size(); ++i) {
            m_positions.insert(m_notes.at(i).key, i);
        }
    }
    return static_cast<int>(m_positions.value(key, -1));
}

void NoteCollection::appendEntry(const QString& key, const NoteData& data)
{
    if (m_positions.size() == m_notes.size()) {
        m_positions.insert(key, m_notes.size());
    }
    m_notes.append({key, data, false});
    m_notes.last().data.syncId = freeSyncId(data.syncId);
    m_syncKeys.insert(m_notes.last().data.syncId, key);
}

QString NoteCollection::freeSyncId(const QString& wanted) const
{
    if (!wanted.isEmpty() && !m_syncKeys.contains(wanted)) {
        return wanted;
    }
    return newSyncId();
}

void NoteCollection::positionsChanged()
{
    m_positions.clear();
    // Notes moved to other indexes: the next save compares them all.
    ++m_changeCount;
    m_savedGeneration = 0;
    m_changedSince.clear();
}

void NoteCollection::markChanged(qsizetype i)
{
    ++m_changeCount;
    if (m_savedGeneration == 0) {
        return;
    }
    m_changedSince.insert(i);
    // Past a quarter of the notes a comparison of all of them costs no more.
    if (m_changedSince.size() > m_notes.size() / 4 + 8) {
        m_savedGeneration = 0;
        m_changedSince.clear();
    }
}

QList<NoteEntry> NoteCollection::noteEntries() const
{
    QList<NoteEntry> out;
    out.reserve(m_notes.size());
    for (const Entry& e : m_notes) {
        out.append({e.key, e.data});
    }
    return out;
}

std::optional<NoteData> NoteCollection::note(const QString& key) const
{
    const int i = indexOf(key);
    if (i < 0) {
        return std::nullopt;
    }
    return m_notes.at(i).data;
}

bool NoteCollection::isInTray(const QString& key) const
{
    const int i = indexOf(key);
    return i >= 0 && m_notes.at(i).inTray;
}

int NoteCollection::visibleCount() const
{
    int n = 0;
    for (const Entry& e : m_notes) {
        // A received note still without its window comes onto the desktop.
        if (!e.inTray) {
            ++n;
        }
    }
    return n;
}

void NoteCollection::forgetMinimized(const QString& key)
{
    if (m_minimizedByAll) {
        m_minimizedByAll->removeAll(key);
    }
}

void NoteCollection::setInTray(const QString& key, bool inTray)
{
    const int i = indexOf(key);
    if (i < 0) {
        return;
    }
    if (!inTray) {
        forgetMinimized(key);
    }
    if (m_notes.at(i).inTray == inTray) {
        return;
    }
    m_notes[i].inTray = inTray;
    Q_EMIT trayChanged(key);
}

void NoteCollection::minimizeAll()
{
    QStringList hidden;
    for (Entry& e : m_notes) {
        if (!e.inTray) {
            e.inTray = true;
            hidden.append(e.key);
        }
    }
    m_minimizedByAll = hidden;
    for (const QString& key : hidden) {
        Q_EMIT trayChanged(key);
    }
}

void NoteCollection::unMinimizeAll()
{
    // Only notes that still exist come back; a handler of the announcement may delete one.
    const QStringList hidden = m_minimizedByAll.value_or(QStringList());
    m_minimizedByAll.reset();
    for (const QString& key : hidden) {
        setInTray(key, false);
    }
}

void NoteCollection::load(const QSizeF& largest, const QSizeF& smallest)
{
    // Notes still waiting for their commit are not stored, and they leave memory now.
    answerAwaitingCommit(false);
    m_pending = PendingChange::None;
    m_notes.clear();
    positionsChanged();
    m_arrivals.clear();
    m_minimizedByAll.reset();
    m_syncKeys.clear();
    QList<QPair<QString, QString>> newIds;
    for (const NoteEntry& stored : m_store.load()) {
        NoteData data = stored.data;
        if (!largest.isEmpty()) {
            data.width = qMin(data.width, largest.width());
            data.height = qMin(data.height, largest.height());
        }
        if (!smallest.isEmpty()) {
            data.width = qMax(data.width, smallest.width());
            data.height = qMax(data.height, smallest.height());
        }
        appendEntry(stored.key, data);
        m_lastKeyNumber = stored.key.toInt();
        if (m_notes.last().data.syncId != stored.data.syncId) {
            newIds.append({stored.key, m_notes.last().data.syncId});
        }
    }
    // Only the ids: the store keeps everything else as it was until the next save. A store that
    // cannot be written gets them with the first save it takes.
    if (!newIds.isEmpty() && m_store.database().access() == StoreDatabase::Access::Writable &&
        !m_store.isSavingStopped()) {
        m_store.setSyncIds(newIds);
    }
    Q_EMIT reset();
}

void NoteCollection::clear()
{
    answerAwaitingCommit(false);
    m_notes.clear();
    positionsChanged();
    m_syncKeys.clear();
    m_arrivals.clear();
    m_minimizedByAll.reset();
    Q_EMIT reset();
}

bool NoteCollection::save(QString* error)
{
    // The store reads the notes where they are; told what changed since the last save it took,
    // it looks at only those.
    const NoteStore::NoteView values{
        m_notes.size(), [this](qsizetype n) -> const NoteData& { return m_notes.at(n).data; }};
    NoteStore::Changes changes;
    if (m_savedGeneration != 0) {
        changes.since = m_savedGeneration;
        changes.changed = std::exchange(m_changedSince, {});
    }
    QString reason;
    // Only places changed (a window moved): the sync may follow a moment later. Everything else
    // is on the disk when the save returns.
    const bool durable = m_pending != PendingChange::Places;
    const quint64 changeCount = m_changeCount;
    const bool ok =
        m_store.save(values, m_savedGeneration != 0 ? &changes : nullptr, &reason,
                     durable ? NoteStore::Commit::Durable : NoteStore::Commit::PlacesOnly);
    // A refused save leaves the branch unknown: the next one writes it all; so does a change
    // made meanwhile (by a handler of the store's signals), which the save may not hold.
    m_savedGeneration = ok && changeCount == m_changeCount ? m_store.savedGeneration() : 0;
    m_changedSince.clear();
    if (ok) {
        m_pending = PendingChange::None;
    }
    if (error) {
        *error = reason;
    }
    // Tried again until the store takes it; a save that succeeds has written everything.
    if (ok || m_store.isSavingStopped()) {
        m_retryTimer.stop();
    } else {
        m_retryTimer.start();
    }
    Q_EMIT saved(ok);
    if (!ok) {
        Q_EMIT saveFailed(reason);
    }
    // This save wrote every note there is, the received ones waiting for their commit too. A
    // save of places only does not wait for the disk and answers none of them (none is made
    // while a received note waits: its arrival is a change of values).
    if (durable) {
        answerAwaitingCommit(ok);
    }
    return ok;
}

void NoteCollection::answerAwaitingCommit(bool stored)
{
    m_groupCommitTimer.stop();
    // A sender answered here may finish its next note at once: that one waits for the next
    // commit.
    for (const StoredCallback& callback : std::exchange(m_awaitingCommit, {})) {
        if (callback) {
            callback(stored);
        }
    }
}

QString NoteCollection::nextKey()
{
    ++m_lastKeyNumber;
    return QString::number(m_lastKeyNumber);
}

QStringList NoteCollection::add(const QList<NoteData>& notes)
{
    QStringList added;
    added.reserve(notes.size());
    for (const NoteData& data : notes) {
        const QString key = nextKey();
        appendEntry(key, data);
        added.append(key);
    }
    m_pending = PendingChange::Values;
    save();
    for (const QString& key : std::as_const(added)) {
        Q_EMIT noteAdded(key);
    }
    return added;
}

QString NoteCollection::insert(const NoteData& note, int position)
{
    const QString key = nextKey();
    const qsizetype at =
        position < 0 ? m_notes.size() : qMin(static_cast<qsizetype>(position), m_notes.size());
    m_notes.insert(at, {key, note, false});
    m_notes[at].data.syncId = freeSyncId(note.syncId);
    m_syncKeys.insert(m_notes.at(at).data.syncId, key);
    positionsChanged();
    m_pending = PendingChange::Values;
    save();
    Q_EMIT noteAdded(key);
    return key;
}

bool NoteCollection::change(const QString& key, const NoteData& note)
{
    const int i = indexOf(key);
    if (i < 0) {
        return false;
    }
    NoteData& data = m_notes[i].data;
    const QString syncId = data.syncId;
    data = note;
    data.syncId = syncId;
    markChanged(i);
    m_pending = PendingChange::Values;
    const bool ok = save();
    // The save may have run other handlers (a message box): the note may be gone since.
    if (contains(key)) {
        Q_EMIT noteChanged(key);
    }
    return ok;
}

void NoteCollection::setGeometry(const QString& key, const QRectF& twips)
{
    const int i = indexOf(key);
    if (i < 0) {
        return;
    }
    NoteData& data = m_notes[i].data;
    if (data.geometry() == twips) {
        return;
    }
    data.setGeometry(twips);
    markChanged(i);
    if (m_pending == PendingChange::None) {
        m_pending = PendingChange::Places;
    }
    Q_EMIT noteChanged(key);
}

bool NoteCollection::changeGeometries(const QList<QPair<QString, QRectF>>& geometries)
{
    QStringList changed;
    for (const auto& [key, twips] : geometries) {
        const int i = indexOf(key);
        if (i >= 0) {
            m_notes[i].data.setGeometry(twips);
            markChanged(i);
            changed.append(key);
        }
    }
    if (m_pending == PendingChange::None) {
        m_pending = PendingChange::Places;
    }
    const bool ok = save();
    for (const QString& key : std::as_const(changed)) {
        if (contains(key)) {
            Q_EMIT noteChanged(key);
        }
    }
    return ok;
}

bool NoteCollection::remove(const QString& key)
{
    const int i = indexOf(key);
    if (i < 0) {
        return false;
    }
    m_syncKeys.remove(m_notes.at(i).data.syncId);
    m_notes.removeAt(i);
    positionsChanged();
    m_arrivals.removeAll(key);
    // A deleted note must never come back through the undo of "minimize all".
    forgetMinimized(key);
    Q_EMIT noteRemoved(key);
    m_pending = PendingChange::Values;
    return save();
}

bool NoteCollection::remove(const QStringList& keys)
{
    QStringList removed;
    for (const QString& key : keys) {
        const int i = indexOf(key);
        if (i < 0) {
            continue;
        }
        m_syncKeys.remove(m_notes.at(i).data.syncId);
        m_notes.removeAt(i);
        positionsChanged();
        m_arrivals.removeAll(key);
        forgetMinimized(key);
        removed.append(key);
    }
    if (removed.isEmpty()) {
        return true;
    }
    for (const QString& key : std::as_const(removed)) {
        Q_EMIT noteRemoved(key);
    }
    m_pending = PendingChange::Values;
    return save();
}

bool NoteCollection::changeShared(const QList<QPair<QString, NoteData>>& notes)
{
    QStringList changed;
    for (const auto& [key, value] : notes) {
        const int i = indexOf(key);
        if (i < 0) {
            continue;
        }
        NoteData& data = m_notes[i].data;
        const QRectF geometry = data.geometry();
        const QString syncId = data.syncId;
        data = value;
        data.setGeometry(geometry);
        data.syncId = syncId;
        markChanged(i);
        changed.append(key);
    }
    if (changed.isEmpty()) {
        return true;
    }
    m_pending = PendingChange::Values;
    const bool ok = save();
    for (const QString& key : std::as_const(changed)) {
        if (contains(key)) {
            Q_EMIT noteChanged(key);
        }
    }
    return ok;
}

bool NoteCollection::addReceived(const NoteData& note)
{
    const QString key = nextKey();
    NoteData fresh = note;
    fresh.syncId.clear(); // a copy from someone else: another note than theirs
    appendEntry(key, fresh);
    m_arrivals.append(key);
    m_pending = PendingChange::Values;
    const bool stored = save();
    Q_EMIT noteAdded(key);
    return stored;
}

void NoteCollection::receive(const NoteData& note, StoredCallback stored)
{
    const QString key = nextKey();
    NoteData fresh = note;
    fresh.syncId.clear();
    appendEntry(key, fresh);
    m_arrivals.append(key);
    m_pending = PendingChange::Values;
    m_awaitingCommit.append(std::move(stored));
    if (!m_groupCommitTimer.isActive()) {
        m_groupCommitTimer.start();
    }
    Q_EMIT noteAdded(key);
}

QStringList NoteCollection::takeArrivals(qsizetype atMost)
{
    const QStringList first = m_arrivals.first(qBound(qsizetype(0), atMost, m_arrivals.size()));
    m_arrivals.remove(0, first.size());
    QStringList out;
    for (const QString& key : first) {
        if (contains(key)) {
            out.append(key);
        }
    }
    return out;
}

QStringList NoteCollection::takeArrivals()
{
    QStringList out;
    for (const QString& key : std::exchange(m_arrivals, {})) {
        if (contains(key)) {
            out.append(key);
        }
    }
    return out;
}

QStringList NoteCollection::addArrivals(const QList<NoteData>& notes)
{
    QStringList added;
    added.reserve(notes.size());
    for (const NoteData& data : notes) {
        const QString key = nextKey();
        appendEntry(key, data);
        m_arrivals.append(key);
        added.append(key);
    }
    if (added.isEmpty()) {
        return added;
    }
    m_pending = PendingChange::Values;
    save();
    for (const QString& key : std::as_const(added)) {
        Q_EMIT noteAdded(key);
    }
    return added;
}
