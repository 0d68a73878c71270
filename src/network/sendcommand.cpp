/*
 * Carries one send from the choice of notes and recipients to the end of the last transfer. run()
 * shows the dialog and copies the chosen notes; nextRecipient() starts one transfer, and
 * onTransferFinished() releases it and calls nextRecipient() again until no recipient is left.
 * What transfers report goes into one message queue, which showMessages() works off from the event
 * loop, so no box opens inside a transfer's signal. finish() clears the state for the next run.
 */
#include "network/sendcommand.h"

#include "network/senddialog.h"
#include "network/sendprogressdialog.h"
#include "notes/notesource.h"
#include "platform/messagebox.h"

#include <QMetaObject>

SendCommand::SendCommand(const NoteSource& notes, AddressBook& book,
                         RecipientTransferFactory& transfers, QObject* parent)
    : QObject(parent), m_notes(notes), m_book(book), m_transfers(transfers)
{
}

SendCommand::~SendCommand()
{
    delete m_transfer; // closes its connection
    delete m_progress;
    delete m_dialog;
}

void SendCommand::run()
{
    if (m_running) {
        // One send at a time: show what is under way.
        QWidget* shown = m_progress && m_progress->isVisible() ? static_cast<QWidget*>(m_progress)
                                                               : m_dialog.data();
        if (shown) {
            shown->raise();
            shown->activateWindow();
        }
        return;
    }
    m_running = true;
    // showModal() runs an event loop in which the command or the dialog may be deleted. The two
    // QPointers show that afterwards; once self is null no member may be touched.
    QPointer<SendCommand> self(this);
    QPointer<SendDialog> dialog = new SendDialog(m_notes, m_book);
    m_dialog = dialog;
    const int result = dialog->showModal();
    if (!self) {
        return;
    }
    bool sending = false;
    if (result == 1 && dialog) {
        // The notes in list order, looked up now: one deleted meanwhile stops the command.
        QList<NoteData> notes;
        bool allThere = true;
        for (const QString& key : dialog->chosenKeys()) {
            const std::optional<NoteData> note = m_notes.note(key);
            if (!note) {
                allThere = false;
                break;
            }
            notes.append(*note);
        }
        if (!allThere) {
            Platform::messageBox(tr("Notiz existiert nicht"),
                                 tr("Eine zum Versenden vorgesehene Notiz existiert "
                                    "nicht mehr.\r\nDer Vorgang wird abgebrochen."),
                                 Platform::MsgIcon::Critical);
            if (!self) {
                return;
            }
        } else {
            // Kept in members because the sending goes on after run() has returned and the dialog
            // is gone.
            m_toSend = notes;
            m_recipients = dialog->recipients();
            sending = true;
        }
    }
    if (dialog) {
        // The progress window takes the dialog's place, where the user was looking.
        m_dialogArea = dialog->frameGeometry();
        dialog->close();
        dialog->deleteLater();
    }
    if (sending) {
        nextRecipient();
    } else {
        finish();
    }
}

void SendCommand::nextRecipient()
{
    // The regular end of the chain: after the last transfer, or at once if the field held no
    // names.
    if (m_recipients.isEmpty()) {
        finishSoon();
        return;
    }
    const QString host = m_recipients.takeFirst();
    RecipientTransfer* transfer = m_transfers.createTransfer();
    if (!transfer) {
        finishSoon();
        return;
    }
    m_transfer = transfer;
    // Only the first recipient creates and places the window. Later ones reuse it, so it stays
    // where the user has moved it.
    const bool firstRecipient = !m_progress;
    if (firstRecipient) {
        m_progress = new SendProgressDialog;
        connect(m_progress, &SendProgressDialog::cancelled, this, &SendCommand::onCancelled);
    }
    m_progress->setAborted(false);
    m_progress->setTransfer(transfer);
    m_progress->setStep(1);
    if (firstRecipient) {
        m_progress->placeOver(m_dialogArea);
    }
    m_progress->show();

    // All connections are made before start(), so a signal sent while it runs is not missed. Each
    // has this as receiver or context, which lets releaseTransfer() cut them all with one
    // disconnect.
    connect(transfer, &RecipientTransfer::notesUnsendable, this, [this](const QString& text) {
        tell(tr("Notiz kann nicht versendet werden"), text, true);
    });
    connect(transfer, &RecipientTransfer::noteFailed, this,
            [this](const QString& title, const QString& text) { tell(title, text, false); });
    connect(transfer, &RecipientTransfer::networkError, this,
            [this](const QString& description) { tell(tr("Netzwerkfehler"), description, false); });
    connect(transfer, &RecipientTransfer::finished, this, &SendCommand::onTransferFinished);
    askBeforeCharacterLoss(transfer);
    transfer->start(host, m_toSend);
}

void SendCommand::onTransferFinished(RecipientTransfer::Result result)
{
    if (m_progress) {
        m_progress->updateStatus(); // the window keeps showing the last figures
    }
    // A host that cannot be reached does not end the command: the message is only queued, and the
    // next recipient is tried right away.
    if (result == RecipientTransfer::Result::NotConnected) {
        tell(tr("Keine Verbindung zum Ziel-Computer"),
             tr("Es konnte keine Verbindung zum Ziel-Computer aufgebaut werden.\r\n"
                "Versuchen Sie es später bitte erneut."),
             false);
    }
    releaseTransfer();
    nextRecipient();
}

void SendCommand::onCancelled()
{
    // The window has aborted the transfer: nothing more goes out, no one else is served.
    releaseTransfer();
    m_recipients.clear();
    // An aborted transfer sends no finished(), so onTransferFinished() will not bring the command
    // to its end; it has to be done here.
    finishSoon();
}

void SendCommand::releaseTransfer()
{
    if (m_transfer) {
        // Until the deferred deletion the transfer can still send signals; a late finished() would
        // otherwise start another recipient.
        m_transfer->disconnect(this);
        m_transfer->deleteLater(); // its own signal may be running further down the stack
    }
    m_transfer = nullptr;
}

void SendCommand::finishSoon()
{
    // Queued behind the boxes told so far, so that they are shown while the command still runs.
    QMetaObject::invokeMethod(this, &SendCommand::finish, Qt::QueuedConnection);
}

void SendCommand::finish()
{
    // The call can be queued twice, when the user cancels after the last transfer has ended but
    // before the first call ran. One that finds the command at rest returns.
    if (!m_running) {
        return;
    }
    if (m_progress) {
        m_progress->closeByProgram();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_toSend.clear();
    m_recipients.clear();
    m_dialogArea = QRect();
    // Reset before the signal goes out, so that a slot which calls run() again is not turned away.
    // The consent to lost characters ends with the run as well.
    m_running = false;
    m_characterLossAccepted = false;
    Q_EMIT finished();
}

void SendCommand::tell(const QString& title, const QString& text, bool warning)
{
    m_messages.append({title, text, warning, false, nullptr});
    // One queued call serves all messages: further ones are only appended while it is pending, and
    // while a box is open the running loop picks them up.
    if (!m_showScheduled && !m_showing) {
        m_showScheduled = true;
        QMetaObject::invokeMethod(this, &SendCommand::showMessages, Qt::QueuedConnection);
    }
}

void SendCommand::showMessages()
{
    m_showScheduled = false;
    if (m_showing) {
        return;
    }
    m_showing = true;
    // A box runs its own event loop: what is told meanwhile waits for the box before it.
    QPointer<SendCommand> self(this);
    while (!m_messages.isEmpty()) {
        const Message message = m_messages.takeFirst();
        if (message.question) {
            // A question whose transfer is gone needs no answer, so no box is shown for it.
            if (!message.asking) {
                continue;
            }
            // A yes holds for the remaining recipients of this run, since the || then skips the
            // box. After a no, the next recipient that would lose characters brings up the
            // question again.
            const bool goOn =
                m_characterLossAccepted ||
                Platform::messageBox(message.title, message.text, Platform::MsgIcon::Question,
                                     Platform::MsgButtons::YesNo) == Platform::MsgResult::Yes;
            if (!self) {
                return;
            }
            m_characterLossAccepted = goOn;
            // Tested again because the transfer may have gone while the box was open.
            if (message.asking) {
                message.asking->continueDespiteLoss(goOn);
            }
            continue;
        }
        Platform::messageBox(message.title, message.text,
                             message.warning ? Platform::MsgIcon::Warning
                                             : Platform::MsgIcon::Critical);
        if (!self) {
            return;
        }
    }
    m_showing = false;
}

void SendCommand::askBeforeCharacterLoss(RecipientTransfer* transfer)
{
    // Has to be set before start(), as asking is off by default and the notes would go out with
    // "?" unasked.
    transfer->setAskBeforeCharacterLoss(true);
    connect(transfer, &RecipientTransfer::characterLossAhead, this,
            [this, transfer](const QString& title, const QString& text) {
                // The question takes its place behind earlier messages and names its transfer, so
                // that the answer reaches the one that is waiting. Nothing is answered here; the
                // transfer stays halted until showMessages() calls continueDespiteLoss().
                m_messages.append({title, text, false, true, transfer});
                if (!m_showScheduled && !m_showing) {
                    m_showScheduled = true;
                    QMetaObject::invokeMethod(this, &SendCommand::showMessages,
                                              Qt::QueuedConnection);
                }
            });
}
