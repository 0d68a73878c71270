#include "print/printeroutput.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

namespace {
// One point is 20 twips.
constexpr int TwipsPerPoint = 20;

// Whether the font draws its glyphs as colour bitmaps (Noto Color Emoji: CBDT; Apple's: sbix).
// Qt's PDF engine embeds only outlines, so such a glyph would print as a blank.
bool isColourBitmapFont(const QRawFont& font)
{
    return !font.fontTable("CBDT").isEmpty() || !font.fontTable("sbix").isEmpty();
}

// Puts the colour bitmap glyphs of a line, already written as text (where they are blank), on
// the page as pictures at the printer's resolution, each in the place its blank takes. The text
// itself stays text, so the printout can still be searched and copied.
void drawColourGlyphs(QPainter& painter, const QPrinter& printer, const QFont& font,
                      const QPointF& topLeft, const QString& text, double scale)
{
    // Colour emoji lie above U+2000 (most of them outside the 16-bit range): a line without such
    // characters needs no layout of its own.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x2000; })) {
        return;
    }
    QTextLayout layout(text, font, &printer);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return;
    }
    line.setPosition(QPointF(0, 0));
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (!isColourBitmapFont(raw)) {
            continue;
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            // The glyph's cell: from the ascent to the descent, and as wide as the larger of its
            // advance and its height (the bitmaps are square; some advances are narrower).
            const double height = raw.ascent() + raw.descent();
            const double advance = i < advances.size() ? advances[i].x() : 0;
            const QRectF cell(positions[i].x(), positions[i].y() - raw.ascent(),
                              std::max(advance, height), height);
            const QSize pixels = (cell.size() * scale).toSize() + QSize(1, 1);
            if (pixels.isEmpty()) {
                continue;
            }
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Drawn at the printer's resolution by a font of that size, untransformed: a glyph
            // drawn through a scaled painter spoils the metrics of the layout's own font.
            QRawFont atResolution = raw;
            atResolution.setPixelSize(raw.pixelSize() * scale);
            QGlyphRun one;
            one.setRawFont(atResolution);
            one.setGlyphIndexes({glyphs[i]});
            one.setPositions({(positions[i] - cell.topLeft()) * scale});
            QPainter picture(&image);
            picture.setRenderHint(QPainter::SmoothPixmapTransform);
            picture.drawGlyphRun(QPointF(0, 0), one);
            picture.end();
            painter.drawImage(QRectF(cell.topLeft() + topLeft, QSizeF(pixels) / scale), image);
        }
    }
}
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
            drawColourGlyphs(painter, m_printer, font, QPointF(line.x, line.y), line.text, scale);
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
