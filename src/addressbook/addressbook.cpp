/*
 * Keeps the book as a plain list that indexOf() searches from the front, ignoring letter case;
 * lookups, duplicate checks and edits of single entries rest on that match. Requests are checked
 * first, and a change of the entries then ends in one call of changed(), which raises the revision
 * and emits the signal. The receive setting follows the same pattern with its own signal. Calls
 * that alter nothing stay silent.
 */
#include "addressbook/addressbook.h"

#include <algorithm>

AddressBook::AddressBook(QObject* parent) : QObject(parent) {}

qsizetype AddressBook::indexOf(const QString& pcName) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).pcName.compare(pcName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

std::optional<AddressBookEntry> AddressBook::entry(const QString& pcName) const
{
    const qsizetype i = indexOf(pcName);
    if (i < 0) {
        return std::nullopt;
    }
    return m_entries.at(i);
}

bool AddressBook::contains(const QString& pcName) const
{
    return indexOf(pcName) >= 0;
}

bool AddressBook::add(const AddressBookEntry& entry)
{
    if (entry.pcName.isEmpty() || contains(entry.pcName)) {
        return false;
    }
    m_entries.append(entry);
    changed();
    return true;
}

bool AddressBook::remove(const QString& pcName)
{
    const qsizetype i = indexOf(pcName);
    if (i < 0) {
        return false;
    }
    m_entries.removeAt(i);
    changed();
    return true;
}

bool AddressBook::rename(const QString& oldName, const QString& newName)
{
    const qsizetype i = indexOf(oldName);
    if (i < 0 || newName.isEmpty() || contains(newName)) {
        return false;
    }
    // The checks come first because from here the entry is out of the list. Renaming A to D in A,
    // B, C gives B, C, D and one signal.
    AddressBookEntry renamed = m_entries.takeAt(i);
    renamed.pcName = newName;
    m_entries.append(renamed);
    changed();
    return true;
}

bool AddressBook::setIp(const QString& pcName, const QString& ip)
{
    const qsizetype i = indexOf(pcName);
    if (i < 0) {
        return false;
    }
    // An equal value still returns true, but without a new revision or signal.
    if (m_entries.at(i).ip != ip) {
        m_entries[i].ip = ip;
        changed();
    }
    return true;
}

bool AddressBook::setComment(const QString& pcName, const QString& comment)
{
    const qsizetype i = indexOf(pcName);
    if (i < 0) {
        return false;
    }
    if (m_entries.at(i).comment != comment) {
        m_entries[i].comment = comment;
        changed();
    }
    return true;
}

void AddressBook::setEntries(const QList<AddressBookEntry>& entries)
{
    // Duplicates are judged against the entries kept so far: PC1, an empty name, pc1, PC2 becomes
    // PC1, PC2.
    QList<AddressBookEntry> kept;
    for (const AddressBookEntry& e : entries) {
        const bool taken = std::any_of(kept.cbegin(), kept.cend(), [&](const AddressBookEntry& k) {
            return k.pcName.compare(e.pcName, Qt::CaseInsensitive) == 0;
        });
        if (!e.pcName.isEmpty() && !taken) {
            kept.append(e);
        }
    }
    if (kept != m_entries) {
        m_entries = std::move(kept);
        changed();
    }
}

void AddressBook::setReceiveFrom(ReceiveFrom receiveFrom)
{
    if (receiveFrom == m_receiveFrom) {
        return;
    }
    m_receiveFrom = receiveFrom;
    ++m_revision;
    Q_EMIT receiveFromChanged(receiveFrom);
}

void AddressBook::changed()
{
    // Raised before the signal, so a slot that reads revision() sees the new number.
    ++m_revision;
    Q_EMIT entriesChanged();
}
