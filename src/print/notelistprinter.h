#pragma once

#include "notes/notedata.h"
#include "print/printlayout.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QPrinter;
class PrintProgressDialog;

// Prints an ordered list of notes as one job on a printer (a print queue or a PDF file), with
// the progress window. The job is built in memory note by note while the window counts; it
// reaches the printer only at the end, so a cancel leaves nothing printed.
class NoteListPrinter : public QObject {
    Q_OBJECT

public:
    enum class Result { Printed, Cancelled, Failed };

    explicit NoteListPrinter(QPrinter& printer, QObject* parent = nullptr);

    // Cancelled after the user stopped it in the progress window (the message "Drucken
    // abgebrochen" has been shown then); Failed when the printer refused the job (errorText()).
    Result print(const QList<NoteData>& notes, const PrintSettings& settings);
    QString errorText() const { return m_error; }

    // The progress window while print() runs, else null.
    PrintProgressDialog* progressDialog() const;

Q_SIGNALS:
    // The progress window shows a new value (before it handles pending events).
    void progressChanged(int value);

private:
    QPrinter& m_printer;
    QPointer<PrintProgressDialog> m_progress;
    QString m_error;
};
