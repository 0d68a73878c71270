#include "print/printeroutput.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <optional>

namespace {
// One point is 20 twips.
constexpr int TwipsPerPoint = 20;

// Whether the font draws its glyphs as colour bitmaps (Noto Color Emoji: CBDT; Apple's: sbix).
// Qt's PDF engine embeds only outlines, so such a glyph would print as a blank.
bool isColourBitmapFont(const QRawFont& font)
{
    return !font.fontTable("CBDT").isEmpty() || !font.fontTable("sbix").isEmpty();
}

// Writes one line at its top left. Text goes to the page as text; a character that a colour
// bitmap font draws goes as a picture at the printer's resolution in its place. Such a font is
// never handed to the PDF engine: there its glyphs would be blank, and embedding it upsets the
// shared font's metrics, so that the next emoji is measured too narrow.
void drawLine(QPainter& painter, const QPrinter& printer, const QFont& font, const QPointF& topLeft,
              const QString& text, double scale)
{
    const double ascent = QFontMetricsF(font, &printer).ascent();
    // Colour emoji lie above U+2000 (most of them outside the 16-bit range): a line without such
    // characters is plain text.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x2000; })) {
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + ascent), text);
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
    // The line in pieces at the character boundaries: each run of text as text, each colour
    // glyph's character as a picture.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype pieceStart = 0;
    auto writeText = [&](qsizetype end) {
        if (end > pieceStart) {
            painter.drawText(
                QPointF(topLeft.x() + line.cursorToX(int(pieceStart)), topLeft.y() + ascent),
                text.mid(pieceStart, end - pieceStart));
        }
    };
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = graphemes.toNextBoundary();
        if (end <= start) {
            end = text.size();
        }
        const QString cluster = text.mid(start, end - start);
        std::optional<QGlyphRun> colourRun;
        double clusterBaseline = 0;
        if (cluster.at(0).unicode() >= 0x2000) {
            QTextLayout alone(cluster, font, &printer);
            alone.beginLayout();
            QTextLine one = alone.createLine();
            alone.endLayout();
            one.setPosition(QPointF(0, 0));
            clusterBaseline = one.ascent();
            for (const QGlyphRun& run : alone.glyphRuns()) {
                if (isColourBitmapFont(run.rawFont())) {
                    colourRun = run;
                }
            }
        }
        if (colourRun) {
            writeText(start);
            pieceStart = end;
            const QRawFont raw = colourRun->rawFont();
            const double left = line.cursorToX(int(start));
            const double height = raw.ascent() + raw.descent();
            const double width =
                std::max(line.cursorToX(int(end)) - left, height); // the bitmaps are square
            const QRectF cell(topLeft.x() + left, topLeft.y() + ascent - raw.ascent(), width,
                              height);
            const QSize pixels = (cell.size() * scale).toSize() + QSize(1, 1);
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Drawn at the printer's resolution by a font of that size, untransformed.
            QRawFont atResolution = raw;
            atResolution.setPixelSize(raw.pixelSize() * scale);
            QGlyphRun scaled;
            scaled.setRawFont(atResolution);
            scaled.setGlyphIndexes(colourRun->glyphIndexes());
            QList<QPointF> positions = colourRun->positions();
            for (QPointF& p : positions) {
                p = QPointF(p.x(), p.y() - clusterBaseline + raw.ascent()) * scale;
            }
            scaled.setPositions(positions);
            QPainter picture(&image);
            picture.drawGlyphRun(QPointF(0, 0), scaled);
            picture.end();
            painter.drawImage(QRectF(cell.topLeft(), QSizeF(pixels) / scale), image);
        }
        start = end;
    }
    writeText(text.size());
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
    // Twips per dot: at 600 dots per inch this is 2.4, so 4960 dots of paper width become 11904
    // twips.
    const double perDot = 1440.0 / m_printer.resolution();
    return QSizeF(paper.width() * perDot, paper.height() * perDot);
}

// A 12 point font gets a pixel size of 240, its height in twips.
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
            drawLine(painter, m_printer, font, QPointF(line.x, line.y), line.text, scale);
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
