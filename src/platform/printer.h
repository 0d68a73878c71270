#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace Platform {

// What the program asks of the print system: the installed queues and the printer selection
// dialog. Tests replace it so no dialog blocks them and the list of queues is theirs.
class PrinterService {
public:
    virtual ~PrinterService() = default;
    // The names of the installed print queues.
    virtual QStringList printerNames() const = 0;
    // The queue the system prints to by default, or empty when there is none.
    virtual QString defaultPrinterName() const = 0;
    // The printer selection dialog for `printer`, without the options for printing a selection
    // or a page range. True when the user confirmed: the printer is then set up as chosen
    // there (another queue, or a PDF file). On cancel the printer stays as it was.
    virtual bool choosePrinter(QPrinter& printer, QWidget* parent) = 0;
};

// Through the installed service (Qt's printer information and QPrintDialog unless replaced).
QStringList printerNames();
QString defaultPrinterName();
bool choosePrinter(QPrinter& printer, QWidget* parent);

// Installs a service; nullptr brings back the real one. The caller keeps ownership.
void setPrinterService(PrinterService* service);

// The real service, for a test service that fakes only part of it.
PrinterService& systemPrinterService();

} // namespace Platform
