#pragma once

#include "network/recipients.h"
#include "network/senddialog.h"
#include "network/sendprogressdialog.h"
#include "notes/notedata.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

class AddressBook;
class NoteSource;

// The menu command "Notizen im Netzwerk versenden...": the send dialog, then the chosen notes
// to each recipient in turn, each over a transfer of its own made by the factory, while the
// progress window shows it and offers Cancel. It never waits: each recipient's transfer reports
// its steps, and its end starts the next recipient. What the transfers report goes to the user
// in message boxes, queued, so that no box runs inside a socket signal. A second request while
// the command runs brings its window to the front.
class SendCommand : public QObject {
    Q_OBJECT

public:
    SendCommand(const NoteSource& notes, AddressBook& book, RecipientTransferFactory& transfers,
                QObject* parent = nullptr);
    ~SendCommand() override;

    // From the request to the last recipient's end (or the cancel).
    bool isRunning() const { return m_running; }
    // While the dialog is open (tests, a second request).
    SendDialog* dialog() const { return m_dialog; }
    // While the notes go out.
    SendProgressDialog* progressDialog() const { return m_progress; }

public Q_SLOTS:
    // Runs the send dialog; after OK the sending begins, and run() returns.
    void run();

Q_SIGNALS:
    // The command has ended: every recipient served, the send cancelled, or nothing to send.
    void finished();

private:
    void nextRecipient();
    void onTransferFinished(RecipientTransfer::Result result);
    void onCancelled();
    // Drops the current transfer: no further signal of it is taken.
    void releaseTransfer();
    // Ends the command once what has been queued for the user is out.
    void finishSoon();
    void finish();
    // Shows a message box once control is back in the event loop, after those told before
    // it: one box at a time.
    void tell(const QString& title, const QString& text, bool warning);
    void showMessages();
    // The question before notes lose characters at a Windows-1252 receiver, queued with the
    // boxes; one "Ja" holds for the rest of the command (the same notes go to every recipient).
    void askBeforeCharacterLoss(RecipientTransfer* transfer);

    struct Message {
        QString title;
        QString text;
        bool warning = false;
        // A question of a transfer: Ja/Nein, the answer goes back to it. Not asked once the
        // transfer is gone (the user cancelled).
        bool question = false;
        QPointer<RecipientTransfer> asking;
    };

    const NoteSource& m_notes;
    AddressBook& m_book;
    RecipientTransferFactory& m_transfers;
    QPointer<SendDialog> m_dialog;
    QPointer<SendProgressDialog> m_progress;
    QPointer<RecipientTransfer> m_transfer;
    QList<NoteData> m_toSend;
    QStringList m_recipients;
    // Where the dialog stood when it was confirmed: the progress window opens over it.
    QRect m_dialogArea;
    QList<Message> m_messages;
    bool m_showScheduled = false;
    bool m_showing = false;
    bool m_running = false;
    bool m_characterLossAccepted = false;
};
