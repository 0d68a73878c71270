#pragma once

#include <QObject>
#include <QPointer>

class AddressBook;
#include "addressbook/addressbookdialog.h"

// The menu command "Netzwerk-Adressbuch...": the address book dialog in managing mode.
class AddressBookCommand : public QObject {
    Q_OBJECT

public:
    explicit AddressBookCommand(AddressBook& book, QObject* parent = nullptr);

    // The dialog while run() waits for it (tests, and a second request).
    AddressBookDialog* dialog() const { return m_dialog; }

public Q_SLOTS:
    // Shows the dialog and returns when the user closed it. A request while it is open brings
    // it to the front.
    void run();

Q_SIGNALS:
    // The dialog has closed and the book (entries or receive setting) differs from before:
    // the owner stores it now rather than at some later save.
    void addressBookChanged();

private:
    AddressBook& m_book;
    QPointer<AddressBookDialog> m_dialog;
};
