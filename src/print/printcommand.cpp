/*
 * Runs a print job from the choice of printer to the last error message. run() settles the target
 * first (a PDF file if no printer is installed), then waits in the modal dialog, fetches the
 * chosen notes from the source by key and hands them with the dialog's printer to a
 * NoteListPrinter. Both the dialog and the printing wait in event loops, so run() can be entered
 * again or the command destroyed meanwhile; m_dialog, m_printing and a guarded pointer to the
 * command itself cover these cases.
 */
#include "print/printcommand.h"

#include "notes/notesource.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/printer.h"
#include "print/notelistprinter.h"
#include "print/printdialog.h"

#include <QFileInfo>
#include <QPrinter>

PrintCommand::PrintCommand(const NoteSource& notes, QObject* parent)
    : QObject(parent), m_notes(notes)
{
}

PrintCommand::~PrintCommand()
{
    // Set only while run() waits in showModal(), so the dialog's own call may still be on the
    // stack; deletion is therefore left to the event loop.
    if (m_dialog) {
        m_dialog->deleteLater();
    }
}

QString PrintCommand::noPrinterTitle()
{
    return tr("Keine installierten Drucker");
}

QString PrintCommand::noPrinterText()
{
    return tr("Die Druckfunktion wird deaktiviert, da kein Drucker(treiber) installiert ist.\r\n"
              "Installieren Sie einen Drucker und dessen Treiber, um Notizen auszudrucken.");
}

QString PrintCommand::pdfInsteadText()
{
    return tr("Sollen die Notizen stattdessen in eine PDF-Datei gedruckt werden?");
}

QString PrintCommand::missingNoteTitle()
{
    return tr("Notiz existiert nicht");
}

QString PrintCommand::missingNoteText()
{
    return tr("Eine zum Drucken vorgesehene Notiz existiert nicht mehr.\r\n"
              "Der Druckvorgang wird abgebrochen.");
}

QString PrintCommand::printFailedTitle()
{
    return tr("Fehler beim Drucken");
}

bool PrintCommand::printNotes(const QList<NoteData>& notes)
{
    // Declared before the command, which keeps a reference to it, so it is destroyed after the
    // command.
    NoteList source(notes);
    PrintCommand command(source);
    return command.run();
}

QString PrintCommand::askPdfFile(const QString& title)
{
    Platform::FileDialogRequest request;
    request.mode = Platform::FileDialogMode::Save;
    request.title = title;
    // In the folder used last in this run, else the home folder.
    request.fileName = QStringLiteral("Notizen.pdf");
    request.filters = {tr("PDF-Dateien (*.pdf)"), tr("Alle Dateien (*)")};
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = Platform::chooseFile(nullptr, request);
    if (!chosen || chosen->isEmpty()) {
        return QString();
    }
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".pdf");
    }
    return path;
}

bool PrintCommand::run()
{
    // During the job m_dialog is already null, so only this flag stops a second run() started from
    // the progress window's event loop.
    if (m_printing) {
        return false;
    }
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return false;
    }

    // Stays empty when a printer is installed; the dialog then starts on a print queue.
    QString pdfFile;
    if (Platform::printerNames().isEmpty()) {
        // Every desktop can show a PDF file: the message offers that instead, in one question.
        if (Platform::messageBox(noPrinterTitle(),
                                 noPrinterText() + QStringLiteral("\r\n\r\n") + pdfInsteadText(),
                                 Platform::MsgIcon::Question,
                                 Platform::MsgButtons::YesNo) != Platform::MsgResult::Yes) {
            return false;
        }
        pdfFile = askPdfFile(tr("In PDF-Datei drucken"));
        if (pdfFile.isEmpty()) {
            return false;
        }
    }

    QPointer<PrintDialog> dialog = new PrintDialog(m_notes, pdfFile);
    m_dialog = dialog;
    QPointer<PrintCommand> self(this);
    const QDialog::DialogCode result = dialog->showModal();
    // The command is checked through the local pointer, because reading m_dialog or any other
    // member would be invalid once it is gone.
    if (!self || !dialog) {
        // The command or its dialog went away during the wait (the program is ending).
        if (dialog) {
            dialog->deleteLater();
        }
        return false;
    }
    m_dialog = nullptr;
    if (result != QDialog::Accepted) {
        dialog->deleteLater();
        return false;
    }

    // The marked notes in list order, which is the order of the notes; a note deleted while
    // the dialog was open stops everything before anything is printed.
    QList<NoteData> notes;
    for (const QString& key : dialog->chosenKeys()) {
        const std::optional<NoteData> note = m_notes.note(key);
        if (!note) {
            Platform::messageBox(missingNoteTitle(), missingNoteText(),
                                 Platform::MsgIcon::Critical);
            dialog->deleteLater();
            return false;
        }
        notes.append(*note);
    }
    const PrintSettings settings = dialog->settings();
    // Read before takePrinter(), which leaves a fresh printer in the dialog: a chosen PDF file
    // would no longer be named in the label.
    const QString printerLabel = dialog->printerLabel();
    std::unique_ptr<QPrinter> printer = dialog->takePrinter();
    dialog->deleteLater();

    m_printing = true;
    NoteListPrinter listPrinter(*printer);
    const NoteListPrinter::Result printed = listPrinter.print(notes, settings);
    // print() runs an event loop in which the command may have been destroyed; m_printing must not
    // be written then.
    if (!self) {
        return false;
    }
    m_printing = false;
    if (printed == NoteListPrinter::Result::Failed) {
        Platform::messageBox(printFailedTitle(),
                             tr("Die Notizen konnten nicht auf %1 gedruckt werden.\r\n%2")
                                 .arg(printerLabel, listPrinter.errorText()),
                             Platform::MsgIcon::Critical);
    }
    // A cancelled job gives false without a message here. An empty list counts as printed, since
    // print() then skips the output.
    return printed == NoteListPrinter::Result::Printed;
}
