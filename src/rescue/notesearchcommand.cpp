/*
 * Opens the search dialog and passes its noteChosen signal on as the command's own. m_dialog is
 * set while run() waits in showModal(), so a second call during the wait finds the dialog, brings
 * it forward and returns at once.
 */
#include "rescue/notesearchcommand.h"

#include "rescue/notesearchdialog.h"

#include <QLineEdit>

NoteSearchCommand::NoteSearchCommand(const NoteSource& notes, QObject* parent)
    : QObject(parent), m_notes(notes)
{
}

NoteSearchCommand::~NoteSearchCommand()
{
    delete m_dialog;
}

NoteSearchDialog* NoteSearchCommand::dialog() const
{
    return m_dialog.data();
}

void NoteSearchCommand::run()
{
    if (m_dialog) {
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
        m_dialog->searchField()->setFocus();
        m_dialog->searchField()->selectAll();
        return;
    }
    m_dialog = new NoteSearchDialog(m_notes);
    connect(m_dialog, &NoteSearchDialog::noteChosen, this, &NoteSearchCommand::noteChosen);
    const QPointer<NoteSearchCommand> self(this);
    const QPointer<NoteSearchDialog> dialog(m_dialog);
    dialog->showModal();
    // The program may have ended the wait by deleting the command or the dialog.
    if (dialog) {
        dialog->deleteLater();
    }
    // A deleted command has no m_dialog left to clear, hence the check through the local pointer.
    if (self) {
        m_dialog = nullptr;
    }
}
