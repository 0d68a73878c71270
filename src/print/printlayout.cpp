/*
 * Lays notes out on pages in twips, without touching a printer. addNote() wraps a note's text with
 * wrapText(), cuts it into lines with printedLines() and places each at m_y, opening a new page
 * when needed. m_y and m_pages carry over between calls, so notes follow one another down the page
 * in the order they are added. PrintMetrics supplies widths and heights, which have to be twips as
 * well.
 */
#include "print/printlayout.h"

#include "platform/rounding.h"

namespace PrintUnits {

double millimetresToTwips(double mm)
{
    return mm * 1440.0 / 25.4;
}

qint32 marginTwips(qint32 mm)
{
    return roundHalfEven32(millimetresToTwips(mm));
}

} // namespace PrintUnits

QString wrapSeparators()
{
    return QStringLiteral(" ,;.:-!?\r\n");
}

// Splits at runs of separators. With space and comma as separators and keep set, "ab, cd" gives
// "ab, " and "cd"; without keep, "ab" and "cd". Text that ends in a separator yields an empty last
// token.
QStringList splitText(const QString& text, const QString& separators, bool keep)
{
    const QString seps = separators.isEmpty() ? QStringLiteral("\r\n") : separators;
    QStringList tokens{QString()};
    if (text.isEmpty()) {
        return tokens;
    }
    bool afterSeparator = false;
    for (const QChar c : text) {
        if (seps.contains(c)) {
            if (keep) {
                // A run of separators belongs to the token it closes.
                if (afterSeparator) {
                    // The run has already opened a new empty token, so the one it closes is second
                    // from the end.
                    tokens[tokens.size() - 2].append(c);
                } else {
                    tokens.last().append(c);
                }
            }
            if (!afterSeparator) {
                tokens.append(QString());
                afterSeparator = true;
            }
        } else {
            tokens.last().append(c);
            afterSeparator = false;
        }
    }
    return tokens;
}

namespace {

// The lines of a text: CR LF, CR or LF each end one.
QStringList linesOf(const QString& text)
{
    QStringList lines{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
            lines.append(QString());
        } else {
            lines.last().append(c);
        }
    }
    return lines;
}

} // namespace

double widestLineWidth(const QString& text, const std::function<double(const QString&)>& width)
{
    double widest = 0;
    for (const QString& line : linesOf(text)) {
        widest = std::max(widest, width(line));
    }
    return widest;
}

QString wrapText(const QString& text, double maxWidth,
                 const std::function<double(const QString&)>& width)
{
    QString wrapped;
    // If six characters fit, "ab cd ef" arrives as "ab ", "cd " and "ef", and a break goes in
    // before "ef". Spaces count towards the width, and no character of the note is lost.
    for (const QString& token : splitText(text, wrapSeparators(), true)) {
        // The first token never moves down: a line break before it would print an empty line
        // above a word that is too wide anyway.
        if (!wrapped.isEmpty() && widestLineWidth(wrapped + token, width) > maxWidth) {
            wrapped += QStringLiteral("\r\n");
        }
        wrapped += token;
    }
    return wrapped;
}

QStringList printedLines(const QString& wrappedText)
{
    // A run of CR and LF counts as one break here, so blank lines inside a note take no room on
    // paper.
    return splitText(wrappedText, QStringLiteral("\r\n"), false);
}

qint32 printProgress(qint32 printed, qint32 count)
{
    // An empty list counts as done, which also avoids a division by zero. With 3 notes the values
    // are 33, 67 and 100.
    if (count <= 0) {
        return 100;
    }
    const double step = 100.0 / count;
    return roundHalfEven32(printed * step);
}

PageLayout::PageLayout(const QSizeF& pageSize, const PrintMetrics& metrics)
    : m_pageWidth(roundHalfEven32(pageSize.width())),
      m_pageHeight(roundHalfEven32(pageSize.height())), m_metrics(metrics)
{
}

void PageLayout::begin(const PrintSettings& settings)
{
    m_pages = {PrintedPage()};
    // The first page starts at the exact margin, 1133.86 twips for 20 mm; later pages start at the
    // rounded 1134.
    m_y = PrintUnits::millimetresToTwips(settings.topMargin);
}

void PageLayout::printLine(double x, const QString& text)
{
    m_pages.last().lines.append(PrintedLine{x, m_y, m_font, text});
    m_y += m_metrics.lineHeight(m_font);
}

// Looks at the top of the next line alone, so the lower part of a line may reach into the bottom
// margin. With a page height of 16838 and a margin of 1134 the limit is 15704.
void PageLayout::breakPageIfBelow(qint32 bottomLimit, qint32 top)
{
    // A line that starts exactly on the limit still goes on this page.
    if (m_y > bottomLimit) {
        m_pages.append(PrintedPage());
        m_y = top;
    }
}

void PageLayout::addNote(const NoteData& note, const PrintSettings& settings)
{
    if (m_pages.isEmpty()) {
        begin(settings);
    }
    const qint32 left = PrintUnits::marginTwips(settings.leftMargin);
    const qint32 right = PrintUnits::marginTwips(settings.rightMargin);
    const qint32 top = PrintUnits::marginTwips(settings.topMargin);
    const qint32 bottom = PrintUnits::marginTwips(settings.bottomMargin);

    // Starts from the defaults for each note, so that neither the previous note's style nor the
    // Arial of its creation time carries over.
    m_font = PrintFont();
    if (settings.noteFormatting) {
        m_font.pointSize = note.fontSize;
        m_font.bold = note.bold;
        m_font.italic = note.italic;
        m_font.underline = note.underlined;
    }

    const double printableWidth = double(m_pageWidth) - left - right;
    const PrintFont font = m_font;
    const auto width = [this, &font](const QString& line) {
        return m_metrics.textWidth(font, line);
    };
    const qint32 bottomLimit = m_pageHeight - bottom;
    for (const QString& line : printedLines(wrapText(note.text, printableWidth, width))) {
        breakPageIfBelow(bottomLimit, top);
        printLine(left, line);
    }

    if (settings.creationTime) {
        m_font.family = QStringLiteral("Arial");
        m_font.bold = false;
        m_font.italic = false;
        m_font.underline = false;
        // With 0 the creation time keeps the size used for the note text.
        if (settings.dateFontSize > 0) {
            m_font.pointSize = settings.dateFontSize;
        }
        breakPageIfBelow(bottomLimit, top);
        printLine(left, note.creationTime);
    }

    // The empty line between notes has no page check: it may reach into the bottom margin.
    printLine(left, QString());
}

QList<PrintedPage> layOutNotes(const QList<NoteData>& notes, const PrintSettings& settings,
                               const QSizeF& pageSize, const PrintMetrics& metrics)
{
    // Takes the same layout steps as NoteListPrinter::print(), but without progress or cancel. An
    // empty list gives one empty page.
    PageLayout layout(pageSize, metrics);
    layout.begin(settings);
    for (const NoteData& note : notes) {
        layout.addNote(note, settings);
    }
    return layout.pages();
}
