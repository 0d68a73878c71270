#include "print/notelistprinter.h"

#include "platform/messagebox.h"
#include "print/printeroutput.h"
#include "print/printprogressdialog.h"

#include <QCoreApplication>
#include <QPrinter>

NoteListPrinter::NoteListPrinter(QPrinter& printer, QObject* parent)
    : QObject(parent), m_printer(printer)
{
}

PrintProgressDialog* NoteListPrinter::progressDialog() const
{
    return m_progress;
}

NoteListPrinter::Result NoteListPrinter::print(const QList<NoteData>& notes,
                                               const PrintSettings& settings)
{
    m_error.clear();
    const qint32 count = qint32(notes.size());

    auto* dialog = new PrintProgressDialog();
    m_progress = dialog;
    connect(dialog, &PrintProgressDialog::valueChanged, this, &NoteListPrinter::progressChanged);
    dialog->show();
    QCoreApplication::processEvents();

    PrinterOutput output(m_printer);
    PageLayout layout(output.pageSize(), output);
    layout.begin(settings);

    bool cancelled = false;
    bool torndown = false;
    qint32 printed = 0;
    for (const NoteData& note : notes) {
        // The window is gone only when the program is being torn down: stop without a word.
        if (!m_progress) {
            torndown = true;
            break;
        }
        if (m_progress->isCancelRequested()) {
            cancelled = true;
            break;
        }
        layout.addNote(note, settings);
        ++printed;
        m_progress->setValue(printProgress(printed, count));
    }

    Result result = Result::Printed;
    if (torndown) {
        result = Result::Cancelled;
    } else if (cancelled) {
        // Nothing has reached the printer yet: dropping the pages discards the whole job.
        Platform::messageBox(tr("Drucken abgebrochen"),
                             tr("Der Druckvorgang wurde vom Benutzer abgebrochen.\r\n"
                                "Die Notizen werden nicht gedruckt."),
                             Platform::MsgIcon::Warning);
        result = Result::Cancelled;
    } else if (count > 0 && !output.print(layout.pages())) {
        m_error = output.errorText();
        result = Result::Failed;
    }

    delete m_progress.data();
    return result;
}
