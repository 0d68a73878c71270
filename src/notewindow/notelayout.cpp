#include "notewindow/notelayout.h"

#include "notes/notedata.h"
#include "platform/rounding.h"

#include <QCoreApplication>

namespace NoteLayout {

Result compute(const Input& in)
{
    Result r;
    const double minWidth = MinimumPixels * in.tx;
    const double minHeight = MinimumPixels * in.ty;
    if (minWidth > in.width) {
        r.snap = Result::Snap::Width;
        r.snappedSize = minWidth;
        return r;
    }
    if (minHeight > in.height) {
        r.snap = Result::Snap::Height;
        r.snappedSize = minHeight;
        return r;
    }
    const double W = in.width;
    const double H = in.height;
    if (!in.messageSizing) {
        r.placeMessage = true;
        r.message = {Margin, Margin, W - 2 * Margin, H - in.cornerHeight - Margin};
    }
    r.corner = {W - in.cornerWidth, H - in.cornerHeight, in.cornerWidth, in.cornerHeight};
    r.zeit = {Margin, H - in.zeitHeight, W - Margin - in.cornerWidth, in.zeitHeight};
    r.foreground = {W - in.foregroundWidth - in.minimizeWidth, 0, in.foregroundWidth,
                    ForegroundHeight};
    r.minimize = {W - in.minimizeWidth, 0, in.minimizeWidth, MinimizeHeight};
    r.applyShape = true;
    return r;
}

QRect toPixels(const TwipsRect& r, double tx, double ty)
{
    const int left = roundHalfEven(r.left / tx);
    const int top = roundHalfEven(r.top / ty);
    const int right = roundHalfEven((r.left + r.width) / tx);
    const int bottom = roundHalfEven((r.top + r.height) / ty);
    // A control squeezed to nothing or less keeps no size rather than a negative one.
    return QRect(left, top, qMax(0, right - left), qMax(0, bottom - top));
}

QPolygon shapePolygon(double width, double height, double tx, double ty)
{
    const double w = width / tx;
    const double h = height / ty;
    auto pt = [](double x, double y) { return QPoint(roundHalfEven(x), roundHalfEven(y)); };
    QPolygon p;
    p << pt(w, h - 30) << pt(w - 16, h - 2) << pt(w - 19, h) << pt(0, h) << pt(0, 0) << pt(w, 0);
    return p;
}

QRegion shapeRegion(double width, double height, double tx, double ty)
{
    const QPolygon outline = shapePolygon(width, height, tx, ty);
    // outline: cut top (W, H-30), cut middle, cut bottom (W-19, H), (0, H), (0, 0), (W, 0).
    const QPoint cutTop = outline.at(0);
    const QPoint cutMiddle = outline.at(1);
    const QPoint cutBottom = outline.at(2);
    const int right = cutTop.x();
    const int bottom = cutBottom.y();
    const int bandTop = cutTop.y();
    // Left of the cut, with a column to spare: every row of the band reaches beyond it.
    const int bandLeft = qMin(cutMiddle.x(), cutBottom.x()) - 1;
    if (bandLeft <= 0 || bandTop <= 0) {
        return QRegion(outline, Qt::OddEvenFill); // too small for the band to stand apart
    }
    // The band's rows come from the outline's own edges: the slanted ones are the same, only
    // the left one moves from 0 to bandLeft, and a rectangle fills what lies left of it.
    QPolygon band;
    band << cutTop << cutMiddle << cutBottom << QPoint(bandLeft, bottom)
         << QPoint(bandLeft, bandTop);
    QRegion region(QRect(0, 0, right, bandTop));
    region += QRect(0, bandTop, bandLeft, bottom - bandTop);
    region += QRegion(band, Qt::OddEvenFill);
    return region;
}

AutoSizeResult autoSize(double labelWidth, double labelHeight, double zeitHeight)
{
    return {labelWidth + 2 * Margin, labelHeight + 2 * Margin + zeitHeight};
}

QColor qtColor(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QString minimizedToolTip(const QString& textCleaned)
{
    constexpr qsizetype limit = 55;
    if (characterCount(textCleaned) > limit) {
        return QCoreApplication::translate("NoteLayout", "%1 ...")
            .arg(leftCharacters(textCleaned, limit));
    }
    return textCleaned;
}

namespace {

// Position of a colour in the image numbering: red, blue, yellow, green.
int imageOffset(qint32 storedColor)
{
    switch (storedColor) {
    case NoteColor::Red:
        return 0;
    case NoteColor::Blue:
        return 1;
    case NoteColor::Green:
        return 3;
    case NoteColor::Yellow:
    default:
        return 2;
    }
}

} // namespace

int cornerImageNumber(qint32 storedColor, qint32 displayColor)
{
    // A screen that paints the pastel shades gets the true-colour set; one that paints the
    // stored colour as it is gets the 16-colour set.
    const int base = displayColor != storedColor ? 110 : 100;
    return base + imageOffset(storedColor);
}

int trayIconNumber(qint32 storedColor)
{
    return 120 + imageOffset(storedColor);
}

QString cornerImagePath(int number)
{
    return QStringLiteral(":/images/corner-%1.png").arg(number);
}

QString trayIconPath(int number)
{
    return QStringLiteral(":/images/tray-%1.png").arg(number);
}

std::optional<QPoint> besideNote(const QRect& note, const QSize& dialog, const QRect& screen)
{
    constexpr int Gap = 8;
    const auto clampTo = [](int value, int low, int high) {
        return high < low ? low : qBound(low, value, high);
    };
    const int levelTop =
        clampTo(note.top(), screen.top(), screen.top() + screen.height() - dialog.height());
    const int levelLeft =
        clampTo(note.left(), screen.left(), screen.left() + screen.width() - dialog.width());
    const QList<QPoint> candidates = {
        {note.left() + note.width() + Gap, levelTop},   // right
        {note.left() - Gap - dialog.width(), levelTop}, // left
        {levelLeft, note.top() + note.height() + Gap},  // below
        {levelLeft, note.top() - Gap - dialog.height()} // above
    };
    for (const QPoint& p : candidates) {
        const QRect placed(p, dialog);
        if (screen.contains(placed) && !placed.intersects(note)) {
            return p;
        }
    }
    return std::nullopt;
}

} // namespace NoteLayout
