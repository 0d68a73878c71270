#pragma once

#include "addressbook/addressbook.h"

class Registry;

// The address book in the program's branch of the store ("HKLM\Software\Tavlin\1.5\"):
//
//   AddressBookEntry<n>\PCName, \IP, \Comment   text values, n = 0, 1, 2, ... in book order
//   ReceiveFrom                                  number: 0 everyone, 1 address book, 2 nobody
//
// The note store calls both inside its own load and save, so notes and address book are
// written in one transaction.

// The name of the receive setting's value in the program key.
inline constexpr const char* ReceiveFromValueName = "ReceiveFrom";

// Deletes every sub-key of the program key whose name begins with "AddressBookEntry" (letter
// case counts), then writes the entries as AddressBookEntry0, 1, ... and the receive setting.
void saveAddressBook(const Registry& registry, const AddressBook& book);

// Replaces the book's entries by those stored under the "AddressBookEntry" sub-keys, in the
// order the store lists them (an entry whose name is empty or already taken is dropped), and
// reads the receive setting (missing or out of range: everyone).
void loadAddressBook(const Registry& registry, AddressBook& book);
