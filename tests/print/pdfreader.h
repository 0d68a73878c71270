#pragma once

// Reads back a PDF with poppler's tools: the words with their boxes (pdftotext -bbox), the
// text of each page (pdftotext -layout), the fonts of each text run (pdftohtml -xml) and the
// page count (pdfinfo). Positions are returned in twips from the top-left paper corner.

#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace PdfReader {

// One word and its box. A right edge at 595 points, the width of A4, is stored as 11900 twips.
struct Word {
    int page = 0;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    QString text;
};

// A piece of text with one font entry. Unlike the boxes of Word, the size stays in points.
struct TextRun {
    int page = 0;
    QString text;
    double size = 0; // points
    QString family;
    bool bold = false;
    bool italic = false;
};

// Blocks until the program ends, for 60 seconds at most. A program that cannot start, takes too
// long or exits with an error gives a warning and an empty result, so a test sees missing text
// instead of hanging.
inline QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return p.readAllStandardOutput();
}

inline QList<Word> words(const QString& pdf)
{
    QList<Word> out;
    QXmlStreamReader xml(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    int page = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == u"page") {
            // Pages are counted as their elements pass, so the first page is 1 and the words that
            // follow belong to it.
            ++page;
        } else if (xml.name() == u"word") {
            Word w;
            w.page = page;
            // The attributes are fetched before readElementText(), which moves the reader on to
            // the end of the element.
            const auto a = xml.attributes();
            // Points to twips.
            w.xMin = a.value(QStringLiteral("xMin")).toDouble() * 20;
            w.yMin = a.value(QStringLiteral("yMin")).toDouble() * 20;
            w.xMax = a.value(QStringLiteral("xMax")).toDouble() * 20;
            w.yMax = a.value(QStringLiteral("yMax")).toDouble() * 20;
            w.text = xml.readElementText();
            out.append(w);
        }
    }
    return out;
}

// The words grouped into lines (same page, same top), in reading order.
inline QList<QList<Word>> lines(const QString& pdf)
{
    QList<QList<Word>> out;
    for (const Word& w : words(pdf)) {
        // The first word of the current line sets its top, so small differences cannot add up
        // along the line. With a line at 720 twips, a word at 720.8 still joins it and one at 722
        // starts a new line. The empty check must come first, as last() needs an entry.
        if (out.isEmpty() || out.last().first().page != w.page ||
            qAbs(out.last().first().yMin - w.yMin) > 1) {
            out.append(QList<Word>());
        }
        out.last().append(w);
    }
    return out;
}

inline QString lineText(const QList<Word>& line)
{
    QStringList texts;
    for (const Word& w : line) {
        texts.append(w.text);
    }
    return texts.join(u' ');
}

inline QStringList lineTexts(const QString& pdf)
{
    QStringList out;
    for (const auto& line : lines(pdf)) {
        out.append(lineText(line));
    }
    return out;
}

// The non-empty lines of the plain text, page breaks dropped.
inline QStringList plainLines(const QString& pdf)
{
    const QString text =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    QStringList out;
    for (QString line : text.split(u'\n')) {
        line.remove(u'\f');
        if (!line.trimmed().isEmpty()) {
            out.append(line.trimmed());
        }
    }
    return out;
}

inline int pageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    // The multiline option lets ^ match at the start of the "Pages:" line, which need not be the
    // first line of the output.
    const auto m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One page as pdftoppm draws it, at the given resolution (null when it could not).
inline QImage pageImage(const QString& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

// The text runs with their fonts, as pdftohtml sees them.
inline QList<TextRun> textRuns(const QString& pdf)
{
    QList<TextRun> out;
    QXmlStreamReader xml(
        run(QStringLiteral("pdftohtml"),
            {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-zoom"),
             QStringLiteral("1"), QStringLiteral("-stdout"), QStringLiteral("-q"), pdf}));
    struct FontInfo {
        double size;
        QString family;
    };
    // Fonts by their id. The map fills while the stream is read, so a font must be declared before
    // the text that refers to it; an unknown id gives size 0 and an empty family.
    QHash<QString, FontInfo> fonts;
    int page = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == u"page") {
            ++page;
        } else if (xml.name() == u"fontspec") {
            const auto a = xml.attributes();
            fonts.insert(a.value(QStringLiteral("id")).toString(),
                         FontInfo{a.value(QStringLiteral("size")).toDouble(),
                                  a.value(QStringLiteral("family")).toString()});
        } else if (xml.name() == u"text") {
            TextRun r;
            r.page = page;
            const FontInfo font =
                fonts.value(xml.attributes().value(QStringLiteral("font")).toString());
            r.size = font.size;
            r.family = font.family;
            // pdftohtml marks bold and italic runs with <b> and <i> inside the text.
            while (!xml.atEnd()) {
                // This inner loop consumes everything up to the closing text tag. Bold and italic
                // hold for the whole run as soon as one part has them: "Ein <b>Wort</b>" becomes
                // "Ein Wort" with bold set.
                xml.readNext();
                if (xml.isCharacters()) {
                    r.text += xml.text();
                } else if (xml.isStartElement()) {
                    r.bold = r.bold || xml.name() == QStringLiteral("b");
                    r.italic = r.italic || xml.name() == QStringLiteral("i");
                } else if (xml.isEndElement() && xml.name() == QStringLiteral("text")) {
                    break;
                }
            }
            out.append(r);
        }
    }
    return out;
}

} // namespace PdfReader
