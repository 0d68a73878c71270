/*
 * Checks the geometry, tool tip and image number functions of NoteLayout against worked numbers,
 * without creating a window. Sizes go in as twips together with the twips per pixel of each
 * direction; input() packs them for compute(), and toPixels() turns the resulting rectangles into
 * whole pixels. Where a test has a _data function, Qt Test runs the function of the same name once
 * per row, and the columns are fetched by name and exact type. The tests share no state, so their
 * order does not matter.
 */
#include "notes/notedata.h"
#include "notewindow/notelayout.h"
#include "platform/screen.h"
#include "support/testenv.h"

using NoteLayout::Result;
using NoteLayout::TwipsRect;

namespace {

// Packs a note size in twips for NoteLayout::compute(). The corner is 32 pixels square, so its
// size in twips follows the scale of each direction: 480 at 15 twips per pixel, 384 at 12.
NoteLayout::Input input(double w, double h, double tx = 15, double ty = 15)
{
    NoteLayout::Input in;
    in.width = w;
    in.height = h;
    in.tx = tx;
    in.ty = ty;
    in.cornerWidth = 32 * tx;
    in.cornerHeight = 32 * ty;
    return in;
}

} // namespace

// Found by QCOMPARE through the rectangle's namespace.
namespace NoteLayout {
// Lets QCOMPARE print the four numbers of a rectangle when a comparison fails. QCOMPARE frees the
// returned array, so it has to be newly allocated, as QTest::toString does, and must not be a
// literal.
char* toString(const TwipsRect& r)
{
    return QTest::toString(
        QStringLiteral("(%1, %2, %3 x %4)").arg(r.left).arg(r.top).arg(r.width).arg(r.height));
}
} // namespace NoteLayout

class tst_NoteLayout : public QObject {
    Q_OBJECT

private slots:
    // The cut corner has fixed distances in pixels. At 3735 x 2415 twips the note is 249 x 161
    // pixels, so the cut starts on the right edge at 161 - 30 = 131, passes (249 - 16, 161 - 2) =
    // (233, 159) and meets the bottom edge at 249 - 19 = 230.
    void shapeVertices_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("ty");
        QTest::addColumn<QPolygon>("expected");
        QTest::newRow("default size, 96 dpi")
            << 3735.0 << 2415.0 << 15.0 << 15.0
            << QPolygon({{249, 131}, {233, 159}, {230, 161}, {0, 161}, {0, 0}, {249, 0}});
        QTest::newRow("minimum size")
            << 750.0 << 750.0 << 15.0 << 15.0
            << QPolygon({{50, 20}, {34, 48}, {31, 50}, {0, 50}, {0, 0}, {50, 0}});
        // 249.5 and 161.5 pixels: halves go to the even neighbour (250, 233.5 -> 234, 230.5 ->
        // 230; 131.5 -> 132, 159.5 -> 160, 161.5 -> 162).
        QTest::newRow("halves to even")
            << 3742.5 << 2422.5 << 15.0 << 15.0
            << QPolygon({{250, 132}, {234, 160}, {230, 162}, {0, 162}, {0, 0}, {250, 0}});
        // 120 dpi horizontally, 96 vertically: each direction divides by its own pixel size.
        QTest::newRow("own twips per direction")
            << 3735.0 << 2415.0 << 12.0 << 15.0
            << QPolygon({{311, 131}, {295, 159}, {292, 161}, {0, 161}, {0, 0}, {311, 0}});
    }
    void shapeVertices()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, tx);
        QFETCH(double, ty);
        QFETCH(QPolygon, expected);
        // Polygons compare point by point, so the first vertex and the direction round the outline
        // are checked too, not just the area.
        QCOMPARE(NoteLayout::shapePolygon(w, h, tx, ty), expected);
    }

    // The mask is the outline filled, pixel for pixel, at every size a note can take, and at
    // sizes too small for the cut corner to stand apart.
    void shapeRegionIsTheOutlineFilled_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("ty");
        QTest::newRow("default size, 96 dpi") << 3735.0 << 2415.0 << 15.0 << 15.0;
        QTest::newRow("minimum size") << 750.0 << 750.0 << 15.0 << 15.0;
        QTest::newRow("halves to even") << 3742.5 << 2422.5 << 15.0 << 15.0;
        QTest::newRow("own twips per direction") << 3735.0 << 2415.0 << 12.0 << 15.0;
        // Half the twips per pixel doubles the outline to 498 x 322 pixels.
        QTest::newRow("high resolution") << 3735.0 << 2415.0 << 7.5 << 7.5;
        QTest::newRow("as large as a screen") << 28800.0 << 16200.0 << 15.0 << 15.0;
        // 300 / 15 gives 20 pixels, less than the 30 the cut takes from the height, so the first
        // vertex lies above the top edge.
        QTest::newRow("lower than the cut") << 3735.0 << 300.0 << 15.0 << 15.0;
        // 255 / 15 gives 17 pixels, less than the 19 the cut takes from the bottom edge, so that
        // vertex lies left of the note.
        QTest::newRow("narrower than the cut") << 255.0 << 2415.0 << 15.0 << 15.0;
        QTest::newRow("nothing") << 0.0 << 0.0 << 15.0 << 15.0;
    }
    void shapeRegionIsTheOutlineFilled()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, tx);
        QFETCH(double, ty);
        // The polygon filled by Qt is the reference. Regions compare by area, so shapeRegion() may
        // build its area in any way that covers the same pixels.
        QCOMPARE(NoteLayout::shapeRegion(w, h, tx, ty),
                 QRegion(NoteLayout::shapePolygon(w, h, tx, ty), Qt::OddEvenFill));
    }
    void shapeRegionAtEverySize()
    {
        // Every width and height from the cut's own size to beyond a default note, in steps of
        // a third of a pixel so that every rounding of the vertices comes up.
        for (int w = 300; w <= 4200; w += 5) {
            // 35 twips are two pixels and a third, so the heights also pass through the remainders
            // 0, 5 and 10 of a pixel, with far fewer steps than the widths.
            for (int h = 300; h <= 3000; h += 35) {
                const QRegion expected(NoteLayout::shapePolygon(w, h, 15, 15), Qt::OddEvenFill);
                QVERIFY2(NoteLayout::shapeRegion(w, h, 15, 15) == expected,
                         qPrintable(QStringLiteral("%1 x %2 twips").arg(w).arg(h)));
            }
        }
    }

    // The parts meet without gaps at the corner: the text ends at 240 + 1695 = 1935, the corner's
    // top, and the time ends at 240 + 3015 = 3255, the corner's left edge. The buttons are placed
    // from the right: 3735 - 255 = 3480, then 3480 - 265 = 3215.
    void layoutAtTheDefaultSize()
    {
        const Result r = NoteLayout::compute(input(3735, 2415));
        QCOMPARE(r.snap, Result::Snap::None);
        QVERIFY(r.placeMessage);
        QVERIFY(r.applyShape);
        QCOMPARE(r.message, (TwipsRect{240, 240, 3255, 1695}));
        QCOMPARE(r.corner, (TwipsRect{3255, 1935, 480, 480}));
        QCOMPARE(r.zeit, (TwipsRect{240, 2160, 3015, 255}));
        QCOMPARE(r.foreground, (TwipsRect{3215, 0, 265, 255}));
        QCOMPARE(r.minimize, (TwipsRect{3480, 0, 255, 255}));
    }

    // At the smallest size that does not snap, the text keeps 750 - 480 = 270 twips of width and
    // 750 - 720 = 30 of height. Anything smaller would soon make these sizes negative.
    void layoutAtTheMinimumSize()
    {
        const Result r = NoteLayout::compute(input(750, 750));
        QCOMPARE(r.snap, Result::Snap::None);
        QCOMPARE(r.message.width, 270.0);
        QCOMPARE(r.message.height, 30.0);
        QCOMPARE(r.zeit.width, 30.0);
        QCOMPARE(r.corner, (TwipsRect{270, 270, 480, 480}));
    }

    // The limit is 50 pixels in each direction's own scale: 750 twips at 15 per pixel, 600 at 12.
    // So 599 snaps at 120 dpi and 749 at 96.
    void belowFiftyPixelsOnlySnaps_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("ty");
        QTest::addColumn<int>("snap");
        QTest::addColumn<double>("size");
        QTest::newRow("narrow") << 749.0 << 2415.0 << 15.0 << 15.0 << int(Result::Snap::Width)
                                << 750.0;
        QTest::newRow("low") << 3735.0 << 100.0 << 15.0 << 15.0 << int(Result::Snap::Height)
                             << 750.0;
        // One result carries one snapped direction, so the height waits for the next layout, which
        // the corrected width brings about.
        QTest::newRow("both: width first")
            << 10.0 << 10.0 << 15.0 << 15.0 << int(Result::Snap::Width) << 750.0;
        QTest::newRow("120 dpi across")
            << 599.0 << 2415.0 << 12.0 << 15.0 << int(Result::Snap::Width) << 600.0;
        QTest::newRow("120 dpi down")
            << 3735.0 << 599.0 << 15.0 << 12.0 << int(Result::Snap::Height) << 600.0;
        // The limit itself is allowed. The size column is not read in this row, because nothing
        // snaps.
        QTest::newRow("exactly fifty")
            << 750.0 << 750.0 << 15.0 << 15.0 << int(Result::Snap::None) << 0.0;
    }
    void belowFiftyPixelsOnlySnaps()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, tx);
        QFETCH(double, ty);
        QFETCH(int, snap);
        QFETCH(double, size);
        const Result r = NoteLayout::compute(input(w, h, tx, ty));
        QCOMPARE(int(r.snap), snap);
        if (r.snap != Result::Snap::None) {
            QCOMPARE(r.snappedSize, size);
            // Nothing else of the layout runs for that size change.
            QVERIFY(!r.placeMessage);
            QVERIFY(!r.applyShape);
            QCOMPARE(r.corner, TwipsRect{});
            QCOMPARE(r.minimize, TwipsRect{});
        }
    }

    // While the text label sets its own size, compute() must not ask for the text to be placed,
    // but the corner and the shape still follow the note's size.
    void whileTheTextSizesItselfItStaysWhereItIs()
    {
        NoteLayout::Input in = input(3735, 2415);
        in.messageSizing = true;
        const Result r = NoteLayout::compute(in);
        QVERIFY(!r.placeMessage);
        QCOMPARE(r.corner, (TwipsRect{3255, 1935, 480, 480}));
        QVERIFY(r.applyShape);
    }

    void buttonsStaySideBySideInPixels()
    {
        // 3215 twips is 214.33 pixels: rounding the edges keeps the toggle against the button.
        const Result r = NoteLayout::compute(input(3735, 2415));
        // The toggle's right edge and the button's left edge are both 3480 twips, which is 232
        // pixels. The toggle therefore spans 232 - 214 = 18 pixels and the two meet with neither
        // gap nor overlap.
        const QRect chk = NoteLayout::toPixels(r.foreground, 15, 15);
        const QRect cmd = NoteLayout::toPixels(r.minimize, 15, 15);
        QCOMPARE(chk, QRect(214, 0, 18, 17));
        QCOMPARE(cmd, QRect(232, 0, 17, 17));
        // QRect::right() is the last column inside the rectangle, so one is added to get the
        // note's width, 232 + 17 = 249.
        QCOMPARE(cmd.right() + 1, 249);
        QCOMPARE(NoteLayout::toPixels(r.corner, 15, 15), QRect(217, 129, 32, 32));
    }

    // The note's width is the text's plus the 480 of the corner. Its height adds 240 above the
    // text, 240 below it and the 255 of the time: 285 + 480 + 255 = 1020.
    void autoSizeArithmetic()
    {
        const NoteLayout::AutoSizeResult s = NoteLayout::autoSize(3255, 285, 255);
        QCOMPARE(s.width, 3735.0);
        QCOMPARE(s.height, 285.0 + 480 + 255);
    }

    // The dialog of 340 x 340 stands 8 pixels from the note, and the sides are tried in the order
    // right, left, below, above. Right of the first note is 100 + 250 + 8 = 358; in the second row
    // 1258 + 340 passes 1280, so it goes left to 1000 - 8 - 340 = 652.
    void editorGoesBesideTheNote_data()
    {
        QTest::addColumn<QRect>("note");
        QTest::addColumn<QPoint>("expected"); // (-1, -1): no room beside the note
        const QRect screen(0, 0, 1280, 800);
        Q_UNUSED(screen);
        QTest::newRow("room on the right") << QRect(100, 100, 250, 160) << QPoint(358, 100);
        QTest::newRow("right edge: left") << QRect(1000, 100, 250, 160) << QPoint(652, 100);
        // Level with the note the dialog would end at 700 + 340 = 1040, so it moves up to 800 -
        // 340 = 460.
        QTest::newRow("level with the note, kept on screen")
            << QRect(100, 700, 250, 90) << QPoint(358, 460);
        QTest::newRow("wide note: below") << QRect(100, 50, 1100, 100) << QPoint(100, 158);
        // Below, 758 + 340 passes the screen's 800, so the dialog goes above, to 400 - 8 - 340 =
        // 52.
        QTest::newRow("wide, tall note near the bottom: above")
            << QRect(100, 400, 1100, 350) << QPoint(100, 52);
        QTest::newRow("no room anywhere") << QRect(0, 0, 1280, 800) << QPoint(-1, -1);
    }
    void editorGoesBesideTheNote()
    {
        QFETCH(QRect, note);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1280, 800);
        const QSize dialog(340, 340);
        const std::optional<QPoint> place = NoteLayout::besideNote(note, dialog, screen);
        if (expected == QPoint(-1, -1)) {
            QVERIFY(!place);
            return;
        }
        QVERIFY(place);
        QCOMPARE(*place, expected);
        // Whatever the expected point in the table, a place must keep the whole dialog on the
        // screen and leave the note uncovered.
        QVERIFY(screen.contains(QRect(*place, dialog)));
        QVERIFY(!QRect(*place, dialog).intersects(note));
    }

    // The emoji takes two UTF-16 units, at positions 54 and 55, so a cut after 55 units would
    // split it. The cut moves behind the pair and the text part becomes 56 units long.
    void minimizedToolTipKeepsAnEmojiWhole()
    {
        const QString emoji = QStringLiteral("\U0001F600");
        const QString text = QString(54, u'a') + emoji + QStringLiteral("xyz");
        QCOMPARE(NoteLayout::minimizedToolTip(text),
                 QString(54, u'a') + emoji + QStringLiteral(" ..."));
    }

    // 55 characters still fit whole; from 56 on the text is cut to 55 and " ..." brings the tip to
    // 59, longer than the text it was cut from.
    void minimizedToolTip_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("cut");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("54") << 54 << false;
        QTest::newRow("55") << 55 << false;
        QTest::newRow("56") << 56 << true;
        QTest::newRow("200") << 200 << true;
    }
    void minimizedToolTip()
    {
        QFETCH(int, length);
        QFETCH(bool, cut);
        QString text;
        for (int i = 0; i < length; ++i) {
            // Counting digits make neighbouring characters differ, so a cut in the wrong place
            // shows up as a wrong character.
            text.append(QChar(u'0' + i % 10));
        }
        const QString tip = NoteLayout::minimizedToolTip(text);
        if (cut) {
            QCOMPARE(tip, text.left(55) + QStringLiteral(" ..."));
            QCOMPARE(tip.size(), 59);
        } else {
            QCOMPARE(tip, text);
        }
    }

    // Above 8 bits the corner numbers start at 110, otherwise at 100, with red, blue, yellow and
    // green following in that order. The tray numbers start at 120 and ignore the depth.
    void imagesByColourAndDepth_data()
    {
        QTest::addColumn<qint32>("color");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("trayIcon");
        QTest::newRow("yellow 24 bit") << NoteColor::Yellow << 24 << 112 << 122;
        QTest::newRow("green 24 bit") << NoteColor::Green << 24 << 113 << 123;
        QTest::newRow("red 24 bit") << NoteColor::Red << 24 << 110 << 120;
        QTest::newRow("blue 24 bit") << NoteColor::Blue << 24 << 111 << 121;
        QTest::newRow("yellow 8 bit") << NoteColor::Yellow << 8 << 102 << 122;
        QTest::newRow("green 8 bit") << NoteColor::Green << 8 << 103 << 123;
        QTest::newRow("red 4 bit") << NoteColor::Red << 4 << 100 << 120;
        QTest::newRow("blue 8 bit") << NoteColor::Blue << 8 << 101 << 121;
        QTest::newRow("blue 16 bit") << NoteColor::Blue << 16 << 111 << 121;
        // A colour outside the four gets yellow's images at either depth.
        QTest::newRow("outside 24 bit") << qint32(0x123456) << 24 << 112 << 122;
        QTest::newRow("outside 8 bit") << qint32(0x123456) << 8 << 102 << 122;
    }
    void imagesByColourAndDepth()
    {
        QFETCH(qint32, color);
        QFETCH(int, depth);
        QFETCH(int, corner);
        QFETCH(int, trayIcon);
        // Has to exist before Platform::colorDepth() is asked in the next statement, since it
        // supplies the depth of the row.
        FakeScreen screen(depth);
        QCOMPARE(NoteLayout::cornerImageNumber(color, displayColor(color, Platform::colorDepth())),
                 corner);
        QCOMPARE(NoteLayout::trayIconNumber(color), trayIcon);
        QCOMPARE(NoteLayout::cornerImagePath(corner),
                 QStringLiteral(":/images/corner-%1.png").arg(corner));
    }
};

TAVLIN_TEST_MAIN(tst_NoteLayout)
#include "tst_notelayout.moc"
