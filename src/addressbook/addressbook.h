#pragma once

#include "addressbook/addressbookentry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// Who may put notes on this desktop over the network. The stored numbers are these values.
enum class ReceiveFrom : int {
    Everyone = 0,    // every computer of the network (the behaviour of earlier versions)
    AddressBook = 1, // only computers whose address an entry of the address book resolves to
    Nobody = 2,      // no one: the listener is closed
};

// The computers the user sends notes to, in the order they were added, each filed under its
// name. Names compare without letter case (PC1 and pc1 are the same name) and are never empty,
// so every entry can be found, shown and removed again by its name.
//
// The book also holds the receive setting, since the address book dialog offers it and it is
// stored beside the entries.
class AddressBook : public QObject {
    Q_OBJECT

public:
    explicit AddressBook(QObject* parent = nullptr);

    // Every entry, in insertion order (callers walk it; changes go through the members below).
    const QList<AddressBookEntry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    // The entry filed under the name (compared without letter case), or none.
    std::optional<AddressBookEntry> entry(const QString& pcName) const;
    bool contains(const QString& pcName) const;

    // Files the entry under its name at the end. False, and nothing changes, when the name is
    // empty or already taken.
    bool add(const AddressBookEntry& entry);
    // False when no entry has that name.
    bool remove(const QString& pcName);
    // Gives the entry a new name: it is removed and added again under the new name, so it moves
    // to the end. False, and nothing changes, when there is no entry under oldName or newName
    // is empty or taken by an entry (the entry itself counts: pc1 cannot become PC1).
    bool rename(const QString& oldName, const QString& newName);
    // Changes the address or the comment of the entry filed under the name; false when there is
    // none.
    bool setIp(const QString& pcName, const QString& ip);
    bool setComment(const QString& pcName, const QString& comment);
    // Replaces every entry; entries with an empty name or a name already taken by an earlier
    // one are dropped.
    void setEntries(const QList<AddressBookEntry>& entries);

    // Goes up by one with every change of the entries or of the receive setting, so an owner
    // can tell whether there is something new to store since it last looked.
    quint64 revision() const { return m_revision; }

    ReceiveFrom receiveFrom() const { return m_receiveFrom; }
    void setReceiveFrom(ReceiveFrom receiveFrom);

Q_SIGNALS:
    // After every change of the entries (an addition, a removal, a rename, an edited value).
    void entriesChanged();
    void receiveFromChanged(ReceiveFrom receiveFrom);

private:
    qsizetype indexOf(const QString& pcName) const;
    void changed();

    QList<AddressBookEntry> m_entries;
    quint64 m_revision = 0;
    ReceiveFrom m_receiveFrom = ReceiveFrom::Everyone;
};
