#pragma once

#include <QRectF>
#include <QString>
#include <QtGlobal>

// The stored colour values of the four note colours (red + 256 * green + 65536 * blue), in the
// order the editor offers them.
namespace NoteColor {
constexpr qint32 Yellow = 65535;
constexpr qint32 Green = 65280;
constexpr qint32 Red = 255;
constexpr qint32 Blue = 16776960;
constexpr qint32 Palette[4] = {Yellow, Green, Red, Blue};
// Index 0 to 3 of a stored value, -1 for a value outside the palette.
int indexOf(qint32 color);
} // namespace NoteColor

// Alignment of the note text as stored: 0 left, 1 right, 2 centred.
namespace NoteAlignment {
constexpr qint32 Left = 0;
constexpr qint32 Right = 1;
constexpr qint32 Centre = 2;
} // namespace NoteAlignment

// Everything of a note that is stored, exported, sent or printed, as a plain value.
// A note window is made from one and hands one back.
struct NoteData {
    QString text;
    QString creationTime = QStringLiteral("Zeit");
    qint32 color = 0;
    qint32 fontSize = 12;
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    qint32 alignment = NoteAlignment::Left;
    bool foreground = false;
    // Geometry in twips (1/1440 inch).
    double left = 0;
    double top = 0;
    double width = 3735;
    double height = 2415;
    // The id the note keeps for life on every computer it is kept in step with (a UUID without
    // braces); empty until the note collection gives it one. Never exported, sent or printed.
    QString syncId = QString();

    QRectF geometry() const { return {left, top, width, height}; }
    void setGeometry(const QRectF& twips)
    {
        left = twips.left();
        top = twips.top();
        width = twips.width();
        height = twips.height();
    }

    bool operator==(const NoteData&) const = default;
};

// The smallest and largest font size a note takes.
constexpr qint32 MinFontSize = 8;
constexpr qint32 MaxFontSize = 25;
constexpr qint32 DefaultFontSize = 12;

// The text on one line: CR, LF and tab become one space each, and a LF right after one of them
// is swallowed (so CR LF is one space).
QString textCleaned(const QString& text);

// The colour to paint for a stored colour value on a display of the given colour depth (bits per
// pixel): the value itself on displays of 256 colours or fewer, otherwise the pastel shade of the
// palette (black for a value outside it). Callers read the depth anew each time.
qint32 displayColor(qint32 storedColor, int colorDepth);

// The smallest width and height a note takes on a screen of 15 twips per pixel (50 pixels).
constexpr double MinimumSizeTwips = 750;

// A new sync id: a random UUID without braces.
QString newSyncId();

// Makes a value that came from outside (a damaged store or file) safe to show: an alignment
// outside 0 to 2 becomes left, a font size outside 8 to 25 becomes 12, a colour of 0 yellow, a
// width or height of 0 or less that of a new note, one below the smallest size that size.
NoteData sanitized(NoteData data);

// The first `count` characters of a text as the user sees them (grapheme clusters: an emoji, a
// letter with its accents), never half of one. The whole text when it is not longer.
QString leftCharacters(const QString& text, qsizetype count);
// How many such characters the text has.
qsizetype characterCount(const QString& text);
