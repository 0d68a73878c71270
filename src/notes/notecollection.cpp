/*
 * Keeps notes in insertion order and finds them by a linear, case-sensitive scan of their keys,
 * which the lookups by key share through indexOf. Entries hold the window through a QPointer, so a
 * note destroyed elsewhere leaves its entry behind with a null pointer. Such an entry still counts
 * and keeps its key taken until Remove or Clear drops it.
 */
#include "notes/notecollection.h"

#include "notewindow/frmnote.h"

void NoteCollection::Add(frmNote* note, const QString& key)
{
    if (indexOf(key) >= 0) {
        return; // keys are unique; a second note under the same key would be lost later
    }
    m_entries.append({key, note});
}

bool NoteCollection::Remove(const QString& key)
{
    const qsizetype i = indexOf(key);
    if (i < 0) {
        return false;
    }
    m_entries.removeAt(i);
    return true;
}

frmNote* NoteCollection::Item(const QString& key) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : m_entries.at(i).note.data();
}

bool NoteCollection::Contains(const QString& key) const
{
    return indexOf(key) >= 0;
}

frmNote* NoteCollection::At(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).note.data() : nullptr;
}

QString NoteCollection::KeyAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).key : QString();
}

QList<frmNote*> NoteCollection::Items() const
{
    QList<frmNote*> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries) {
        // Entries whose window is gone are skipped, so the list can be shorter than Count().
        if (e.note) {
            out.append(e.note.data());
        }
    }
    return out;
}

qsizetype NoteCollection::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).key == key) {
            return i;
        }
    }
    return -1;
}
