/*
 * Holds notes in a plain list and files each under a number from a counter that neither remove nor
 * clear() resets, so a key is not reused.
 */
#include "notes/notesource.h"

NoteList::NoteList(const QList<NoteData>& notes)
{
    for (const NoteData& n : notes) {
        add(n);
    }
}

std::optional<NoteData> NoteList::note(const QString& key) const
{
    for (const NoteEntry& e : m_entries) {
        if (e.key == key) {
            return e.data;
        }
    }
    return std::nullopt;
}

QString NoteList::add(const NoteData& data)
{
    // After keys 1 and 2, removing 2 still makes the next key 3.
    const QString key = QString::number(++m_lastKey);
    m_entries.append({key, data});
    return key;
}

QString NoteList::add(const QString& text)
{
    NoteData d;
    d.text = text;
    return add(d);
}

void NoteList::remove(const QString& key)
{
    m_entries.removeIf([&](const NoteEntry& e) { return e.key == key; });
}
