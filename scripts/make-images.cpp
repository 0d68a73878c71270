// Draws Tavlin's images into the folder given as the only argument:
//   corner-100..103.png  folded note corners, 32 x 32, 16 colours (red, blue, yellow, green)
//   corner-110..113.png  the same in true colour, in the pastel shades the notes are painted in
//   tray-120..123.png    tray icons of minimized notes, 16 x 16, 16 colours
//   tavlin-<n>.png       the program icon in several sizes
// Built and run by scripts/make-images; the results are committed.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// The 16 colours of the standard VGA palette.
const QList<QRgb> vga16 = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

struct NoteColour {
    int offset;       // position in the image numbering
    QColor pure;      // the stored colour, painted on screens of 256 colours or fewer
    QColor dark;      // its darker VGA neighbour, for shadows in the 16-colour images
    QColor pastel;    // the shade painted on deeper screens
    const char* name; // for messages
};

const NoteColour colours[] = {
    {0, QColor(255, 0, 0), QColor(128, 0, 0), QColor(255, 128, 128), "red"},
    {1, QColor(0, 255, 255), QColor(0, 128, 128), QColor(37, 189, 255), "blue"},
    {2, QColor(255, 255, 0), QColor(128, 128, 0), QColor(254, 254, 148), "yellow"},
    {3, QColor(0, 255, 0), QColor(0, 128, 0), QColor(125, 255, 125), "green"},
};

// The window shape cuts the note's bottom-right corner along these points (window pixels
// relative to the bottom-right corner): 30 above it on the right edge, then 16 left and 2 up,
// then 19 left on the bottom edge. In the 32 x 32 corner image that is:
const QPointF cutTop(32, 2);
const QPointF cutMiddle(16, 30);
const QPointF cutBottom(13, 32);

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A point of the cut moved a little beyond it, away from the note: the flap is drawn up to
// there, so that the pixels along the window's edge show the flap and not the white outside.
QPointF beyondCut(const QPointF& p)
{
    const QPointF chord = cutBottom - cutTop;
    const double len = std::hypot(chord.x(), chord.y());
    const QPointF away(chord.y() / len, -chord.x() / len); // points to the lower right
    return p + away * 1.2;
}

// The part of the image that lies outside the window: right of and below the cut.
QPolygonF outsideCut()
{
    const QPointF top = beyondCut(cutTop);
    return QPolygonF({top, QPointF(33, top.y()), QPointF(33, 33), QPointF(0, 33),
                      beyondCut(cutBottom), beyondCut(cutMiddle)});
}

// The curled-up flap of paper: its outer edge is the cut, its inner edge a curve that bulges
// towards the upper left, thickest in the middle.
QPainterPath curl(double bulge)
{
    const QPointF mid = (cutTop + cutBottom) / 2;
    const QPointF chord = cutBottom - cutTop;
    const double len = std::hypot(chord.x(), chord.y());
    const QPointF normal(-chord.y() / len, chord.x() / len); // points to the upper left
    const QPointF control = mid + normal * (2 * bulge);
    QPainterPath p(cutTop);
    p.quadTo(control, cutBottom);
    p.lineTo(beyondCut(cutBottom));
    p.lineTo(beyondCut(cutMiddle));
    p.lineTo(beyondCut(cutTop));
    p.closeSubpath();
    return p;
}

void saveImage(const QImage& image, const QString& path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(path));
}

// Reduces an image drawn with VGA colours only to a 16-colour palette image.
QImage toSixteenColours(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_Indexed8, vga16,
                                       Qt::ThresholdDither | Qt::AvoidDither);
    return out;
}

// The corner drawn on a note painted in the given fill colour.
QImage drawCorner(const QColor& fill)
{
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(fill);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF chord = cutBottom - cutTop;
    const double len = std::hypot(chord.x(), chord.y());
    const QPointF normal(-chord.y() / len, chord.x() / len);
    const QPointF mid = (cutTop + cutBottom) / 2;

    // A soft shadow the flap throws onto the note.
    const QPainterPath shadow = curl(9.5);
    QLinearGradient sg(mid + normal * 9.5, mid + normal * 4);
    sg.setColorAt(0, QColor(0, 0, 0, 0));
    sg.setColorAt(1, QColor(0, 0, 0, 70));
    p.fillPath(shadow, sg);

    // The flap: the back of the paper, lit like a rolled sheet, bright along its middle and
    // darker towards the fold and the rim.
    const QPainterPath flap = curl(7);
    QLinearGradient g(mid, mid + normal * 7);
    const QColor back = mix(fill, Qt::white, 0.55);
    g.setColorAt(0.0, mix(back, Qt::black, 0.30));
    g.setColorAt(0.35, mix(back, Qt::white, 0.55));
    g.setColorAt(0.75, back);
    g.setColorAt(1.0, mix(back, Qt::black, 0.22));
    p.fillPath(flap, g);
    p.setPen(QPen(mix(fill, Qt::black, 0.45), 0.8));
    QPainterPath rim(cutTop);
    rim.quadTo(mid + normal * 14, cutBottom);
    p.drawPath(rim);

    // Outside the window shape: white, never seen on the note.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(outsideCut());
    p.end();
    return img;
}

QImage trueColourCorner(const NoteColour& c)
{
    return drawCorner(c.pastel);
}

// The same drawing on the pure colour, each pixel set to the nearest of the few VGA colours a
// note corner needs, so the shading keeps its broad bands.
QImage sixteenColourCorner(const NoteColour& c)
{
    const QImage drawn = drawCorner(c.pure);
    const QList<QColor> allowed = {c.pure, c.dark, QColor(128, 128, 128), QColor(192, 192, 192),
                                   QColor(255, 255, 255)};
    QImage img(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor px = drawn.pixelColor(x, y);
            QColor best = allowed.first();
            int bestDistance = INT_MAX;
            for (const QColor& a : allowed) {
                const int dr = px.red() - a.red();
                const int dg = px.green() - a.green();
                const int db = px.blue() - a.blue();
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = a;
                }
            }
            img.setPixelColor(x, y, best);
        }
    }
    return toSixteenColours(img);
}

// A small note for the notification area: the note's colour, a folded corner, lines of text.
QImage trayIcon(const NoteColour& c)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor black(0, 0, 0);
    const QColor grey(128, 128, 128);
    const QColor silver(192, 192, 192);
    // Body with the cut corner (the note is 14 x 14 pixels, its corner folded 5 pixels).
    const QPolygon body({{1, 1}, {14, 1}, {14, 9}, {9, 14}, {1, 14}});
    p.setPen(Qt::NoPen);
    p.setBrush(c.pure);
    p.drawPolygon(body);
    // The folded flap.
    p.setBrush(silver);
    p.drawPolygon(QPolygon({{14, 9}, {9, 9}, {9, 14}}));
    p.setPen(grey);
    p.drawLine(9, 9, 13, 9);
    p.drawLine(9, 10, 9, 13);
    // Outline.
    p.setPen(black);
    p.drawLine(1, 1, 14, 1);
    p.drawLine(1, 1, 1, 14);
    p.drawLine(1, 14, 9, 14);
    p.drawLine(14, 1, 14, 9);
    p.drawLine(14, 9, 9, 14);
    // Text lines.
    p.setPen(c.dark == QColor(128, 128, 0) ? grey : c.dark);
    p.drawLine(3, 4, 11, 4);
    p.drawLine(3, 6, 11, 6);
    p.drawLine(3, 8, 7, 8);
    p.drawLine(3, 10, 6, 10);
    p.end();
    // 16 colours, and transparent outside the note.
    QImage indexed =
        img.convertToFormat(QImage::Format_Indexed8, vga16 + QList<QRgb>{qRgba(0, 0, 0, 0)},
                            Qt::ThresholdDither | Qt::AvoidDither);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (qAlpha(img.pixel(x, y)) == 0) {
                indexed.setPixel(x, y, 16);
            }
        }
    }
    return indexed;
}

// The program icon at 16 x 16, drawn pixel by pixel so that it stays crisp.
QImage programIcon16()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor blue(37, 189, 255);
    const QColor blueEdge(20, 90, 130);
    const QColor yellow(254, 230, 90);
    const QColor yellowEdge(120, 100, 20);
    // The blue note behind.
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRect(5, 1, 10, 10);
    p.setPen(blueEdge);
    p.setBrush(Qt::NoBrush);
    p.drawRect(5, 1, 10, 10);
    // The yellow note in front, its corner folded.
    const QPolygon body({{1, 5}, {11, 5}, {11, 11}, {7, 15}, {1, 15}});
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawPolygon(body);
    p.setBrush(QColor(200, 180, 80));
    p.drawPolygon(QPolygon({{11, 11}, {7, 11}, {7, 15}}));
    p.setPen(yellowEdge);
    p.drawLine(1, 5, 11, 5);
    p.drawLine(1, 5, 1, 15);
    p.drawLine(1, 15, 7, 15);
    p.drawLine(11, 5, 11, 11);
    p.drawLine(11, 11, 7, 15);
    p.drawLine(7, 11, 10, 11);
    p.drawLine(7, 11, 7, 14);
    // Writing.
    p.setPen(QColor(110, 95, 30));
    p.drawLine(3, 7, 9, 7);
    p.drawLine(3, 9, 9, 9);
    p.drawLine(3, 11, 5, 11);
    p.end();
    return img;
}

// The program icon: a yellow note with its corner curled, on a blue one behind it.
QImage programIcon(int size)
{
    if (size <= 16) {
        return programIcon16();
    }
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    const double stroke = std::max(1.0, 64.0 / size) * 1.2;

    auto note = [&](QPointF origin, const QColor& fill, bool curlIt) {
        const double s = 44;
        const double fold = 14;
        QPolygonF body({origin, origin + QPointF(s, 0), origin + QPointF(s, s - fold),
                        origin + QPointF(s - fold, s), origin + QPointF(0, s)});
        p.setPen(QPen(mix(fill, Qt::black, 0.55), stroke));
        QLinearGradient g(origin, origin + QPointF(s, s));
        g.setColorAt(0, mix(fill, Qt::white, 0.25));
        g.setColorAt(1, fill);
        p.setBrush(g);
        p.drawPolygon(body);
        if (curlIt) {
            const QPointF a = origin + QPointF(s, s - fold);
            const QPointF b = origin + QPointF(s - fold, s);
            QPainterPath flap(a);
            flap.quadTo(origin + QPointF(s - fold * 1.05, s - fold * 1.05), b);
            flap.closeSubpath();
            QLinearGradient fg(origin + QPointF(s - fold / 2, s - fold / 2),
                               origin + QPointF(s - fold, s - fold));
            fg.setColorAt(0, mix(fill, Qt::black, 0.25));
            fg.setColorAt(1, mix(fill, Qt::white, 0.7));
            p.setBrush(fg);
            p.drawPath(flap);
        }
    };
    note(QPointF(16, 4), QColor(37, 189, 255), false);
    note(QPointF(4, 16), QColor(254, 230, 90), true);
    // Lines of writing on the front note.
    p.setPen(
        QPen(QColor(90, 80, 20), std::max(2.0, 64.0 / size * 1.3), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 27), QPointF(40, 27));
    p.drawLine(QPointF(11, 35), QPointF(40, 35));
    p.drawLine(QPointF(11, 43), QPointF(28, 43));
    p.end();
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-images <output folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (const NoteColour& c : colours) {
        saveImage(sixteenColourCorner(c),
                  QStringLiteral("%1/corner-%2.png").arg(dir).arg(100 + c.offset));
        saveImage(trueColourCorner(c),
                  QStringLiteral("%1/corner-%2.png").arg(dir).arg(110 + c.offset));
        saveImage(trayIcon(c), QStringLiteral("%1/tray-%2.png").arg(dir).arg(120 + c.offset));
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        saveImage(programIcon(size), QStringLiteral("%1/tavlin-%2.png").arg(dir).arg(size));
    }
    return 0;
}
