/*
 * Answers questions about print queues and shows the printer dialog through one replaceable
 * service. The free functions forward to the replacement if one is set, otherwise to a Qt-backed
 * service built on first use.
 */
#include "platform/printer.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace Platform {
namespace {

class QtPrinterService final : public PrinterService {
public:
    QStringList printerNames() const override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultPrinterName() const override { return QPrinterInfo::defaultPrinterName(); }
    bool choosePrinter(QPrinter& printer, QWidget* parent) override
    {
        // The dialog works on the caller's printer object itself, so an accepted choice needs no
        // copying back.
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        return dialog.exec() == QDialog::Accepted;
    }
};

// Not owned: a replacement must stay alive until another one or nullptr is set.
PrinterService* current = nullptr;

} // namespace

PrinterService& systemPrinterService()
{
    // Reached without looking at the replacement, so a replacement can call this without ending up
    // in itself.
    static QtPrinterService service;
    return service;
}

static PrinterService& service()
{
    return current ? *current : systemPrinterService();
}

QStringList printerNames()
{
    return service().printerNames();
}

QString defaultPrinterName()
{
    return service().defaultPrinterName();
}

bool choosePrinter(QPrinter& printer, QWidget* parent)
{
    return service().choosePrinter(printer, parent);
}

void setPrinterService(PrinterService* service)
{
    current = service;
}

} // namespace Platform
