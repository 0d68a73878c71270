#pragma once

#include "notes/notedata.h"
#include "selection/noteselectiondialog.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class AddressBook;
class NoteSource;
class QLineEdit;
class QPushButton;
class RecipientTransferFactory;
#include "network/sendprogressdialog.h"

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

// The menu command "Notizen im Netzwerk versenden...": the send dialog, then the chosen notes
// to each recipient in turn, each over a transfer of its own made by the factory, while the
// progress window shows it and offers Cancel. A second request while the command runs brings
// its window to the front.
class SendCommand : public QObject {
    Q_OBJECT

public:
    SendCommand(const NoteSource& notes, AddressBook& book, RecipientTransferFactory& transfers,
                QObject* parent = nullptr);
    ~SendCommand() override;

    bool isRunning() const { return m_running; }
    // While run() waits (tests, a second request).
    SendDialog* dialog() const { return m_dialog; }
    SendProgressDialog* progressDialog() const { return m_progress; }

public Q_SLOTS:
    void run();

private:
    void sendToAll(const QList<NoteData>& notes, const QStringList& recipients);

    const NoteSource& m_notes;
    AddressBook& m_book;
    RecipientTransferFactory& m_transfers;
    QPointer<SendDialog> m_dialog;
    QPointer<SendProgressDialog> m_progress;
    bool m_running = false;
};
