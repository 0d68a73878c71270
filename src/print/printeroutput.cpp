#include "print/printeroutput.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace {
// One point is 20 twips.
constexpr int TwipsPerPoint = 20;
} // namespace

PrinterOutput::PrinterOutput(QPrinter& printer) : m_printer(printer)
{
    // The margins of the printout count from the paper edges, not from the printable area.
    m_printer.setFullPage(true);
}

QSizeF PrinterOutput::pageSize() const
{
    const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
    const double perDot = 1440.0 / m_printer.resolution();
    return QSizeF(paper.width() * perDot, paper.height() * perDot);
}

QFont PrinterOutput::toQFont(const PrintFont& font)
{
    QFont f(font.family);
    // A point size would be scaled by the painter a second time.
    f.setPixelSize(font.pointSize * TwipsPerPoint);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double PrinterOutput::textWidth(const PrintFont& font, const QString& line) const
{
    return QFontMetricsF(toQFont(font), &m_printer).horizontalAdvance(line);
}

double PrinterOutput::lineHeight(const PrintFont& font) const
{
    return QFontMetricsF(toQFont(font), &m_printer).lineSpacing();
}

bool PrinterOutput::print(const QList<PrintedPage>& pages)
{
    m_error.clear();
    QPainter painter;
    if (!painter.begin(&m_printer)) {
        m_error = tr("Der Drucker hat den Auftrag nicht angenommen.");
        return false;
    }
    const double scale = m_printer.resolution() / 1440.0;
    bool first = true;
    for (const PrintedPage& page : pages) {
        if (!first && !m_printer.newPage()) {
            m_error = tr("Der Drucker konnte keine neue Seite beginnen.");
            painter.end();
            return false;
        }
        first = false;
        painter.resetTransform();
        painter.scale(scale, scale);
        for (const PrintedLine& line : page.lines) {
            if (line.text.isEmpty()) {
                continue;
            }
            const QFont font = toQFont(line.font);
            painter.setFont(font);
            // The line's position is its top; the painter writes on the baseline.
            const double ascent = QFontMetricsF(font, &m_printer).ascent();
            painter.drawText(QPointF(line.x, line.y + ascent), line.text);
        }
    }
    if (!painter.end()) {
        m_error = tr("Der Druckauftrag konnte nicht abgeschlossen werden.");
        return false;
    }
    if (m_printer.printerState() == QPrinter::Error) {
        m_error = tr("Der Druckauftrag konnte nicht abgeschlossen werden.");
        return false;
    }
    return true;
}
