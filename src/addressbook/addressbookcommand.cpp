/*
 * Runs one managing dialog at a time and compares the book's revision before and after it, so that
 * a visit without changes emits nothing.
 */
#include "addressbook/addressbookcommand.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressbookdialog.h"

AddressBookCommand::AddressBookCommand(AddressBook& book, QObject* parent)
    : QObject(parent), m_book(book)
{
}

void AddressBookCommand::run()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    const quint64 before = m_book.revision();
    // showModal() waits, and this command or the dialog may be destroyed meanwhile; both are
    // tested before further use.
    QPointer<AddressBookCommand> self(this);
    QPointer<AddressBookDialog> dialog =
        new AddressBookDialog(m_book, AddressBookDialog::Mode::Managing);
    m_dialog = dialog;
    dialog->showModal();
    if (self) {
        m_dialog = nullptr;
    }
    if (dialog) {
        dialog->deleteLater();
    }
    if (self && m_book.revision() != before) {
        Q_EMIT addressBookChanged();
    }
}
