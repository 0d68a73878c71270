/*
 * Checks how note rectangles are judged reachable, brought back onto a screen, moved off panels
 * and given places when they arrive. Expected results are mostly pixel rectangles; noteAt turns
 * pixels into notes measured in twips and toPixels turns results back, so the conversion is tested
 * along the way. Tests that place notes one at a time add each result to the occupied rectangles,
 * because the next place depends on it. The two comparisons with EdgeSearch share one table of
 * fixtures and demand identical rectangles, not merely acceptable ones.
 */
#include "rescue/placement.h"
#include "support/coretestenv.h"
#include "support/edgesearchplacement.h"

#include <QMap>
#include <QSet>
#include <QTest>

using namespace Placement;

namespace {

const QRect Laptop(0, 0, 1280, 800);
// Right begins at x = 1280, the column after Laptop's last, 1279, so the two touch without
// overlapping. Their heights differ by 280 px, which leaves a strip below Laptop, y 800 to 1079,
// on no screen.
const QRect Right(1280, 0, 1920, 1080);

// Position and size are scaled by 15 twips per pixel: 249 x 161 pixels become 3735 x 2415. Tests
// using the result must pass 15 for both directions, or other pixels come back than were given
// here.
NoteEntry noteAt(const QString& key, const QRect& pixels)
{
    NoteEntry e;
    e.key = key;
    e.data.left = pixels.left() * 15.0;
    e.data.top = pixels.top() * 15.0;
    e.data.width = pixels.width() * 15.0;
    e.data.height = pixels.height() * 15.0;
    return e;
}

// Shown notes scattered over the area the same way in every run.
QList<QRect> scattered(const QRect& area, int count)
{
    QList<QRect> out;
    // The fixed seed keeps the layout repeatable, so a failing note can be found again by its
    // number. The arithmetic has to stay unsigned: it wraps at 2^32, while signed overflow is
    // undefined.
    quint32 seed = 12345;
    const auto next = [&](int bound) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so eight are dropped
        // before the remainder is taken. Results run from 0 to bound - 1, and bound must be
        // positive, since 0 would mean a division by zero.
        return int((seed >> 8) % quint32(bound));
    };
    for (int i = 0; i < count; ++i) {
        const QSize size(100 + next(250), 60 + next(180));
        // Taking off only half the note's size lets it hang over the right or bottom edge, never
        // the left or top. In an area 1280 px wide, a note 300 px wide starts at most 1129 px in,
        // so up to 149 px of it lie outside.
        out.append(QRect(QPoint(area.left() + next(area.width() - size.width() / 2),
                                area.top() + next(area.height() - size.height() / 2)),
                         size));
    }
    return out;
}

// The situations the placement of new notes is checked in: the free area, the notes shown in
// it, the sizes of the new notes (taken in turn), how many there are, and how many of them are
// also compared one by one with the edge search over all windows (which costs the cube).
void placementFixtures()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QList<QRect>>("shown");
    QTest::addColumn<QList<QSize>>("sizes");
    // The two comparison tests each read one of the last two columns: the batch test takes count,
    // the one-by-one test takes oneByOne.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("oneByOne");
    const QSize note(249, 161);
    // Five notes fit across 1280 px and four down 772 px, so 20 get free places and the rest go
    // through the cascade.
    QTest::newRow("empty screen") << QRect(0, 28, 1280, 772) << QList<QRect>{} << QList<QSize>{note}
                                  << 300 << 120;
    // The one shown note covers the whole area, so the cascade decides from the first new note on.
    QTest::newRow("screen full") << QRect(0, 0, 400, 300) << QList<QRect>{QRect(0, 0, 400, 300)}
                                 << QList<QSize>{QSize(100, 100)} << 300 << 300;
    QTest::newRow("screen smaller than a note")
        << QRect(0, 0, 200, 100) << QList<QRect>{} << QList<QSize>{note} << 20 << 20;
    // Across every edge and corner, and one wholly beside the area whose edges still count.
    QTest::newRow("notes at the edges")
        << QRect(0, 0, 1280, 800)
        << QList<QRect>{QRect(-100, -50, 249, 161), QRect(1200, 300, 249, 161),
                        QRect(500, 760, 249, 161),  QRect(-200, 400, 249, 161),
                        QRect(600, -100, 249, 161), QRect(1100, 700, 249, 161),
                        QRect(1500, 100, 249, 161), QRect(0, 0, 1280, 20)}
        << QList<QSize>{note} << 200 << 120;
    QTest::newRow("mixed sizes among scattered notes")
        << QRect(0, 24, 1920, 1056) << scattered(QRect(0, 24, 1920, 1056), 30)
        << QList<QSize>{note, QSize(300, 200), QSize(120, 80), QSize(400, 120), QSize(60, 40)}
        << 300 << 150;
    // Received notes are fitted to their texts: the same width, many heights.
    QTest::newRow("heights fitted to the texts")
        << QRect(0, 28, 1280, 772) << scattered(QRect(0, 28, 1280, 772), 6)
        << QList<QSize>{QSize(249, 60), QSize(249, 161), QSize(249, 95), QSize(249, 300),
                        QSize(249, 75), QSize(249, 220), QSize(249, 130)}
        << 200 << 200;
    // Only 7 x 6 = 42 notes fit here without covering one another. Even the 60 compared one by one
    // therefore cross from free places into the cascade, and most of the 1000 are placed by it.
    QTest::newRow("1000 notes") << QRect(0, 0, 1920, 1080) << QList<QRect>{} << QList<QSize>{note}
                                << 1000 << 60;
}

} // namespace

class tst_Placement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reachable_data()
    {
        QTest::addColumn<QRect>("note");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<bool>("reachable");
        const QList<QRect> one{Laptop};
        const QList<QRect> two{Laptop, Right};
        QTest::newRow("inside") << QRect(100, 100, 249, 161) << one << true;
        QTest::newRow("far right") << QRect(5000, 100, 249, 161) << one << false;
        // The limit is 40 px: from x = 1240 the note covers columns 1240 to 1279 of Laptop, which
        // are 40. One pixel further right leaves 39, and the note counts as lost.
        QTest::newRow("40 px showing at the right edge")
            << QRect(1240, 100, 249, 161) << one << true;
        QTest::newRow("39 px showing at the right edge")
            << QRect(1241, 100, 249, 161) << one << false;
        // -121 + 161 = 40, so rows 0 to 39 show; starting at -122 only 39 do.
        QTest::newRow("40 px showing at the top") << QRect(100, -121, 249, 161) << one << true;
        QTest::newRow("39 px showing at the top") << QRect(100, -122, 249, 161) << one << false;
        QTest::newRow("only a corner showing") << QRect(1250, 780, 249, 161) << one << false;
        QTest::newRow("on the second screen") << QRect(2000, 500, 249, 161) << two << true;
        // All 60 px are on a screen, but 30 on each. The parts are not added up: one screen alone
        // has to show enough of the note.
        QTest::newRow("across both screens, 30 px on each")
            << QRect(1250, 100, 60, 161) << two << false;
        QTest::newRow("in the gap below the smaller screen")
            << QRect(300, 900, 249, 161) << two << false;
        QTest::newRow("left of the primary screen")
            << QRect(-1500, 100, 249, 161) << QList<QRect>{QRect(-1920, 0, 1920, 1080), Laptop}
            << true;
        // Without screens there is nothing to judge by, so the note counts as reachable and an
        // empty list gives no reason to move it.
        QTest::newRow("no screens known") << QRect(99999, 0, 10, 10) << QList<QRect>{} << true;
    }
    void reachable()
    {
        QFETCH(QRect, note);
        QFETCH(QList<QRect>, screens);
        QFETCH(bool, reachable);
        QCOMPARE(isReachable(note, screens), reachable);
    }

    void broughtBack_data()
    {
        QTest::addColumn<QRect>("note");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> two{Laptop, Right};
        // The note moves only as far as it must: x becomes 1280 - 249 = 1031, while y already fits
        // and is kept.
        QTest::newRow("x = 5000 with one screen")
            << QRect(5000, 100, 249, 161) << QList<QRect>{Laptop} << QRect(1031, 100, 249, 161);
        QTest::newRow("above and left")
            << QRect(-900, -700, 249, 161) << QList<QRect>{Laptop} << QRect(0, 0, 249, 161);
        // The note spans x 1100 to 1348, so it lies partly on Right and wholly below Laptop. On
        // Right it is held to x = 1280 and y = 1080 - 161 = 919.
        QTest::newRow("below the smaller screen goes to the nearer one")
            << QRect(1100, 1000, 249, 161) << two << QRect(1280, 919, 249, 161);
        QTest::newRow("far right of both goes to the right one")
            << QRect(9000, 300, 249, 161) << two << QRect(2951, 300, 249, 161);
        // Fitting the right edge would need x = 1280 - 1500 = -220. The left and top edges take
        // precedence instead, and the size is not reduced.
        QTest::newRow("larger than the screen keeps its top-left on it")
            << QRect(3000, 2000, 1500, 1000) << QList<QRect>{Laptop} << QRect(0, 0, 1500, 1000);
    }
    void broughtBack()
    {
        QFETCH(QRect, note);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        const QRect moved = broughtOnScreen(note, screens);
        QCOMPARE(moved, expected);
        QVERIFY(isReachable(moved, screens));
    }

    void noteAt5000IsFullyVisibleAfterwards()
    {
        const NoteEntry far = noteAt(QStringLiteral("3"), QRect(5000, 200, 249, 161));
        const QList<NoteMove> moves = unreachableNotesMoved({far}, {Laptop}, 15, 15);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0].key, QStringLiteral("3"));
        // A move carries a key and a position but no size, so the note is put together from its
        // old data before the check.
        NoteData moved = far.data;
        moved.left = moves[0].left;
        moved.top = moves[0].top;
        QVERIFY(Laptop.contains(toPixels(moved, 15, 15)));
    }

    void removingTheSecondScreenBringsItsNotesOntoTheFirst()
    {
        const QList<NoteEntry> notes = {
            noteAt(QStringLiteral("1"), QRect(100, 100, 249, 161)),  // on the first
            noteAt(QStringLiteral("2"), QRect(1500, 300, 249, 161)), // on the second
            noteAt(QStringLiteral("3"), QRect(3000, 900, 249, 161)), // far on the second
            noteAt(QStringLiteral("4"), QRect(1200, 100, 249, 161)), // across both
        };
        // With both screens present nothing may move, so the moves that follow are due to the
        // missing screen alone.
        QCOMPARE(unreachableNotesMoved(notes, {Laptop, Right}, 15, 15), QList<NoteMove>());
        const QList<NoteMove> moves = unreachableNotesMoved(notes, {Laptop}, 15, 15);
        QStringList keys;
        for (const NoteMove& m : moves) {
            keys.append(m.key);
            const NoteEntry& old = *std::find_if(
                notes.begin(), notes.end(), [&](const NoteEntry& e) { return e.key == m.key; });
            NoteData moved = old.data;
            moved.left = m.left;
            moved.top = m.top;
            QVERIFY(Laptop.contains(toPixels(moved, 15, 15)));
            QCOMPARE(moved.width, old.data.width);
        }
        // The note across both screens still shows 80 px on the first one: it stays.
        QCOMPARE(keys, (QStringList{"2", "3"}));
    }

    void twipsPerPixelAreTakenPerDirection()
    {
        NoteData d;
        d.left = 2400;
        d.top = 2400;
        d.width = 3600;
        d.height = 3600;
        // Horizontal values are divided by 12 and vertical ones by 15, so 2400 gives x = 200 but y
        // = 160. Equal input in both directions makes swapped divisors show.
        QCOMPARE(toPixels(d, 12, 15), QRect(200, 160, 300, 240));
    }

    void tenReceivedNotesNeverShareAPlace_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QList<QRect>>("shown");
        QTest::newRow("empty desktop") << QRect(0, 28, 1280, 772) << QList<QRect>{};
        QTest::newRow("notes already shown")
            << QRect(0, 0, 1280, 800)
            << QList<QRect>{QRect(0, 0, 249, 161), QRect(300, 50, 249, 161),
                            QRect(0, 200, 600, 300)};
        QTest::newRow("small screen, no free room")
            << QRect(0, 0, 400, 300) << QList<QRect>{QRect(0, 0, 400, 300)};
        QTest::newRow("screen smaller than a note") << QRect(0, 0, 200, 100) << QList<QRect>{};
    }
    void tenReceivedNotesNeverShareAPlace()
    {
        QFETCH(QRect, area);
        QFETCH(QList<QRect>, shown);
        QList<QRect> occupied = shown;
        // Notes may overlap once the room is used up, but no two may share a top-left corner. The
        // corners of the shown notes count from the start.
        QSet<QPair<int, int>> places;
        for (const QRect& r : shown) {
            places.insert({r.x(), r.y()});
        }
        // Holds only for the empty desktop: nothing is shown and five notes fit side by side, 5 x
        // 249 = 1245 px. Ten notes then need two rows, 322 of the 772 px.
        const bool room = area.width() >= 5 * 249 && shown.isEmpty();
        for (int i = 0; i < 10; ++i) {
            const QRect placed = cascadePlace(QSize(249, 161), occupied, area);
            QCOMPARE(placed.size(), QSize(249, 161));
            QVERIFY2(
                !places.contains({placed.x(), placed.y()}),
                qPrintable(
                    QStringLiteral("note %1 at %2,%3").arg(i).arg(placed.x()).arg(placed.y())));
            places.insert({placed.x(), placed.y()});
            // On the 200 x 100 screen no place can hold the whole note, so there only its size and
            // its distinct corner are checked.
            if (area.width() >= placed.width() && area.height() >= placed.height()) {
                QVERIFY(area.contains(placed));
            }
            if (room) {
                // While there is room, a new note hides none that is shown.
                for (const QRect& r : std::as_const(occupied)) {
                    QVERIFY(!r.intersects(placed));
                }
            }
            occupied.append(placed);
        }
    }

    // The highest possible row is the area's top, y = 30, not 0. In the last case the gap from x =
    // 150 to 300 is 150 px wide and the note 200, so the search goes down to y = 30 + 100 = 130
    // and takes the leftmost place there.
    void freePlaceIsTheHighestThenLeftmost()
    {
        const QRect area(0, 30, 1000, 700);
        QCOMPARE(cascadePlace(QSize(200, 100), {}, area), QRect(0, 30, 200, 100));
        QCOMPARE(cascadePlace(QSize(200, 100), {QRect(0, 30, 200, 100)}, area),
                 QRect(200, 30, 200, 100));
        // A gap too narrow is skipped.
        QCOMPARE(
            cascadePlace(QSize(200, 100), {QRect(0, 30, 150, 100), QRect(300, 30, 700, 100)}, area),
            QRect(0, 130, 200, 100));
    }

    void cascadeStepsDownAndRightWhenFull()
    {
        const QRect area(0, 0, 400, 300);
        QList<QRect> occupied{area};
        const QRect first = cascadePlace(QSize(100, 100), occupied, area);
        // first must be in the list before the next call, so that its corner is taken and the
        // second note lands a step further on.
        occupied.append(first);
        const QRect second = cascadePlace(QSize(100, 100), occupied, area);
        QCOMPARE(first.topLeft(), QPoint(CascadeStep, CascadeStep));
        QCOMPARE(second.topLeft(), QPoint(2 * CascadeStep, 2 * CascadeStep));
    }

    // The user's command keeps notes off panels and docks: with the free areas of screens with
    // panels (available geometries, struts taken off), every note not wholly within one moves
    // wholly into the nearest; a note within one stays where it is.
    void userCommandMovesNotesOffPanels_data()
    {
        QTest::addColumn<QRect>("note");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        // 1280 x 800 with a 30 px panel at the bottom; 1920 x 1080 beside it with a 48 px dock
        // on its left and a 24 px bar at its top.
        const QRect bottomPanel(0, 0, 1280, 770);
        // The dock and the bar shift the left and top edges to x = 1328 and y = 24; the right and
        // bottom edges stay those of the screen.
        const QRect dockAndBar(1280 + 48, 24, 1920 - 48, 1080 - 24);
        const QList<QRect> two{bottomPanel, dockAndBar};
        // The note reaches down to y = 860, but the free area ends at 769. It is lifted to 770 -
        // 161 = 609.
        QTest::newRow("half under the bottom panel")
            << QRect(300, 700, 249, 161) << QList<QRect>{bottomPanel} << QRect(300, 609, 249, 161);
        QTest::newRow("within the free area stays")
            << QRect(300, 400, 249, 161) << QList<QRect>{bottomPanel} << QRect(300, 400, 249, 161);
        QTest::newRow("under the dock of the second screen")
            << QRect(1290, 500, 249, 161) << two << QRect(1328, 500, 249, 161);
        QTest::newRow("under the top bar")
            << QRect(2000, 0, 249, 161) << two << QRect(2000, 24, 249, 161);
        // Of the columns 1200 to 1448, 80 lie in the first free area, 48 under the dock and 121 in
        // the second free area. The larger share wins, so the note goes right.
        QTest::newRow("across both screens goes to the one it covers most")
            << QRect(1200, 300, 249, 161) << two << QRect(1328, 300, 249, 161);
        QTest::newRow("taller than the free area keeps its top on it")
            << QRect(100, 500, 249, 900) << QList<QRect>{bottomPanel} << QRect(100, 0, 249, 900);
    }
    void userCommandMovesNotesOffPanels()
    {
        QFETCH(QRect, note);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        const QList<NoteMove> moves =
            notesMovedIntoFreeArea({noteAt(QStringLiteral("7"), note)}, screens, 15, 15);
        // A note that stays must cause no move at all, not a move to its old position.
        if (expected == note) {
            QCOMPARE(moves, QList<NoteMove>());
            return;
        }
        QCOMPARE(moves, (QList<NoteMove>{
                            {QStringLiteral("7"), expected.left() * 15.0, expected.top() * 15.0}}));
    }

    // A flood of notes handed over at once: once the cascade is full it begins again within the
    // free area, so the notes spread over all its places instead of piling up at one point.
    void aFloodOfNotesSpreadsOverTheFreeArea()
    {
        const QRect area(0, 30, 1280, 740); // a panel above and one below
        NoteData incoming;
        incoming.width = 249 * 15;
        incoming.height = 161 * 15;
        const QList<NoteData> placed =
            placedBeside(QList<NoteData>(10000, incoming), {}, area, 15, 15);
        QCOMPARE(placed.size(), 10000);
        QMap<QPair<int, int>, int> perPlace;
        for (const NoteData& d : placed) {
            const QRect r = toPixels(d, 15, 15);
            // Only the top-left corner has to lie in the area: a note from the cascade may hang
            // over the right or bottom edge as long as it stays reachable.
            QVERIFY2(area.contains(r.topLeft()),
                     qPrintable(QStringLiteral("%1,%2").arg(r.left()).arg(r.top())));
            QVERIFY(isReachable(r, {area}));
            ++perPlace[{r.left(), r.top()}];
        }
        // The free places first, then the cascade's, then the cascade again and again: hundreds
        // of places, none holding more than a few dozen of the ten thousand.
        QVERIFY2(perPlace.size() > 500, qPrintable(QString::number(perPlace.size())));
        // Many places alone would not rule out a pile on one of them, hence this second limit.
        // Spread evenly over 500 places the notes would be 20 to a place, so 30 leaves some play.
        const int most = *std::max_element(perPlace.begin(), perPlace.end());
        QVERIFY2(most <= 30, qPrintable(QString::number(most)));
    }

    // Each new note gets the place the search over every pair of edges gives, with the notes
    // placed before it shown: while room is left it hides none of them.
    void eachNoteTakesThePlaceTheEdgeSearchGives_data() { placementFixtures(); }
    void eachNoteTakesThePlaceTheEdgeSearchGives()
    {
        QFETCH(QRect, area);
        QFETCH(QList<QRect>, shown);
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, oneByOne);
        // free is told of one note at a time, while EdgeSearch gets the whole list on each call.
        // Both must know the same notes, so every placed note goes into occupied and free alike;
        // otherwise the next round compares different situations.
        FreeArea free(area);
        for (const QRect& r : shown) {
            free.add(r);
        }
        QList<QRect> occupied = shown;
        int withRoom = 0;
        for (int i = 0; i < oneByOne; ++i) {
            const QSize size = sizes[i % sizes.size()];
            const std::optional<QRect> room = EdgeSearch::freePlace(size, occupied, area);
            const QRect expected = EdgeSearch::cascadePlace(size, occupied, area);
            const std::optional<QRect> found = free.freePlace(size);
            // The cascade of FreeArea is asked only when no free place was found.
            // EdgeSearch::cascadePlace gives the expected place in both cases.
            const QRect placed = found ? *found : free.cascadePlace(size);
            QVERIFY2(placed == expected,
                     qPrintable(QStringLiteral("note %1: %2,%3 instead of %4,%5")
                                    .arg(i)
                                    .arg(placed.x())
                                    .arg(placed.y())
                                    .arg(expected.x())
                                    .arg(expected.y())));
            // Equal rectangles do not tell whether free room or the cascade produced them, so that
            // is compared too.
            QCOMPARE(found.has_value(), room.has_value());
            if (room) {
                ++withRoom;
                QVERIFY(area.contains(placed));
                for (const QRect& r : std::as_const(occupied)) {
                    QVERIFY(!r.intersects(placed));
                }
            }
            occupied.append(placed);
            free.add(placed);
        }
        // The fixtures with room place some notes without the cascade.
        const bool roomAtStart =
            area.width() >= 249 && area.height() >= 161 && !(shown.size() == 1 && shown[0] == area);
        // False for two fixtures: the area covered by its one note, and the 200 x 100 area,
        // smaller than the note. There every note must come from the cascade; elsewhere at least
        // one must find room.
        QCOMPARE(withRoom > 0, roomAtStart);
    }

    // A batch of received notes (placed in twips) lands where it landed before, the flood that
    // fills the screen and wraps round the cascade included.
    void aBatchLandsWhereItLandedBefore_data() { placementFixtures(); }
    void aBatchLandsWhereItLandedBefore()
    {
        QFETCH(QRect, area);
        QFETCH(QList<QRect>, shown);
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, count);
        QList<NoteData> shownNotes;
        for (const QRect& r : std::as_const(shown)) {
            shownNotes.append(noteAt(QString(), r).data);
        }
        // The same sizes are kept in pixels for EdgeSearch and in twips for placedBeside, in the
        // same order, because the results are matched by index.
        QList<QSize> batchSizes;
        QList<NoteData> incoming;
        for (int i = 0; i < count; ++i) {
            batchSizes.append(sizes[i % sizes.size()]);
            incoming.append(noteAt(QString(), QRect(QPoint(0, 0), batchSizes.last())).data);
        }
        const QList<QRect> expected = EdgeSearch::placedBeside(batchSizes, shown, area);
        const QList<NoteData> placed = placedBeside(incoming, shownNotes, area, 15, 15);
        QCOMPARE(placed.size(), count);
        for (int i = 0; i < count; ++i) {
            const QRect r = toPixels(placed[i], 15, 15);
            QVERIFY2(r == expected[i], qPrintable(QStringLiteral("note %1: %2,%3 instead of %4,%5")
                                                      .arg(i)
                                                      .arg(r.x())
                                                      .arg(r.y())
                                                      .arg(expected[i].x())
                                                      .arg(expected[i].y())));
        }
    }

    void receivedNotesPlacedInTwips()
    {
        NoteData incoming;
        incoming.width = 3735;
        incoming.height = 2415;
        NoteData shown = incoming;
        const QList<NoteData> placed =
            placedBeside({incoming, incoming, incoming}, {shown}, QRect(0, 0, 1280, 800), 15, 15);
        QCOMPARE(placed.size(), 3);
        // The shown note's corner is in the set from the start, so no incoming note may land on it
        // either. The sizes used, 3735 x 2415 twips, are 249 x 161 pixels.
        QSet<QPair<double, double>> seen{{shown.left, shown.top}};
        for (const NoteData& d : placed) {
            QCOMPARE(d.width, 3735.0);
            QVERIFY(!seen.contains({d.left, d.top}));
            seen.insert({d.left, d.top});
        }
    }
};

TAVLIN_CORE_TEST_MAIN(tst_Placement)
#include "tst_placement.moc"
