#include "mail/maildialog.h"

#include "platform/windowgeometry.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

MailDialog::MailDialog(const NoteSource& notes, QWidget* parent)
    : NoteSelectionDialog(&notes, NoteListOrder::Sorted, tr("Notizenauswahl"), parent)
{
    setObjectName(QStringLiteral("frmSendAsEMail"));
    setWindowTitle(tr("Per E-Mail versenden"));
    setHelpPage(helpPageName());
    setFixedSize(twipsToPixels(6000, 4110));

    m_recipientLabel = new QLabel(tr("&Empfängeradresse:"), this);
    m_recipientLabel->setObjectName(QStringLiteral("Label1"));
    m_recipientLabel->setGeometry(twipsToPixels(120, 120, 1365, 195));
    m_recipient = new QLineEdit(this);
    m_recipient->setObjectName(QStringLiteral("txtEmpfänger"));
    m_recipient->setGeometry(twipsToPixels(120, 360, 5775, 285));
    m_recipientLabel->setBuddy(m_recipient);

    m_subjectLabel = new QLabel(tr("Be&treff:"), this);
    m_subjectLabel->setObjectName(QStringLiteral("Label2"));
    m_subjectLabel->setGeometry(twipsToPixels(120, 840, 510, 195));
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("txtBetreff"));
    m_subject->setGeometry(twipsToPixels(120, 1080, 5775, 285));
    m_subjectLabel->setBuddy(m_subject);

    placeNoteFrame(120, 1560, 5775, 1815);
    placeOkCancel(3360, 4680, 3600, 1215, 375);

    setTabOrder(m_recipient, m_subject);
    setTabOrder(m_subject, noteList());
    m_recipient->setFocus();
}

MailDialog::~MailDialog() = default;

QString MailDialog::recipient() const
{
    return m_recipient->text();
}

QString MailDialog::subject() const
{
    return m_subject->text();
}
