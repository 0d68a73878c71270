#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class frmNote;

// An ordered collection of notes under text keys, in insertion order.
class NoteCollection {
public:
    void Add(frmNote* note, const QString& key);
    // Removes the entry; a key that is not there is ignored. Returns whether it was there.
    bool Remove(const QString& key);
    frmNote* Item(const QString& key) const;
    bool Contains(const QString& key) const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    frmNote* At(int index) const;
    QString KeyAt(int index) const;
    // A snapshot in collection order, safe to walk while entries are removed.
    QList<frmNote*> Items() const;
    void Clear() { m_entries.clear(); }

private:
    struct Entry {
        QString key;
        QPointer<frmNote> note;
    };
    qsizetype indexOf(const QString& key) const;
    QList<Entry> m_entries;
};
