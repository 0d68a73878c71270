#include "rescue/placement.h"
#include "support/coretestenv.h"

#include <QMap>
#include <QSet>
#include <QTest>

using namespace Placement;

namespace {

const QRect Laptop(0, 0, 1280, 800);
const QRect Right(1280, 0, 1920, 1080);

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
        QTest::newRow("40 px showing at the right edge")
            << QRect(1240, 100, 249, 161) << one << true;
        QTest::newRow("39 px showing at the right edge")
            << QRect(1241, 100, 249, 161) << one << false;
        QTest::newRow("40 px showing at the top") << QRect(100, -121, 249, 161) << one << true;
        QTest::newRow("39 px showing at the top") << QRect(100, -122, 249, 161) << one << false;
        QTest::newRow("only a corner showing") << QRect(1250, 780, 249, 161) << one << false;
        QTest::newRow("on the second screen") << QRect(2000, 500, 249, 161) << two << true;
        QTest::newRow("across both screens, 30 px on each")
            << QRect(1250, 100, 60, 161) << two << false;
        QTest::newRow("in the gap below the smaller screen")
            << QRect(300, 900, 249, 161) << two << false;
        QTest::newRow("left of the primary screen")
            << QRect(-1500, 100, 249, 161) << QList<QRect>{QRect(-1920, 0, 1920, 1080), Laptop}
            << true;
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
        QTest::newRow("x = 5000 with one screen")
            << QRect(5000, 100, 249, 161) << QList<QRect>{Laptop} << QRect(1031, 100, 249, 161);
        QTest::newRow("above and left")
            << QRect(-900, -700, 249, 161) << QList<QRect>{Laptop} << QRect(0, 0, 249, 161);
        QTest::newRow("below the smaller screen goes to the nearer one")
            << QRect(1100, 1000, 249, 161) << two << QRect(1280, 919, 249, 161);
        QTest::newRow("far right of both goes to the right one")
            << QRect(9000, 300, 249, 161) << two << QRect(2951, 300, 249, 161);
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
        QSet<QPair<int, int>> places;
        for (const QRect& r : shown) {
            places.insert({r.x(), r.y()});
        }
        const bool room = area.width() >= 5 * 249 && shown.isEmpty();
        for (int i = 0; i < 10; ++i) {
            const QRect placed = cascadePlace(QSize(249, 161), occupied, area);
            QCOMPARE(placed.size(), QSize(249, 161));
            QVERIFY2(
                !places.contains({placed.x(), placed.y()}),
                qPrintable(
                    QStringLiteral("note %1 at %2,%3").arg(i).arg(placed.x()).arg(placed.y())));
            places.insert({placed.x(), placed.y()});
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
        const QRect dockAndBar(1280 + 48, 24, 1920 - 48, 1080 - 24);
        const QList<QRect> two{bottomPanel, dockAndBar};
        QTest::newRow("half under the bottom panel")
            << QRect(300, 700, 249, 161) << QList<QRect>{bottomPanel} << QRect(300, 609, 249, 161);
        QTest::newRow("within the free area stays")
            << QRect(300, 400, 249, 161) << QList<QRect>{bottomPanel} << QRect(300, 400, 249, 161);
        QTest::newRow("under the dock of the second screen")
            << QRect(1290, 500, 249, 161) << two << QRect(1328, 500, 249, 161);
        QTest::newRow("under the top bar")
            << QRect(2000, 0, 249, 161) << two << QRect(2000, 24, 249, 161);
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
            QVERIFY2(area.contains(r.topLeft()),
                     qPrintable(QStringLiteral("%1,%2").arg(r.left()).arg(r.top())));
            QVERIFY(isReachable(r, {area}));
            ++perPlace[{r.left(), r.top()}];
        }
        // The free places first, then the cascade's, then the cascade again and again: hundreds
        // of places, none holding more than a few dozen of the ten thousand.
        QVERIFY2(perPlace.size() > 500, qPrintable(QString::number(perPlace.size())));
        const int most = *std::max_element(perPlace.begin(), perPlace.end());
        QVERIFY2(most <= 30, qPrintable(QString::number(most)));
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
