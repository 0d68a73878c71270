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

// What the export, print, e-mail and network commands read of the notes: the board offers it,
// tests offer a plain list.
class NoteSource {
public:
    virtual ~NoteSource() = default;
    // Every note with its key, in collection order.
    virtual QList<NoteEntry> noteEntries() const = 0;
    // The note filed under the key, or none when it has been deleted meanwhile.
    virtual std::optional<NoteData> note(const QString& key) const = 0;
};

// Where imported and handed-over notes go: the board gives each the next key, shows it, then
// saves once and applies the stacking of all notes.
class NoteSink {
public:
    virtual ~NoteSink() = default;
    virtual void addNotes(const QList<NoteData>& notes) = 0;
};
