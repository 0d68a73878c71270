#include "mail/maildialog.h"

#include "mail/mailmessage.h"
#include "notes/notesource.h"
#include "platform/programsettings.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

MailDialog::MailDialog(const NoteSource& notes, QWidget* parent)
    : NoteSelectionDialog(&notes, NoteListOrder::Sorted, tr("Notizenauswahl"), parent),
      m_notes(notes)
{
    setObjectName(QStringLiteral("frmSendAsEMail"));
    setWindowTitle(tr("Per E-Mail versenden"));
    setHelpPage(helpPageName());

    m_recipientLabel = new QLabel(tr("&Empfängeradresse:"), this);
    m_recipientLabel->setObjectName(QStringLiteral("Label1"));
    m_recipient = new QLineEdit(this);
    m_recipient->setObjectName(QStringLiteral("txtEmpfänger"));
    m_recipientLabel->setBuddy(m_recipient);

    m_subjectLabel = new QLabel(tr("Be&treff:"), this);
    m_subjectLabel->setObjectName(QStringLiteral("Label2"));
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("txtBetreff"));
    m_subjectLabel->setBuddy(m_subject);

    m_tooLong = new QLabel(tr("Die gewählten Notizen sind zu lang für eine Nachricht, die dem "
                              "E-Mail-Programm übergeben werden kann. Wählen Sie bitte weniger "
                              "oder kürzere Notizen."),
                           this);
    m_tooLong->setObjectName(QStringLiteral("lblZuLang"));
    m_tooLong->setWordWrap(true);
    m_tooLong->hide();

    // Each label above its field, the list with its three buttons on the right in the frame,
    // OK and cancel at the bottom right in this order: the arrangement of the designed dialog,
    // sized by the layouts so that no caption is cut at any font or scale.
    auto* frameLayout = new QGridLayout(noteFrame());
    frameLayout->addWidget(noteList(), 0, 0, 4, 1);
    frameLayout->addWidget(allButton(), 0, 1);
    frameLayout->addWidget(noneButton(), 1, 1);
    frameLayout->addWidget(refreshButton(), 2, 1);
    frameLayout->setRowStretch(3, 1);
    frameLayout->setColumnStretch(0, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_recipientLabel);
    layout->addWidget(m_recipient);
    layout->addSpacing(m_recipient->sizeHint().height() / 2);
    layout->addWidget(m_subjectLabel);
    layout->addWidget(m_subject);
    layout->addSpacing(m_subject->sizeHint().height() / 2);
    layout->addWidget(noteFrame(), 1);
    layout->addWidget(m_tooLong);
    layout->addLayout(buttons);
    // The designed size where the font allows it; larger where it needs more room.
    // Room for a few notes' first lines in the desktop's font; never less than the layout needs.
    const QFontMetrics metrics = fontMetrics();
    resize(QSize(metrics.averageCharWidth() * 64, metrics.height() * 22)
               .expandedTo(minimumSizeHint()));

    setTabOrder(m_recipient, m_subject);
    setTabOrder(m_subject, noteList());
    m_recipient->setFocus();

    connect(this, &NoteSelectionDialog::marksChanged, this, &MailDialog::checkLength);
    connect(m_recipient, &QLineEdit::textChanged, this, &MailDialog::checkLength);
    connect(m_subject, &QLineEdit::textChanged, this, &MailDialog::checkLength);
    checkLength();
}

MailDialog::~MailDialog() = default;

QString MailDialog::recipient() const
{
    // Returned as typed, without trimming or checking; it may be empty.
    return m_recipient->text();
}

QString MailDialog::subject() const
{
    return m_subject->text();
}

bool MailDialog::okAllowed() const
{
    return hasMarkedEntry() && m_fits;
}

void MailDialog::checkLength()
{
    // The message the command will build: the marked notes as they are now (a note deleted
    // meanwhile is told by the command).
    QStringList texts;
    for (const QString& key : chosenKeys()) {
        if (const std::optional<NoteData> note = m_notes.note(key)) {
            texts.append(note->text);
        }
    }
    m_fits = mailAddressFits(
        mailAddress(recipient(), subject(), mailBody(texts, ProgramSettings::homepageAddress())));
    m_tooLong->setVisible(!m_fits);
    updateOkButton();
}
