#pragma once

#include "notes/notedata.h"

#include <QList>
#include <QString>
#include <optional>

// A note as the commands that choose notes see it: its key in the collection and its values.
struct NoteEntry {
    QString key;
    NoteData data;
    bool operator==(const NoteEntry&) const = default;
};

// What the export, print, e-mail, network and search commands read of the notes: the note
// collection offers it, tests offer a plain list.
class NoteSource {
public:
    virtual ~NoteSource() = default;
    // Every note with its key, in collection order.
    virtual QList<NoteEntry> noteEntries() const = 0;
    // The note filed under the key, or none when it has been deleted meanwhile.
    virtual std::optional<NoteData> note(const QString& key) const = 0;
};

// Notes in a plain list under the keys 1, 2, ... in the order they were added: a note source that
// is not the collection (the notes of export files for the one-shot print; tests).
class NoteList final : public NoteSource {
public:
    NoteList() = default;
    explicit NoteList(const QList<NoteData>& notes);

    QList<NoteEntry> noteEntries() const override { return m_entries; }
    std::optional<NoteData> note(const QString& key) const override;

    // Adds a note under the next key and returns the key.
    QString add(const NoteData& data);
    QString add(const QString& text);
    void remove(const QString& key);
    void clear() { m_entries.clear(); }

private:
    QList<NoteEntry> m_entries;
    int m_lastKey = 0;
};

// Where imported and handed-over notes go: the board gives each the next key, shows it, then
// saves once and applies the stacking of all notes.
class NoteSink {
public:
    virtual ~NoteSink() = default;
    virtual void addNotes(const QList<NoteData>& notes) = 0;
};
