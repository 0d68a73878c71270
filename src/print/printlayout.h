#pragma once

#include "notes/notedata.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

// The page layout of printed notes, in twips (1/1440 inch) on the page. It needs only the font
// measurements of the output device, so tests drive it without a printer.

// What the user chose in the print dialog.
struct PrintSettings {
    // Distances of the text from the paper edges, in millimetres (5 to 80).
    qint32 leftMargin = 15;
    qint32 rightMargin = 15;
    qint32 topMargin = 20;
    qint32 bottomMargin = 20;
    // Each note in its own size and style, or all in 12 pt regular.
    bool noteFormatting = true;
    // A line with the note's creation time below its text.
    bool creationTime = false;
    // Size of that line in points; 0 means the size of the note text just printed.
    qint32 dateFontSize = 0;

    bool operator==(const PrintSettings&) const = default;
};

// A font of the printout. The family is always Arial (Liberation Sans through fontconfig).
struct PrintFont {
    QString family = QStringLiteral("Arial");
    qint32 pointSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const PrintFont&) const = default;
};

// The font measurements of the output device, in twips.
class PrintMetrics {
public:
    virtual ~PrintMetrics() = default;
    // Width of one line of text (no line breaks in it).
    virtual double textWidth(const PrintFont& font, const QString& line) const = 0;
    // How far the position moves down for one printed line.
    virtual double lineHeight(const PrintFont& font) const = 0;
};

// One printed line: its text with the top-left corner of the line at (x, y).
struct PrintedLine {
    double x = 0;
    double y = 0;
    PrintFont font;
    QString text;

    bool operator==(const PrintedLine&) const = default;
};

struct PrintedPage {
    QList<PrintedLine> lines;
};

namespace PrintUnits {
// 1 mm = 1440 / 25.4 twips, exactly.
double millimetresToTwips(double mm);
// A margin as the layout uses it: the twips rounded to the nearest integer, halves to even
// (5 mm -> 283, 15 mm -> 850, 20 mm -> 1134, 80 mm -> 4535).
qint32 marginTwips(qint32 mm);
} // namespace PrintUnits

// Where the lines of a note text may be broken: space , ; . : - ! ? and CR, LF.
QString wrapSeparators();

// Splits a text into tokens, each a run of other characters; a run of separators closes the
// token before it once. With keep, the separators stay at the end of the token they close;
// without, they are dropped. Never empty: an empty text gives one empty token, and a text that
// ends with separators gives an empty last token. An empty separator text means CR LF.
QStringList splitText(const QString& text, const QString& separators, bool keep);

// The width of the widest line of a text that may hold line breaks (CR LF, or CR or LF alone).
double widestLineWidth(const QString& text, const std::function<double(const QString&)>& width);

// Joins the tokens of a text into lines no wider than maxWidth: a token that would make the text
// wider goes to a new line. A token wider than maxWidth is never split; since the widest line
// then stays too wide, every later token starts a line of its own.
QString wrapText(const QString& text, double maxWidth,
                 const std::function<double(const QString&)>& width);

// The lines a wrapped text prints as: empty lines between text lines vanish, a line break at the
// start gives an empty first line and one at the end an empty last line.
QStringList printedLines(const QString& wrappedText);

// The percentage the progress bar shows after `printed` of `count` notes, rounded half to even.
qint32 printProgress(qint32 printed, qint32 count);

// Lays out notes one after another on pages of one size. Keeps the current position like a
// printer does: printing a line writes it at (x, y) and moves y down by one line height.
class PageLayout {
public:
    // pageSize: the paper in twips; width and height are rounded to whole twips.
    PageLayout(const QSizeF& pageSize, const PrintMetrics& metrics);

    // Starts the job: the position goes to the top margin, unrounded.
    void begin(const PrintSettings& settings);
    // Prints one note at the current position: its wrapped text, optionally its creation time,
    // then an empty line. Before each text and time line, a position below the bottom limit
    // (page height - bottom margin) starts a new page at the top margin.
    void addNote(const NoteData& note, const PrintSettings& settings);

    const QList<PrintedPage>& pages() const { return m_pages; }
    double currentY() const { return m_y; }
    const PrintFont& currentFont() const { return m_font; }
    qint32 pageWidth() const { return m_pageWidth; }
    qint32 pageHeight() const { return m_pageHeight; }

private:
    void printLine(double x, const QString& text);
    void breakPageIfBelow(qint32 bottomLimit, qint32 top);

    qint32 m_pageWidth;
    qint32 m_pageHeight;
    const PrintMetrics& m_metrics;
    QList<PrintedPage> m_pages;
    PrintFont m_font;
    double m_y = 0;
};

// The whole job at once: the pages that notes print as.
QList<PrintedPage> layOutNotes(const QList<NoteData>& notes, const PrintSettings& settings,
                               const QSizeF& pageSize, const PrintMetrics& metrics);
