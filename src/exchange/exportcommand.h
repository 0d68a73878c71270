#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "exchange/exportdialog.h"
#include "notes/notedata.h"
class NoteSource;

// "Notizen exportieren...": the export dialog, then one record per chosen note, in list order,
// into the chosen file. Failures are told in a message box.
class ExportCommand : public QObject {
    Q_OBJECT

public:
    // The source must outlive the command.
    explicit ExportCommand(const NoteSource& notes, QObject* parent = nullptr);
    ~ExportCommand() override;

    // The dialog while run() waits for the user, else null.
    ExportDialog* dialog() const { return m_dialog; }

    // Writes the notes filed under `keys`, in that order, to `path` and tells the user what
    // went wrong, if anything. When notes hold characters Windows-1252 lacks, the user is asked
    // first whether they may go with "?" in their place. False when nothing was written (a note
    // missing, the user's "Nein" to that question, the file not writable, or no note with a
    // text among them).
    bool exportNotes(const QString& path, const QStringList& keys);

public Q_SLOTS:
    // Shows the dialog and exports; while its dialog is open a second run() only brings the
    // dialog to the front.
    void run();

private:
    // The question before notes lose characters in the file; true to go on (also when nothing
    // is lost).
    static bool acceptCharacterLoss(const QList<NoteData>& notes);

    const NoteSource& m_notes;
    QPointer<ExportDialog> m_dialog;
};
