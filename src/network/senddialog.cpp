#include "network/senddialog.h"

#include "addressbook/addressbookdialog.h"
#include "network/recipients.h"
#include "network/sendprogressdialog.h"
#include "notes/notesource.h"
#include "platform/messagebox.h"
#include "platform/windowgeometry.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

SendDialog::SendDialog(const NoteSource& notes, AddressBook& book, QWidget* parent)
    : NoteSelectionDialog(&notes, NoteListOrder::Sorted, QStringLiteral("Notizenauswahl"), parent),
      m_book(book)
{
    setWindowTitle(QStringLiteral("Im Netzwerk versenden"));
    setHelpPage(QStringLiteral("ch4_network.html"));
    setFixedSize(twipsToPixels(6135, 4215));

    auto* label = new QLabel(QStringLiteral("&Empfänger (Netzwerkname oder IP-Adresse)"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(twipsToPixels(120, 120, 4455, 255));
    m_recipients = new QLineEdit(this);
    m_recipients->setObjectName(QStringLiteral("txtEmpfänger"));
    m_recipients->setGeometry(twipsToPixels(120, 390, 4455, 315));
    label->setBuddy(m_recipients);
    m_addressBook = new QPushButton(QStringLiteral("A&dressbuch..."), this);
    m_addressBook->setObjectName(QStringLiteral("cmdAdressbuch"));
    m_addressBook->setAutoDefault(false);
    m_addressBook->setGeometry(twipsToPixels(4695, 360, 1320, 375));

    placeNoteFrame(120, 840, 5895, 2655);
    placeOkCancel(3495, 4815, 3645, 1200, 375);
    // The recipient field comes first when the user tabs through the dialog.
    setTabOrder(m_recipients, m_addressBook);
    setTabOrder(m_addressBook, noteList());
    m_recipients->setFocus();

    connect(m_recipients, &QLineEdit::textChanged, this, &SendDialog::updateOkButton);
    connect(m_addressBook, &QPushButton::clicked, this, &SendDialog::chooseFromAddressBook);
    updateOkButton();
}

QString SendDialog::recipientText() const
{
    return m_recipients->text();
}

void SendDialog::setRecipientText(const QString& text)
{
    m_recipients->setText(text);
}

QStringList SendDialog::recipients() const
{
    return splitRecipients(m_recipients->text());
}

bool SendDialog::okAllowed() const
{
    // A field of only spaces and commas names no one: nothing to send to.
    return hasMarkedEntry() && !recipients().isEmpty();
}

void SendDialog::chooseFromAddressBook()
{
    QPointer<SendDialog> self(this);
    const std::optional<QList<AddressBookEntry>> chosen = showAddressBook(m_book, true, this);
    if (self && chosen) {
        m_recipients->setText(recipientFieldText(*chosen));
    }
}

SendCommand::SendCommand(const NoteSource& notes, AddressBook& book,
                         RecipientTransferFactory& transfers, QObject* parent)
    : QObject(parent), m_notes(notes), m_book(book), m_transfers(transfers)
{
}

SendCommand::~SendCommand()
{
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
    QPointer<SendCommand> self(this);
    QPointer<SendDialog> dialog = new SendDialog(m_notes, m_book);
    m_dialog = dialog;
    const int result = dialog->showModal();
    if (!self) {
        return;
    }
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
            Platform::messageBox(QStringLiteral("Notiz existiert nicht"),
                                 QStringLiteral("Eine zum Versenden vorgesehene Notiz existiert "
                                                "nicht mehr.\r\nDer Vorgang wird abgebrochen."),
                                 Platform::MsgIcon::Critical);
        } else {
            sendToAll(notes, dialog->recipients());
        }
    }
    if (!self) {
        return;
    }
    if (m_progress) {
        m_progress->closeByProgram();
        m_progress->deleteLater();
    }
    if (dialog) {
        dialog->close();
        dialog->deleteLater();
    }
    m_running = false;
}

void SendCommand::sendToAll(const QList<NoteData>& notes, const QStringList& recipients)
{
    QPointer<SendCommand> self(this);
    for (const QString& host : recipients) {
        std::shared_ptr<RecipientTransfer> transfer = m_transfers.createTransfer();
        if (!transfer) {
            return;
        }
        if (!m_progress) {
            m_progress = new SendProgressDialog;
        }
        QPointer<SendProgressDialog> progress = m_progress;
        progress->setAborted(false);
        progress->setTransfer(transfer);
        progress->setStep(1);
        progress->show();

        const bool connected = transfer->connectToRecipient(host);
        // Every wait runs other handlers: the command, or its window, may be gone now.
        if (!self || !progress) {
            return;
        }
        if (!connected && !progress->isAborted()) {
            Platform::messageBox(QStringLiteral("Keine Verbindung zum Ziel-Computer"),
                                 QStringLiteral("Es konnte keine Verbindung zum Ziel-Computer "
                                                "aufgebaut werden.\r\nVersuchen Sie es später "
                                                "bitte erneut."),
                                 Platform::MsgIcon::Critical);
        } else {
            if (!progress->isAborted()) {
                progress->setStep(2);
                transfer->send(notes);
                if (!self || !progress) {
                    return;
                }
            }
            progress->setStep(3);
            transfer->close();
        }
        if (!self || !progress) {
            return;
        }
        progress->updateStatus();
        const bool aborted = progress->isAborted();
        transfer.reset(); // the window keeps showing its last figures
        if (aborted) {
            return;
        }
    }
}
