/*
 * Takes the user from choosing notes and a file to the written export, ending early when a step
 * fails or is declined. run() waits in a modal dialog, takes the path and note keys from it and
 * hands both to exportNotes(), which fetches the notes, has any character loss accepted and writes
 * the file. While m_dialog is set, run() opens no second dialog.
 */
#include "exchange/exportcommand.h"

#include "exchange/exportdialog.h"
#include "exchange/exportfile.h"
#include "notes/notesource.h"
#include "platform/cp1252.h"
#include "platform/messagebox.h"

ExportCommand::ExportCommand(const NoteSource& notes, QObject* parent)
    : QObject(parent), m_notes(notes)
{
}

ExportCommand::~ExportCommand()
{
    // Deletion is deferred because run() may still be waiting inside this dialog's showModal().
    if (m_dialog) {
        m_dialog->deleteLater();
    }
}

void ExportCommand::run()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    QPointer<ExportDialog> dialog = new ExportDialog(m_notes);
    m_dialog = dialog;
    // The command can be destroyed during the wait, so the check afterwards uses local guarded
    // pointers; reading m_dialog then would touch a dead object.
    QPointer<ExportCommand> self(this);
    const QDialog::DialogCode result = dialog->showModal();
    if (!self || !dialog) {
        // The command or its dialog went away during the wait (the program is ending).
        if (dialog) {
            dialog->deleteLater();
        }
        return;
    }
    const QString path = dialog->path();
    const QStringList keys = dialog->chosenKeys();
    // Cleared before exporting, so a run() arriving during the export opens a new dialog instead
    // of raising the finished one.
    m_dialog = nullptr;
    dialog->deleteLater();
    if (result == QDialog::Accepted) {
        exportNotes(path, keys);
    }
}

bool ExportCommand::exportNotes(const QString& path, const QStringList& keys)
{
    // Every note is fetched before anything is written: with keys A, B, C and B gone, A is already
    // in the list but the file stays untouched.
    QList<NoteData> notes;
    for (const QString& key : keys) {
        const std::optional<NoteData> note = m_notes.note(key);
        if (!note) {
            // Deleted while the dialog was open: nothing is written.
            Platform::messageBox(ExportMessages::failureTitle(), ExportMessages::failureText(),
                                 Platform::MsgIcon::Critical);
            return false;
        }
        notes.append(*note);
    }
    if (!acceptCharacterLoss(notes)) {
        return false;
    }
    const ExportFileWriting writing = writeExportFile(path, notes);
    if (writing.status == ExportFileWriting::Status::Failed) {
        Platform::messageBox(ExportMessages::failureTitle(), ExportMessages::failureText(),
                             Platform::MsgIcon::Critical);
        return false;
    }
    // Any status but Failed gets here, so left-out notes are reported even when the result below
    // is false.
    const QString leftOut = ExportMessages::leftOutText(writing);
    if (!leftOut.isEmpty()) {
        Platform::messageBox(ExportMessages::leftOutTitle(), leftOut, Platform::MsgIcon::Warning);
    }
    return writing.status == ExportFileWriting::Status::Written;
}

bool ExportCommand::acceptCharacterLoss(const QList<NoteData>& notes)
{
    QStringList texts;
    for (const NoteData& note : notes) {
        texts.append(note.text);
    }
    const QString lost = Cp1252::lossSummary(texts);
    if (lost.isEmpty()) {
        return true;
    }
    return Platform::messageBox(
               tr("Zeichen gehen verloren"),
               tr("Exportdateien speichern Text im Zeichensatz Windows-1252, den jede "
                  "Tavlin-Version liest. In diesen Notizen wird jedes Zeichen, das darin fehlt, "
                  "durch \"?\" ersetzt:\r\n%1\r\nSollen die Notizen trotzdem exportiert "
                  "werden?")
                   .arg(lost),
               Platform::MsgIcon::Question,
               Platform::MsgButtons::YesNo) == Platform::MsgResult::Yes;
}
