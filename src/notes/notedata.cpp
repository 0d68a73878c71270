#include "notes/notedata.h"

#include <QTextBoundaryFinder>
#include <QUuid>

int NoteColor::indexOf(qint32 color)
{
    for (int i = 0; i < 4; ++i) {
        if (Palette[i] == color) {
            return i;
        }
    }
    return -1;
}

QString textCleaned(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            out.append(u' ');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
        } else {
            out.append(c);
        }
    }
    return out;
}

qint32 displayColor(qint32 storedColor, int depth)
{
    // 2 to the power of the depth, compared with 256 without overflowing for deep screens.
    if (depth <= 8) {
        return storedColor;
    }
    switch (storedColor) {
    case NoteColor::Yellow:
        return 9764606; // RGB 254, 254, 148
    case NoteColor::Green:
        return 8257405; // RGB 125, 255, 125
    case NoteColor::Red:
        return 8421631; // RGB 255, 128, 128
    case NoteColor::Blue:
        return 16760101; // RGB 37, 189, 255
    default:
        return 0;
    }
}

QString newSyncId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

NoteData sanitized(NoteData data)
{
    if (data.alignment < NoteAlignment::Left || data.alignment > NoteAlignment::Centre) {
        data.alignment = NoteAlignment::Left;
    }
    if (data.fontSize < MinFontSize || data.fontSize > MaxFontSize) {
        data.fontSize = DefaultFontSize;
    }
    // A colour of 0 (black, or nothing stored) is no note colour: such a note becomes yellow,
    // the colour of a new note. Other colours outside the palette are kept.
    if (data.color == 0) {
        data.color = NoteColor::Yellow;
    }
    // No size, or one a window cannot have: the size of a new note; one below the smallest a
    // note takes: that smallest size.
    const NoteData fresh;
    if (!(data.width > 0)) {
        data.width = fresh.width;
    } else if (data.width < MinimumSizeTwips) {
        data.width = MinimumSizeTwips;
    }
    if (!(data.height > 0)) {
        data.height = fresh.height;
    } else if (data.height < MinimumSizeTwips) {
        data.height = MinimumSizeTwips;
    }
    return data;
}

namespace {

// The UTF-16 length of the first `count` grapheme clusters, or -1 when the text has fewer.
qsizetype clusterPrefixLength(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() >= 0) {
        ++seen;
        if (seen == count) {
            return finder.position();
        }
    }
    return -1;
}

} // namespace

QString leftCharacters(const QString& text, qsizetype count)
{
    if (count <= 0) {
        return QString();
    }
    const qsizetype length = clusterPrefixLength(text, count);
    return length < 0 ? text : text.left(length);
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() >= 0) {
        ++n;
    }
    return n;
}
