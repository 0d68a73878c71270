#pragma once

#include "platform/filedialog.h"
#include "platform/printer.h"

#include <QList>
#include <QPrinter>
#include <QStringList>
#include <functional>
#include <optional>

// The print system as a test wants it: its own list of queues, and a printer selection dialog
// that answers at once (by default: the user cancels).
class FakePrinterService final : public Platform::PrinterService {
public:
    FakePrinterService() { Platform::setPrinterService(this); }
    ~FakePrinterService() override { Platform::setPrinterService(nullptr); }
    QStringList printerNames() const override { return names; }
    QString defaultPrinterName() const override { return defaultName; }
    bool choosePrinter(QPrinter& printer, QWidget*) override
    {
        ++dialogsShown;
        return choose ? choose(printer) : false;
    }
    QStringList names;
    QString defaultName;
    std::function<bool(QPrinter&)> choose;
    int dialogsShown = 0;
};

// Answers file dialogs unseen: the next answers in turn, then "cancelled".
class FakeFileDialog final : public Platform::FileDialogService {
public:
    FakeFileDialog() { Platform::setFileDialogService(this); }
    ~FakeFileDialog() override { Platform::setFileDialogService(nullptr); }
    std::optional<QString> chooseFile(QWidget*, const Platform::FileDialogRequest& request) override
    {
        requests.append(request);
        if (answers.isEmpty()) {
            return std::nullopt;
        }
        return answers.takeFirst();
    }
    QList<std::optional<QString>> answers;
    QList<Platform::FileDialogRequest> requests;
};
