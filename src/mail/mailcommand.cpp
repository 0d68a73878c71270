/*
 * Collects a recipient, a subject and note keys in a modal dialog and hands the finished message
 * to the desktop as a mailto: URL. run() copies the dialog's answers, lets go of the dialog and
 * passes them to sendNotes(), which looks up each note again. Nothing is handed over until every
 * note is found and the address fits. Failures of the handover, immediate or reported later, go
 * through one handler that picks the message box.
 */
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
    // The modal wait can outlast the command as well as the dialog. The local pointers show which
    // of them still exists; m_dialog itself could not be read once the command is gone.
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
    // Cleared before sendNotes(), so that a run() during one of its message boxes opens a new
    // dialog instead of raising the finished one.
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
        // The keys were chosen earlier and a note may have been deleted since. With keys a, b and
        // c and b gone, c is not looked up and no partial message is sent.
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
    // The handler captures nothing because openUrl() may call it after this function has returned,
    // when references to locals or to the command could be dangling.
    const auto tell = [](Platform::OpenResult result) {
        switch (result) {
        // The immediate result is passed in even on success, so this case stays silent.
        case Platform::OpenResult::Opened:
            break;
        case Platform::OpenResult::NoProgram:
            Platform::messageBox(noMailProgramTitle(), noMailProgramText(),
                                 Platform::MsgIcon::Warning);
            break;
        case Platform::OpenResult::TooLong:
            Platform::messageBox(tooLongTitle(), tooLongText(), Platform::MsgIcon::Warning);
            break;
        case Platform::OpenResult::Failed:
            Platform::messageBox(handOverFailedTitle(), handOverFailedText(),
                                 Platform::MsgIcon::Warning);
            break;
        }
    };
    const QString address = mailAddress(recipient, subject, body);
    // Too long for any program: told as such, not as a missing mail program (which is what
    // starting the opener with it would say).
    if (!mailAddressFits(address)) {
        tell(Platform::OpenResult::TooLong);
        return false;
    }
    const Platform::OpenResult result = Platform::openUrl(mailUrl(address), tell);
    // This reports what openUrl() knows on return; the copy of the handler given to it serves
    // results that come later.
    tell(result);
    return result == Platform::OpenResult::Opened;
}

// This and the texts below are static, so the handler in sendNotes() can reach them without a
// command object.
QString MailCommand::noMailProgramTitle()
{
    return tr("Kein E-Mail-Programm");
}

QString MailCommand::noMailProgramText()
{
    return tr("Die Nachricht konnte keinem E-Mail-Programm übergeben werden.\r\n"
              "Richten Sie bitte ein E-Mail-Programm als Standardanwendung für E-Mail ein.");
}

QString MailCommand::tooLongTitle()
{
    return tr("Nachricht zu lang");
}

QString MailCommand::tooLongText()
{
    return tr("Die gewählten Notizen sind zu lang, um sie als eine Nachricht an das "
              "E-Mail-Programm zu übergeben.\r\nWählen Sie bitte weniger oder kürzere Notizen.");
}

QString MailCommand::handOverFailedTitle()
{
    return tr("Fehler beim Übergeben der Nachricht");
}

QString MailCommand::handOverFailedText()
{
    return tr("Die Nachricht konnte dem E-Mail-Programm nicht übergeben werden: das Programm, "
              "das E-Mail-Adressen öffnet, ist nicht gestartet oder hat einen Fehler gemeldet.");
}
