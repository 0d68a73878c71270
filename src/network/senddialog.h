#pragma once

#include "notes/notedata.h"
#include "selection/noteselectiondialog.h"

#include <QStringList>

class AddressBook;
class NoteSource;
class QLineEdit;
class QPushButton;

// "Im Netzwerk versenden": the notes to send (all marked at first, sorted by text) and the
// recipients, typed as network names or IP addresses separated by spaces or commas, or chosen
// in the address book ("A&dressbuch..." replaces the field by the chosen entries' addresses).
// OK is enabled when at least one note is marked and the field names at least one recipient.
class SendDialog : public NoteSelectionDialog {
    Q_OBJECT

public:
    SendDialog(const NoteSource& notes, AddressBook& book, QWidget* parent = nullptr);

    QString recipientText() const;
    void setRecipientText(const QString& text);
    // The recipients as splitRecipients() finds them in the field.
    QStringList recipients() const;

public Q_SLOTS:
    // Runs the address book in choosing mode; after OK the field holds the chosen addresses
    // (none chosen: empty), after cancel it stays as it was.
    void chooseFromAddressBook();

protected:
    bool okAllowed() const override;

private:
    AddressBook& m_book;
    QLineEdit* m_recipients = nullptr;
    QPushButton* m_addressBook = nullptr;
};
