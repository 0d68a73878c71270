#pragma once

#include "notes/notesource.h"

#include <QList>
#include <QString>
#include <optional>

// The notes of a board as a plain list: what the selection dialogs and commands read.
class FakeNoteSource final : public NoteSource {
public:
    QList<NoteEntry> noteEntries() const override { return entries; }
    std::optional<NoteData> note(const QString& key) const override
    {
        for (const NoteEntry& e : entries) {
            if (e.key == key) {
                return e.data;
            }
        }
        return std::nullopt;
    }
    // Adds a note under the next key, as the board does.
    QString add(const QString& text)
    {
        NoteData d;
        d.text = text;
        return add(d);
    }
    QString add(const NoteData& data)
    {
        const QString key = QString::number(++counter);
        entries.append({key, data});
        return key;
    }
    void remove(const QString& key)
    {
        entries.removeIf([&](const NoteEntry& e) { return e.key == key; });
    }
    QList<NoteEntry> entries;
    int counter = 0;
};

// Where imported notes go: the board gives each the next key; here each call is kept.
class FakeNoteSink final : public NoteSink {
public:
    void addNotes(const QList<NoteData>& notes) override { calls.append(notes); }
    QList<QList<NoteData>> calls;
};
