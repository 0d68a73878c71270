#include "network/senddialog.h"

#include "addressbook/addressbookdialog.h"
#include "network/recipients.h"
#include "platform/windowgeometry.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

SendDialog::SendDialog(const NoteSource& notes, AddressBook& book, QWidget* parent)
    : NoteSelectionDialog(&notes, NoteListOrder::Sorted, tr("Notizenauswahl"), parent), m_book(book)
{
    setWindowTitle(tr("Im Netzwerk versenden"));
    setHelpPage(QStringLiteral("ch4_network.html"));
    setFixedSize(twipsToPixels(6135, 4215));

    auto* label = new QLabel(tr("&Empfänger (Netzwerkname oder IP-Adresse)"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(twipsToPixels(120, 120, 4455, 255));
    m_recipients = new QLineEdit(this);
    m_recipients->setObjectName(QStringLiteral("txtEmpfänger"));
    m_recipients->setGeometry(twipsToPixels(120, 390, 4455, 315));
    label->setBuddy(m_recipients);
    m_addressBook = new QPushButton(tr("A&dressbuch..."), this);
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
