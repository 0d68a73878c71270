#pragma once

#include <QColor>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QtGlobal>
#include <optional>

// The arithmetic of a note window, free of widgets: where its controls go for a window size, the
// folded-corner shape, and which image belongs to which colour. All sizes are twips unless a name
// says pixels.
namespace NoteLayout {

// Design sizes of the controls, in twips.
constexpr double Margin = 240;
constexpr double ZeitHeight = 255;
constexpr double MinimizeWidth = 255;
constexpr double MinimizeHeight = 255;
constexpr double ForegroundWidth = 265;
constexpr double ForegroundHeight = 255;
// The corner picture is as large as its image.
constexpr int CornerPixels = 32;
// A note never gets smaller than this in either direction.
constexpr int MinimumPixels = 50;

// A rectangle in twips.
struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// What the layout needs to know besides the window size.
struct Input {
    double width = 0;  // window width W
    double height = 0; // window height H
    double tx = 15;    // twips per pixel, horizontal
    double ty = 15;    // twips per pixel, vertical
    double cornerWidth = CornerPixels * 15.0;
    double cornerHeight = CornerPixels * 15.0;
    double zeitHeight = ZeitHeight;
    double minimizeWidth = MinimizeWidth;
    double foregroundWidth = ForegroundWidth;
    // While the text is fitted to its lines (AutoSize) the layout leaves its place alone.
    bool messageSizing = false;
};

struct Result {
    // A window below the minimum only gets its size corrected; the size change that follows
    // runs the layout again. Then nothing else is placed.
    enum class Snap { None, Width, Height };
    Snap snap = Snap::None;
    double snappedSize = 0; // the new width or height when snap is set
    bool placeMessage = false;
    TwipsRect message;
    TwipsRect corner;
    TwipsRect zeit;
    TwipsRect foreground;
    TwipsRect minimize;
    bool applyShape = false;
};

// The layout steps for one size change.
Result compute(const Input& in);

// A twips rectangle in window pixels; the edges are rounded (halves to even), so neighbouring
// controls stay neighbours.
QRect toPixels(const TwipsRect& r, double tx, double ty);

// The six vertices of the window shape, in window pixels, for a window of W x H twips: a
// rectangle whose bottom-right corner is cut where the corner image curls.
QPolygon shapePolygon(double width, double height, double tx, double ty);

// The window's mask: the pixels of shapePolygon() filled odd-even, exactly as
// QRegion(shapePolygon(...), Qt::OddEvenFill) has them. Only the band of the cut corner is
// scanned as a polygon, the rest is two rectangles: a window is shaped at every size change,
// and scanning the whole outline of a note cost twice as much.
QRegion shapeRegion(double width, double height, double tx, double ty);

// The height and width AutoSize gives the window for a text of the given size.
struct AutoSizeResult {
    double width = 0;
    double height = 0;
};
AutoSizeResult autoSize(double labelWidth, double labelHeight, double zeitHeight);

// The tooltip of a minimized note: the text on one line, cut after 55 characters with " ...".
QString minimizedToolTip(const QString& textCleaned);

// A stored colour value (red + 256 * green + 65536 * blue) as the colour to paint.
QColor qtColor(qint32 value);

// Image numbers. Corner images: 100 to 103 with 16 colours, 110 to 113 in true colour; tray icons
// 120 to 123; each in the order red, blue, yellow, green. A colour outside the palette takes the
// yellow images.
int cornerImageNumber(qint32 storedColor, qint32 displayColor);
int trayIconNumber(qint32 storedColor);
// The resource path of an image number, e.g. ":/images/corner-110.png".
QString cornerImagePath(int number);
QString trayIconPath(int number);

// Where a dialog of the given size (frame included) goes so that it does not cover the note: to
// its right, else its left, else below, else above, each within the screen's free area and level
// with the note as far as the area allows; none where the screen has no room beside the note.
std::optional<QPoint> besideNote(const QRect& note, const QSize& dialog, const QRect& screen);

} // namespace NoteLayout
