/*
 * Runs an import as one modal dialog followed by a fresh reading of the chosen file. The dialog
 * supplies only a path and record positions; the records found there afterwards go to the sink as
 * one list. While m_dialog is set, a further call raises that dialog instead of opening another.
 */
#include "exchange/importcommand.h"

#include "exchange/exportfile.h"
#include "exchange/importdialog.h"
#include "notes/notesource.h"
#include "platform/messagebox.h"

ImportCommand::ImportCommand(NoteSink& sink, QObject* parent) : QObject(parent), m_sink(sink) {}

ImportCommand::~ImportCommand()
{
    if (m_dialog) {
        m_dialog->deleteLater();
    }
}

bool ImportCommand::importWithDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return false;
    }
    QPointer<ImportDialog> dialog = new ImportDialog();
    m_dialog = dialog;
    // The command or the dialog may be destroyed while showModal() waits, so both are tested
    // before a member is touched.
    QPointer<ImportCommand> self(this);
    const QDialog::DialogCode result = dialog->showModal();
    if (!self || !dialog) {
        if (dialog) {
            dialog->deleteLater();
        }
        return false;
    }
    const QString path = dialog->path();
    const QList<int> marked = dialog->markedRecords();
    // deleteLater() waits for the event loop; clearing m_dialog first keeps a new call from
    // raising the finished dialog.
    m_dialog = nullptr;
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        return false;
    }
    // The file is read again: what it holds now is imported, by the positions listed.
    QList<NoteData> notes;
    const ExportFileReading reading = readExportFile(path);
    for (int index : marked) {
        // Marks 0, 2 and 4 with only three records left give notes 0 and 2.
        if (index < reading.records.size()) {
            notes.append(reading.records.at(index).toImportedNote());
        }
    }
    m_sink.addNotes(notes);
    if (reading.status == ExportFileReading::Status::Damaged) {
        tell(damagedFileMessage(path));
    }
    return true;
}

void ImportCommand::tell(const ImportMessage& message)
{
    // A message with both flags set gets the warning, because damaged is tested first.
    Platform::messageBox(message.title, message.text,
                         message.damaged    ? Platform::MsgIcon::Warning
                         : message.imported ? Platform::MsgIcon::Information
                                            : Platform::MsgIcon::Critical);
}

void ImportCommand::importAtStartup(const QStringList& paths, NoteSink& sink,
                                    const std::function<std::optional<QString>()>& stored)
{
    ImportCommand dialogImport(sink);
    importFilesAtStartup(
        paths, sink, &ImportCommand::tell, [&] { return dialogImport.importWithDialog(); }, stored);
}
