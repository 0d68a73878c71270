#pragma once

#include "notes/notedata.h"

#include <QDateTime>
#include <QList>
#include <optional>

class StoreDatabase;

// Deleted notes, kept in the store file so that "Gelöschte Notiz wiederherstellen" can bring them
// back, newest first: at most 100 notes, each for 30 days.
//
// They live in the key tree outside the program's branch (which every save rewrites), below
// "HKCU\Software\Tavlin\Papierkorb": one sub-key "Note" + n per deleted note, in the order of
// deletion, with the note's thirteen values under the same names and types as in the program's
// branch, the deletion time ("DeletionTime", ISO 8601 text in UTC), the note's former index in
// the collection ("Position", integer) and, where it had one, its sync id ("SyncId", text): a
// note brought back is the same note on every computer it is kept in step with.
class NoteTrash {
public:
    static constexpr int MaxNotes = 100;
    static constexpr int KeepDays = 30;

    struct Entry {
        NoteData note;
        QDateTime deleted;
        // The note's index in the collection when it was deleted (-1 unknown).
        int position = -1;
        bool operator==(const Entry&) const = default;
    };

    explicit NoteTrash(StoreDatabase& store);

    // Keeps a deleted note; notes older than 30 days, and the oldest beyond 100, are dropped.
    // False when the store could not be written (the trash then is as before).
    bool push(const NoteData& note, const QDateTime& deleted, int position = -1);
    // Takes the most recently deleted note out of the trash.
    std::optional<Entry> pop();
    // The most recently deleted note, left in the trash.
    std::optional<Entry> peek() const;
    // Forgets the notes deleted more than 30 days before now.
    void expire(const QDateTime& now);
    bool isEmpty() const;
    // Read from the store once, then kept by this object's own writes (the tray menu asks at
    // every refresh); read anew whenever the store may hold what this object did not write
    // (StoreDatabase::reloadCount(): reopened, a backup restored, a transaction undone).
    int count() const;
    // Every kept note, oldest first.
    QList<Entry> entries() const;

private:
    // Remembers the count the trash holds now (after a write of its own that went through).
    void keepCount(int count) const;

    StoreDatabase& m_store;
    mutable std::optional<int> m_count;
    // The store's reloadCount() when m_count was right.
    mutable quint64 m_countReloads = 0;
};
