#include "network/senddialog.h"

#include "addressbook/addressbookdialog.h"
#include "network/recipients.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

SendDialog::SendDialog(const NoteSource& notes, AddressBook& book, QWidget* parent)
    : NoteSelectionDialog(&notes, NoteListOrder::Sorted, tr("Notizenauswahl"), parent), m_book(book)
{
    setWindowTitle(tr("Im Netzwerk versenden"));
    setHelpPage(QStringLiteral("ch4_network.html"));

    auto* label = new QLabel(tr("&Empfänger (Netzwerkname oder IP-Adresse)"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_recipients = new QLineEdit(this);
    m_recipients->setObjectName(QStringLiteral("txtEmpfänger"));
    label->setBuddy(m_recipients);
    m_addressBook = new QPushButton(tr("A&dressbuch..."), this);
    m_addressBook->setObjectName(QStringLiteral("cmdAdressbuch"));
    m_addressBook->setAutoDefault(false);

    // The label above the recipient field, the address book button beside the field.
    auto* recipients = new QGridLayout;
    recipients->addWidget(label, 0, 0);
    recipients->addWidget(m_recipients, 1, 0);
    recipients->addWidget(m_addressBook, 1, 1);
    recipients->setColumnStretch(0, 1);

    // In the frame the list takes the room; "&Alle", "&Keine", "Ak&tualisieren" stand right of
    // it from the top, all as wide as the widest.
    auto* frame = new QHBoxLayout(noteFrame());
    frame->addWidget(noteList(), 1);
    auto* marks = new QVBoxLayout;
    for (QPushButton* button : {allButton(), noneButton(), refreshButton()}) {
        marks->addWidget(button);
    }
    marks->addStretch(1);
    frame->addLayout(marks);

    // OK and, right of it, cancel at the bottom right.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());

    auto* root = new QVBoxLayout(this);
    root->addLayout(recipients);
    root->addWidget(noteFrame(), 1);
    root->addLayout(buttons);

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
    // This dialog may be gone when the address book returns, so self is tested before m_recipients
    // is touched. No value leaves the field as it was, while an empty list clears it.
    if (self && chosen) {
        m_recipients->setText(recipientFieldText(*chosen));
    }
}
