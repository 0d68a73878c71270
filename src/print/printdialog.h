#pragma once

#include "print/printlayout.h"
#include "selection/noteselectiondialog.h"

#include <memory>

class NoteSource;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPrinter;
class QRadioButton;
class QSpinBox;

// "Drucken": the notes to print (in the order of the notes, every one marked at first), the
// printer, whether each note keeps its own size and style, whether the creation times are
// printed and at what size, and the four page margins in millimetres. Every opening starts
// from the same defaults; nothing is stored.
class PrintDialog : public NoteSelectionDialog {
    Q_OBJECT

public:
    // The source must outlive the dialog. The dialog starts on the system's default printer
    // (else the first installed one); with pdfFile set it starts on printing into that file.
    explicit PrintDialog(const NoteSource& notes, const QString& pdfFile = QString(),
                         QWidget* parent = nullptr);
    ~PrintDialog() override;

    // What the user set: margins from the spin boxes, the two check boxes, and the date size
    // (0 while "Schriftgrad wie Notiztext" is chosen).
    PrintSettings settings() const;

    // The printer the job goes to, as the user chose it.
    QPrinter& printer() const { return *m_printer; }
    // Hands the printer over to the one who prints (the dialog is done with it).
    std::unique_ptr<QPrinter> takePrinter();
    // The text shown for the current printer.
    QString printerLabel() const;

    // Sets the job to go into a PDF file.
    void usePdfFile(const QString& path);

    static QString helpPageName() { return QStringLiteral("ch3_print.html"); }

public Q_SLOTS:
    // "&Einstellungen...": the printer selection dialog; the choice is the printer used.
    void choosePrinter();

private:
    void updateDateSizeControls();
    void showPrinterName();

    std::unique_ptr<QPrinter> m_printer;
    // The queue the dialog started on.
    QString m_queue;
    QGroupBox* m_printerFrame;
    QLabel* m_printerName;
    QGroupBox* m_marginFrame;
    QSpinBox* m_left;
    QSpinBox* m_right;
    QSpinBox* m_top;
    QSpinBox* m_bottom;
    QGroupBox* m_formatFrame;
    QCheckBox* m_formatting;
    QCheckBox* m_creationTime;
    QRadioButton* m_sizeAsText;
    QRadioButton* m_sizeOwn;
    QSpinBox* m_dateSize;
};
