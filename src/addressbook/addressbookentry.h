#pragma once

#include <QString>

// One computer of the network address book. The entry checks nothing; the address book keeps
// the names unique.
struct AddressBookEntry {
    // The name under which the user knows the computer; the entry's key in the address book.
    QString pcName;
    // The network name or dotted IPv4 address the program connects to.
    QString ip;
    // Free text.
    QString comment;

    bool operator==(const AddressBookEntry&) const = default;
};
