#pragma once

#include "print/printlayout.h"

#include <QCoreApplication>
#include <QFont>
#include <QString>

class QPrinter;

// Puts laid-out pages on a QPrinter (a print queue or a PDF file) as one document. The painter
// works in twips and fonts are set by pixel size in twips, so positions and sizes reach the page
// exactly; the measurements come from the same fonts at the printer's resolution.
class PrinterOutput final : public PrintMetrics {
    Q_DECLARE_TR_FUNCTIONS(PrinterOutput)

public:
    explicit PrinterOutput(QPrinter& printer);

    // The paper in twips, in the printer's coordinate system (the whole sheet: the margins of
    // the printout are measured from the paper edges).
    QSizeF pageSize() const;

    double textWidth(const PrintFont& font, const QString& line) const override;
    double lineHeight(const PrintFont& font) const override;

    // Sends the pages as one job. False when the printer refused it; errorText() then says why.
    bool print(const QList<PrintedPage>& pages);
    QString errorText() const { return m_error; }

    static QFont toQFont(const PrintFont& font);

private:
    QPrinter& m_printer;
    QString m_error;
};
