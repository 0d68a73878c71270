#pragma once

#include "addressbook/addressbook.h"
#include "addressbook/addressbookstorage.h"
#include "notes/notestore.h"

// A store file opened as the program opens it: the address book loads and saves with the notes,
// in the same transaction.
struct StoreWithBook {
    explicit StoreWithBook(const QString& path) : store(path)
    {
        store.setBranchExtension([this](const Registry& r) { loadAddressBook(r, book); },
                                 [this](const Registry& r) { saveAddressBook(r, book); },
                                 [this] { return book.revision(); });
    }
    // The notes as load() reads them (the book is read with them).
    QList<NoteData> notes()
    {
        QList<NoteData> out;
        for (const NoteEntry& e : store.load()) {
            out.append(e.data);
        }
        return out;
    }

    NoteStore store;
    AddressBook book;
};
