#include "mail/mailcommand.h"

#include "mail/maildialog.h"
#include "mail/mailmessage.h"
#include "notes/notesource.h"
#include "platform/messagebox.h"
#include "platform/programsettings.h"
#include "platform/shell.h"

MailCommand::MailCommand(const NoteSource& notes, QObject* parent) : QObject(parent), m_notes(notes)
{
}

MailCommand::~MailCommand()
{
    if (m_dialog) {
        m_dialog->deleteLater();
    }
}

void MailCommand::run()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    QPointer<MailDialog> dialog = new MailDialog(m_notes);
    m_dialog = dialog;
    QPointer<MailCommand> self(this);
    const QDialog::DialogCode result = dialog->showModal();
    if (!self || !dialog) {
        if (dialog) {
            dialog->deleteLater();
        }
        return;
    }
    const QString recipient = dialog->recipient();
    const QString subject = dialog->subject();
    const QStringList keys = dialog->chosenKeys();
    m_dialog = nullptr;
    dialog->deleteLater();
    if (result == QDialog::Accepted) {
        sendNotes(recipient, subject, keys);
    }
}

bool MailCommand::sendNotes(const QString& recipient, const QString& subject,
                            const QStringList& keys)
{
    QStringList texts;
    for (const QString& key : keys) {
        const std::optional<NoteData> note = m_notes.note(key);
        if (!note) {
            Platform::messageBox(tr("Notiz existiert nicht"),
                                 tr("Eine zum Versenden vorgesehene Notiz existiert "
                                    "nicht mehr.\r\nDer Vorgang wird abgebrochen."),
                                 Platform::MsgIcon::Critical);
            return false;
        }
        texts.append(note->text);
    }
    const QString body = mailBody(texts, ProgramSettings::homepageAddress());
    if (!Platform::openUrl(mailUrl(mailAddress(recipient, subject, body)))) {
        Platform::messageBox(tr("Kein E-Mail-Programm"),
                             tr("Die Nachricht konnte keinem E-Mail-Programm übergeben werden.\r\n"
                                "Richten Sie bitte ein E-Mail-Programm als Standardanwendung für "
                                "E-Mail ein."),
                             Platform::MsgIcon::Warning);
        return false;
    }
    return true;
}
