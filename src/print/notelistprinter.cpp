#include "print/notelistprinter.h"

#include "platform/messagebox.h"
#include "print/printeroutput.h"
#include "print/printprogressdialog.h"

#include <QEventLoop>
#include <QPrinter>
#include <QTimer>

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

    PrinterOutput output(m_printer);
    PageLayout layout(output.pageSize(), output);
    layout.begin(settings);

    // One note a turn of the event loop, from a zero timer: between two notes the progress
    // window is drawn and its cancel button is heard. The wait ends when the last note is laid
    // out, the user cancels, or the window goes (the program is being torn down).
    bool cancelled = false;
    bool finished = false;
    qint32 printed = 0;
    QEventLoop waiting;
    QTimer step;
    connect(&step, &QTimer::timeout, &waiting, [&] {
        if (!m_progress) {
            waiting.quit();
            return;
        }
        if (m_progress->isCancelRequested()) {
            cancelled = true;
            waiting.quit();
            return;
        }
        if (printed == count) {
            finished = true;
            waiting.quit();
            return;
        }
        layout.addNote(notes.at(printed), settings);
        ++printed;
        m_progress->setValue(printProgress(printed, count));
    });
    step.start(0);
    waiting.exec();
    step.stop();
    // Left without an end of its own, the wait was ended by the program's exit: no word either.
    const bool torndown = !finished && !cancelled;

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
