#pragma once

#include "notes/notedata.h"
#include "notes/notesource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class NoteStore;

// The notes of a run, the one place their values live: each note value in collection order under
// its key (the decimal text of a note number), whether the note is in the tray, the last key
// number handed out, the notes that "Alle Notizen minimieren" put into the tray (only until its
// undo) and the received notes still waiting for their windows.
//
// Every change is made here first and stored at once through the note store (a move of a window
// only with the next save, see setGeometry); then the change is announced, so that whoever shows
// the notes follows.
//
// Every note here has a sync id (NoteData::syncId) that no other note here holds: a note that
// comes in without one (from an old store, new, imported), or with one another note holds
// already, gets a new one; a received note always gets a new one. A change keeps the note's id.
class NoteCollection : public QObject, public NoteSource {
    Q_OBJECT

public:
    explicit NoteCollection(NoteStore& store, QObject* parent = nullptr);

    NoteStore& store() { return m_store; }
    const NoteStore& store() const { return m_store; }

    int count() const { return static_cast<int>(m_notes.size()); }
    QStringList keys() const;
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // The note's place in collection order, -1 for a key that is not here.
    int indexOf(const QString& key) const;
    // The last key number handed out: a new note gets the next one.
    qint32 lastKeyNumber() const { return m_lastKeyNumber; }

    // NoteSource
    QList<NoteEntry> noteEntries() const override;
    std::optional<NoteData> note(const QString& key) const override;
    // The key of the note with this sync id; empty when none has it.
    QString keyOfSyncId(const QString& syncId) const { return m_syncKeys.value(syncId); }

    // Whether the note is hidden behind its tray icon; how many notes are not.
    bool isInTray(const QString& key) const;
    int visibleCount() const;
    // Puts the note into the tray or takes it back; one taken back is no longer among the notes
    // "minimize all" hid. Nothing is stored: the tray does not survive a restart.
    void setInTray(const QString& key, bool inTray);

    // Notes that "Alle Notizen minimieren" put into the tray and its undo would bring back;
    // whether that undo is pending at all.
    int minimizedByAllCount() const { return m_minimizedByAll ? int(m_minimizedByAll->size()) : 0; }
    bool isMinimizeAllPending() const { return m_minimizedByAll.has_value(); }
    QStringList minimizedByAll() const { return m_minimizedByAll.value_or(QStringList()); }
    // Puts every note not in the tray there and remembers them for the undo.
    void minimizeAll();
    // Takes every note "minimize all" put into the tray that still exists back out of it, then
    // forgets them.
    void unMinimizeAll();

    // Reads the store: every note under its position in the store as its key, none in the tray.
    // A note larger than `largest` or smaller than `smallest` (twips; empty: no limit) is made
    // that large; the store keeps it as it was until the next save. The sync ids given to notes
    // that had none are written into the store at once (nothing else), so that they stay across
    // a restart. Announced as a reset.
    void load(const QSizeF& largest = QSizeF(), const QSizeF& smallest = QSizeF());
    // Every note leaves, in memory only (the store keeps them): the end of a run, or before a
    // store restored from a backup is loaded. Announced as a reset.
    void clear();
    // Writes every note and the settings in one transaction; false when the store refused. After
    // a refusal the values stay here, and the save is tried again with the next change and every
    // retryInterval() until the store takes it.
    bool save(QString* error = nullptr);
    // Whether the last save was refused and a retry is due.
    bool isSavePending() const { return m_retryTimer.isActive(); }
    int retryInterval() const { return m_retryTimer.interval(); }
    void setRetryInterval(int ms) { m_retryTimer.setInterval(ms); }

    // Each note under the next key, appended in order; one save for all. Returns the keys. A
    // note keeps its sync id where no other note holds it.
    QStringList add(const QList<NoteData>& notes);
    QString add(const NoteData& note) { return add(QList<NoteData>{note}).constFirst(); }
    // A note under the next key at this place in the collection (clamped; -1: at the end), then
    // saved. Returns the key. The note keeps its sync id where no other note holds it (a note
    // brought back from the trash is the same note again).
    QString insert(const NoteData& note, int position);
    // The note's new value, stored at once; the note keeps its sync id, whatever `note` holds.
    // False when the key is not here or the store refused.
    bool change(const QString& key, const NoteData& note);
    // New shared values for several notes (everything but the place, the size and the sync id:
    // text, colour, font values, alignment, "always on top", creation time), each note keeping
    // its place, size and id; one save for all. Keys that are not here are passed over. False
    // when the store refused.
    bool changeShared(const QList<QPair<QString, NoteData>>& notes);
    // The note's new place and size (twips), stored with the next save: a window being dragged
    // reports every step, and a save at every step would only wear the disk.
    void setGeometry(const QString& key, const QRectF& twips);
    // New places and sizes of several notes, stored by one save.
    bool changeGeometries(const QList<QPair<QString, QRectF>>& geometries);
    // Takes the note out of the collection (and out of the notes "minimize all" hid), then saves.
    bool remove(const QString& key);
    // The same for several notes, one save for all; keys that are not here are passed over.
    bool remove(const QStringList& keys);

    // A note that came over the network: the next key and the store written at once, so that
    // the sender's "OK" only ever follows a stored note. Returns whether the store took it. The
    // note waits as an arrival until its window is made (takeArrivals).
    bool addReceived(const NoteData& note);
    // The same without waiting for the disk here: the note is among the notes at once (under the
    // next key, announced, an arrival), and every note received in the same pass of the event
    // loop, from one sender or many, is stored by one durable commit once that pass is over, so
    // that a sync of the disk serves them all. `stored` is called once that commit has returned,
    // never before, with whether the store took the note; any durable save made meanwhile (an
    // edit) stores the note as well and answers it at once. Should the notes leave memory first
    // (load(), clear()), it is called with false.
    using StoredCallback = std::function<void(bool stored)>;
    void receive(const NoteData& note, StoredCallback stored);
    // Received notes whose commit is still to come.
    int awaitingCommitCount() const { return static_cast<int>(m_awaitingCommit.size()); }
    // The received notes still without a window, in the order they came.
    int arrivalCount() const { return static_cast<int>(m_arrivals.size()); }
    bool isArriving(const QString& key) const { return m_arrivals.contains(key); }
    // The keys of the notes still arriving that are still here; afterwards none is arriving.
    QStringList takeArrivals();
    // The same for the first `atMost` that came; the others go on arriving.
    QStringList takeArrivals(qsizetype atMost);
    // Notes that came from elsewhere without a window yet (kept in step from another computer):
    // each under the next key, keeping its sync id where no other note holds it, stored by one
    // save and waiting as arrivals, so that whoever shows them places them beside the shown
    // ones as it does received notes. Returns the keys.
    QStringList addArrivals(const QList<NoteData>& notes);

Q_SIGNALS:
    // After the change (and its save, where one is made).
    void noteAdded(const QString& key);
    void noteChanged(const QString& key);
    // Announced before the save: nothing of a note that is gone should be at hand while the
    // store reports a failure.
    void noteRemoved(const QString& key);
    void trayChanged(const QString& key);
    // Every note may have changed: after load() and clear().
    void reset();
    // A save was tried (every value there is went to the store, or failed to).
    void saved(bool ok);
    // The store refused a save; the values stay here and the next save tries again.
    void saveFailed(const QString& error);

private:
    struct Entry {
        QString key;
        NoteData data;
        bool inTray = false;
    };

    QString nextKey();
    // The note's sync id, or a new one where it has none or another note holds it.
    QString freeSyncId(const QString& wanted) const;
    // Every change of the list goes through these, so that indexOf() stays right.
    void appendEntry(const QString& key, const NoteData& data);
    void positionsChanged();
    void forgetMinimized(const QString& key);
    // Tells every received note waiting for its commit whether the store took it.
    void answerAwaitingCommit(bool stored);

    // What changed since the last save the store took: only places and sizes (stored by a
    // save that need not wait for the disk), or other values too.
    enum class PendingChange { None, Places, Values };

    // A note's values changed in place: the next save need write only it (see m_changedSince).
    void markChanged(qsizetype i);

    NoteStore& m_store;
    PendingChange m_pending = PendingChange::None;
    // What changed since the last save the store took (NoteStore::Changes): the store's
    // savedGeneration() after it, and the indexes of the notes changed in place since; notes
    // appended need no mark. 0 when not known (before the first save, after a refusal, a note
    // inserted or removed, a load): the store then compares every note.
    quint64 m_savedGeneration = 0;
    // Counts the changes of notes in place and of their order, so that a save knows whether one
    // came while it ran.
    quint64 m_changeCount = 0;
    QSet<qsizetype> m_changedSince;
    // Runs while a refused save waits to be tried again.
    QTimer m_retryTimer;
    // Runs from a received note to the end of the pass of the event loop it came in: then the
    // notes received meanwhile are stored together.
    QTimer m_groupCommitTimer;
    QList<StoredCallback> m_awaitingCommit;
    QList<Entry> m_notes;
    // Each key's place in m_notes, made again by indexOf() after a change other than an append
    // (as long as it holds fewer entries than m_notes).
    mutable QHash<QString, qsizetype> m_positions;
    // The key of each note by its sync id.
    QHash<QString, QString> m_syncKeys;
    qint32 m_lastKeyNumber = 0;
    std::optional<QStringList> m_minimizedByAll;
    QStringList m_arrivals;
};
