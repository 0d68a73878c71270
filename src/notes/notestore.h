#pragma once

#include "notes/notedata.h"
#include "notes/notesource.h"
#include "notes/storedatabase.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

// The notes and the program's one setting as they survive restarts: the branch
// "HKLM\Software\Tavlin\1.5\" of the store, with the value "Autostart" and one sub-key "Note" + n
// per note, n counted from 0 in the order of the notes. A note key holds the note's thirteen
// values and, where the note has one, its sync id ("SyncId", text).
//
// The store holds the Autostart setting in memory between load() and save(). save() writes in
// one transaction, so the file always holds either the old or the new set of notes.
//
// What goes wrong is reported, never shown: the user interface tells the user (openFailed(),
// saveFailed()).
class NoteStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* ProgramKey = "HKLM\\Software\\Tavlin\\1.5\\";

    // The store in the file at path (empty: the user's store).
    explicit NoteStore(const QString& path = QString(), QObject* parent = nullptr);

    StoreDatabase& database() { return m_database; }
    QString path() const { return m_database.path(); }

    // Reads the Autostart setting and every stored note, in the store's order. Each note's key is
    // its position among all sub-keys of the branch. Values a damaged store holds are made safe to
    // show (see sanitized()).
    QList<NoteEntry> load();

    // Writes the sync ids of notes that had none, each into the key of the note that load()
    // gave under that key (valid until the next save), and nothing else; one durable
    // transaction. False when the store refused.
    bool setSyncIds(const QList<QPair<QString, QString>>& idsByKey);

    bool autostart() const { return m_autostart; }
    // Kept in memory; the next save() writes it.
    void setAutostart(bool on) { m_autostart = on; }

    // Writes the branch anew from the notes: afterwards it holds exactly these notes, numbered in
    // their order, and the Autostart setting. Only what changed since the last save is written,
    // with the same result. Returns false when the store refused the write (error: why): the old
    // notes are still there. The first refusal of a run is reported by saveFailed(). While the
    // store cannot be written (StoreDatabase::access() is not Writable: read-only, or an empty
    // stand-in in memory; told once by openFailed()) every save is refused, and each one first
    // looks whether the file can be written again (StoreDatabase::ensureWritable()): the first
    // that can writes the whole branch.
    // A durable save has returned only once it is on the disk; a save of places only
    // (Commit::PlacesOnly: windows moved or resized) may leave the sync to the next moment the
    // store is quiet.
    enum class Commit { Durable, PlacesOnly };
    bool save(const QList<NoteData>& notes, QString* error = nullptr,
              Commit commit = Commit::Durable);

    // The notes to save, without a copy of them all: how many, and each by its index.
    struct NoteView {
        qsizetype count = 0;
        std::function<const NoteData&(qsizetype)> at;
    };
    // What changed since an earlier save that went through (savedGeneration() right after it):
    // the notes at the indexes in `changed` (below the count that save wrote) and the notes
    // appended behind them; every other note is as that save wrote it. While the branch still
    // holds just what that save wrote, a save given this compares and writes only those notes;
    // otherwise (another save came between, one was refused, the store changed from outside,
    // forgetSavedBranch()) it writes as without it.
    struct Changes {
        quint64 since = 0;
        QSet<qsizetype> changed;
    };
    // The same as save() above; `changes` (may be null) only spares work, never changes the
    // result.
    bool save(const NoteView& notes, const Changes* changes, QString* error = nullptr,
              Commit commit = Commit::Durable);
    // Names the last save that went through while the branch still holds what it wrote; 0 when
    // there is none (none yet, refused, forgotten, the store changed since).
    quint64 savedGeneration() const
    {
        return m_saved.valid && m_saved.changeCount == m_database.changeCount() ? m_saved.generation
                                                                                : 0;
    }

    // The program is ending: after its last save the notes leave memory, and a handler still
    // waiting further down the stack must not save that empty state over them. Saves after this
    // write nothing.
    void stopSaving() { m_savingStopped = true; }
    bool isSavingStopped() const { return m_savingStopped; }

    // Makes the next save rewrite the whole branch instead of only what changed since the last one.
    void forgetSavedBranch() { m_saved.valid = false; }
    // Runs `work`, which writes only outside the program's branch (the trash, what is kept of a
    // target the notes are kept in step with): the branch stays as the last save wrote it, so
    // that the next save still writes only what changed. Returns what `work` returns.
    bool writeBeside(const std::function<bool()>& work);

    // Further contents of the branch (the address book) load and save with the notes, in the same
    // transaction; `save` runs inside it after the notes are written, and replaces what it wrote
    // before (the keys it owns). `revision` changes whenever those contents change: while it
    // stays, a save leaves them as the last save wrote them.
    void setBranchExtension(std::function<void(const class Registry&)> load,
                            std::function<void(const class Registry&)> save,
                            std::function<quint64()> revision);

signals:
    // The file could not be used when the store opened it (at its first operation, normally the
    // first load, or the first after database().close()): it was set aside, or is left alone and
    // this run keeps its notes in memory. Emitted before that operation goes on, with what the
    // user is to be told.
    void openFailed(const QString& title, const QString& text);
    // The first save of this run that the store refused, with what the user is to be told; the
    // saves after it that fail too are not reported again, so that the user is not drowned in
    // messages while every change tries once more. Emitted from within save(), which may run
    // inside a socket handler (a note received): a receiver that shows a box queues it.
    void saveFailed(const QString& title, const QString& text);

private:
    // `whole`: the same notes as a list, kept as what the branch holds instead of a copy.
    bool save(const NoteView& notes, const Changes* changes, const QList<NoteData>* whole,
              QString* error, Commit commit);

    // What the last save wrote, valid while the store has not changed since.
    struct SavedBranch {
        bool valid = false;
        quint64 changeCount = 0;
        bool autostart = false;
        QList<NoteData> notes;
        quint64 extensionRevision = 0;
        // Whether the extension wrote keys of its own (behind the notes' keys) or only values.
        bool extensionHasKeys = true;
        // Counts the saves that went through (never 0 once one did).
        quint64 generation = 0;
    };

    StoreDatabase m_database;
    bool m_autostart = false;
    bool m_savingStopped = false;
    bool m_failureReported = false;
    SavedBranch m_saved;
    quint64 m_saveGenerations = 0;
    std::function<void(const Registry&)> m_loadExtension;
    std::function<void(const Registry&)> m_saveExtension;
    std::function<quint64()> m_extensionRevision;
};
