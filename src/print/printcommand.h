#pragma once

#include "notes/notedata.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class NoteSource;
#include "print/printdialog.h"

// "Drucken...": the print dialog, then the chosen notes, in the order of the notes, as one job
// on the chosen printer. Without any installed printer the user is told so and may print into a
// PDF file instead. Failures are told in a message box.
class PrintCommand : public QObject {
    Q_OBJECT

public:
    // The source must outlive the command.
    explicit PrintCommand(const NoteSource& notes, QObject* parent = nullptr);
    ~PrintCommand() override;

    // The dialog while run() waits for the user, else null.
    PrintDialog* dialog() const { return m_dialog; }
    // True while a job is being built (the progress window is shown).
    bool isPrinting() const { return m_printing; }

    // The one-shot print run of the command line: the dialog lists exactly these notes, in this
    // order, and the chosen ones are printed. True when they were printed to the end.
    static bool printNotes(const QList<NoteData>& notes);

    // The title and text of the messages this command shows.
    static QString noPrinterTitle();
    static QString noPrinterText();
    static QString pdfInsteadText();
    static QString missingNoteTitle();
    static QString missingNoteText();
    static QString printFailedTitle();

public Q_SLOTS:
    // Shows the dialog and prints. True when the chosen notes were printed to the end. While
    // the dialog is open a second run() only brings it to the front (and returns false); while
    // a job is being built it does nothing.
    bool run();

private:
    // Asks for the PDF file to print into; empty when the user gave none.
    QString askPdfFile(const QString& title);

    const NoteSource& m_notes;
    QPointer<PrintDialog> m_dialog;
    bool m_printing = false;
};
