// The mouse on a note window: zones and pointer shapes, move and resize by the window's own drag
// (the headless platform has no window manager), saving after every gesture, double-click,
// the note's menu and the tray icon of a minimized note.
#include "app/noteboard.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/registry.h"
#include "notewindow/noteinteraction.h"
#include "notewindow/notewindow.h"
#include "platform/windowplaces.h"
#include "support/faketray.h"
#include "support/testenv.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <memory>

namespace {

// Mouse events as the window system delivers them: to the widget that has the mouse, at a
// screen position (the window may move under the pointer meanwhile).
void send(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    // The local position is worked out from the screen point at the moment of sending. Once a drag
    // has moved the window, the same screen point therefore gives another local point, so the
    // tests keep their drags in screen coordinates.
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons,
                  Qt::NoModifier);
    // sendEvent runs the handlers before it returns, so geometry can be checked right after a
    // gesture. Work that a handler posts still waits for the event loop.
    QApplication::sendEvent(w, &e);
}
// Presses at a point of the widget; returns that point on the screen.
QPoint press(QWidget* w, QPoint local, Qt::MouseButton b = Qt::LeftButton)
{
    const QPoint global = w->mapToGlobal(local);
    send(w, QEvent::MouseButtonPress, global, b, b);
    return global;
}
void moveHeld(QWidget* w, QPoint global)
{
    // A move has no button that caused it, so the held button goes only into the button state.
    // Without it there the event would read as hovering.
    send(w, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
}
void hover(QWidget* w, QPoint local)
{
    send(w, QEvent::MouseMove, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton);
}
void release(QWidget* w, QPoint global, Qt::MouseButton b = Qt::LeftButton)
{
    // The state on a release is the one after the event, hence no button held while the released
    // one is named as the cause.
    send(w, QEvent::MouseButtonRelease, global, b, Qt::NoButton);
}
void doubleClick(QWidget* w, QPoint global, Qt::MouseButton b = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonDblClick, global, b, b);
}

// A board over a store file of its own.
struct Board {
    // The order of the members matters: each one is built from the one before it, and destruction
    // runs backwards, so the board goes first and the file last.
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteBoard board{notes};
};

// What the store holds for the first note.
NoteData storedFirstNote(NoteStore& store)
{
    // Reads through the store's database and not through the collection, so a test sees what was
    // really saved and not what merely waits in memory.
    const Registry reg(store.database());
    const QString p = QString::fromLatin1(NoteStore::ProgramKey) + QStringLiteral("Note0\\");
    auto number = [&](const char* v) {
        return reg.value(p + QLatin1String(v), RegType::DWord).toDouble();
    };
    // Only the text and the four geometry values are filled in; the other fields keep their
    // defaults and say nothing about the store.
    NoteData d;
    d.text = reg.value(p + QStringLiteral("Text"), RegType::String).toString();
    d.left = number("X");
    d.top = number("Y");
    d.width = number("Width");
    d.height = number("Height");
    return d;
}

} // namespace

// Each test, and each data row, starts from a fresh board with one yellow note made by init().
// Mouse points are in pixels while stored geometry is in twips, 15 to the pixel here, so a drag of
// 40 pixels must show up as 600 twips.
class tst_NoteInteraction : public QObject {
    Q_OBJECT

private:
    FakeScreen m_screen{24, 15, 15};
    std::unique_ptr<Board> m_board;
    // Not owned here: the window belongs to the board's side and must not be used once m_board is
    // reset or the note is deleted.
    NoteWindow* m_note = nullptr;
    // Notes whose editRequested signal arrived, in order; filled by the connection made in
    // addNote().
    QList<NoteWindow*> m_edited;
    // Notes for which the board asked for a menu, in order; filled by the connection made in
    // init().
    QList<NoteWindow*> m_menus;

    NoteBoard& board() { return m_board->board; }
    // A point of the note's window: `inPart` from the top-left corner of the part drawn there
    // ("text", "time", "corner"), or of the window itself for anything else.
    QPoint at(const QString& part, QPoint inPart) const
    {
        if (part == QLatin1String("text")) {
            return m_note->textRect().topLeft() + inPart;
        }
        if (part == QLatin1String("time")) {
            return m_note->timeRect().topLeft() + inPart;
        }
        if (part == QLatin1String("corner")) {
            return m_note->cornerRect().topLeft() + inPart;
        }
        return inPart;
    }
    // The leading :: is needed, since inside the class the plain name finds this member and hides
    // the free function.
    NoteData storedFirstNote() { return ::storedFirstNote(m_board->store); }
    // A note added to the board as the note commands add one, shown.
    NoteWindow* addNote(const NoteData& data)
    {
        board().addNotes({data});
        // Relies on the collection listing the newest note last; with another order this would
        // return the window of an older note.
        NoteWindow* note = board().window(board().collection().keys().last());
        // The editor the board would open on a double-click is not this suite's: only the
        // request counts here.
        QObject::disconnect(note, &NoteWindow::editRequested, &board(), nullptr);
        connect(note, &NoteWindow::editRequested, this, [this, note] { m_edited.append(note); });
        return note;
    }

private slots:
    void init()
    {
        // The same test object serves all tests, so requests recorded by the previous one have to
        // be dropped here.
        m_edited.clear();
        m_menus.clear();
        m_board = std::make_unique<Board>();
        // The signal carries a key, which is turned into the window at once so that tests can
        // compare it with m_note.
        connect(&board(), &NoteBoard::menuRequested, this,
                [this](const QString& key) { m_menus.append(board().window(key)); });
        NoteData data;
        data.text = QStringLiteral("Notiz");
        data.color = NoteColor::Yellow;
        data.left = 3000; // 249 x 161 pixels at (200, 100)
        data.top = 1500;
        data.width = 3735;
        data.height = 2415;
        m_note = addNote(data);
        QVERIFY(m_note);
        QVERIFY(m_note->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(m_note));
        // Puts the starting geometry into the store, so a later difference there comes from the
        // gesture under test and not from a first save.
        QVERIFY(board().collection().save());
    }
    void cleanup()
    {
        // The board goes before the pointer is cleared and before deferred deletions are flushed,
        // because tearing it down may itself queue some.
        m_board.reset();
        m_note = nullptr;
        // Carries out pending deleteLater() calls now, so that no window of this test lives on
        // into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void zones_data()
    {
        // x and y are twips from the window's top-left corner. The bands are 100 twips wide, and
        // the rows sit on both sides of each limit.
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<NoteZone>("zone");
        QTest::addColumn<Qt::CursorShape>("cursor");
        // A window of 3735 x 2415 twips: the right band starts after 3635, the bottom band
        // after 2315.
        QTest::newRow("left band 99") << 99.0 << 1000.0 << NoteZone::Left << Qt::SizeHorCursor;
        // The left and top bands end before 100, so 99 resizes and 100 already moves.
        QTest::newRow("100 from the left moves")
            << 100.0 << 1000.0 << NoteZone::Inside << Qt::ArrowCursor;
        QTest::newRow("right band starts after W-100")
            << 3636.0 << 1000.0 << NoteZone::Right << Qt::SizeHorCursor;
        QTest::newRow("W-100 exactly moves")
            << 3635.0 << 1000.0 << NoteZone::Inside << Qt::ArrowCursor;
        // The right band has no corners: even at y 10 or y 2410, inside the top and bottom bands,
        // the zone stays Right and only the width can change.
        QTest::newRow("right band near the top")
            << 3700.0 << 10.0 << NoteZone::Right << Qt::SizeHorCursor;
        QTest::newRow("right band near the bottom")
            << 3700.0 << 2410.0 << NoteZone::Right << Qt::SizeHorCursor;
        QTest::newRow("top-left corner")
            << 99.0 << 99.0 << NoteZone::TopLeft << Qt::SizeFDiagCursor;
        // A corner needs both coordinates inside their bands. With x at 100 and y at 99 only the
        // top band applies; the next row is the mirror case.
        QTest::newRow("top-left corner, x 100 is top")
            << 100.0 << 99.0 << NoteZone::Top << Qt::SizeVerCursor;
        QTest::newRow("top-left corner, y 100 is left")
            << 99.0 << 100.0 << NoteZone::Left << Qt::SizeHorCursor;
        QTest::newRow("bottom-left corner")
            << 99.0 << 2316.0 << NoteZone::BottomLeft << Qt::SizeBDiagCursor;
        QTest::newRow("bottom-left corner, y H-100 is left")
            << 99.0 << 2315.0 << NoteZone::Left << Qt::SizeHorCursor;
        QTest::newRow("bottom band") << 100.0 << 2316.0 << NoteZone::Bottom << Qt::SizeVerCursor;
        QTest::newRow("H-100 exactly moves")
            << 2000.0 << 2315.0 << NoteZone::Inside << Qt::ArrowCursor;
        // 3735 - 100 = 3635 is still outside the right band, so the top band wins here; one twip
        // further right the zone would be Right.
        QTest::newRow("top band at W-100") << 3635.0 << 50.0 << NoteZone::Top << Qt::SizeVerCursor;
        QTest::newRow("top band 99") << 2000.0 << 99.0 << NoteZone::Top << Qt::SizeVerCursor;
        QTest::newRow("top 100 moves") << 2000.0 << 100.0 << NoteZone::Inside << Qt::ArrowCursor;
    }
    void zones()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(NoteZone, zone);
        QFETCH(Qt::CursorShape, cursor);
        QCOMPARE(NoteZones::zoneAt(x, y, 3735, 2415), zone);
        QCOMPARE(NoteZones::cursorFor(zone), cursor);
    }

    void edgesOfTheZones()
    {
        // Single edges are wrapped in Qt::Edges so that both sides of the comparison have the same
        // type; two edges joined with | already have it.
        QCOMPARE(NoteZones::edgesFor(NoteZone::Right), Qt::Edges(Qt::RightEdge));
        QCOMPARE(NoteZones::edgesFor(NoteZone::TopLeft), Qt::TopEdge | Qt::LeftEdge);
        QCOMPARE(NoteZones::edgesFor(NoteZone::BottomLeft), Qt::BottomEdge | Qt::LeftEdge);
        QCOMPARE(NoteZones::edgesFor(NoteZone::Left), Qt::Edges(Qt::LeftEdge));
        QCOMPARE(NoteZones::edgesFor(NoteZone::Top), Qt::Edges(Qt::TopEdge));
        QCOMPARE(NoteZones::edgesFor(NoteZone::Bottom), Qt::Edges(Qt::BottomEdge));
        // No edges stands for a move of the whole window, which is how dragged() treats an empty
        // set.
        QCOMPARE(NoteZones::edgesFor(NoteZone::Inside), Qt::Edges());
    }

    void timeLabelBand()
    {
        // The band starts after the label's height less 100 twips: 255 - 100 = 155 is still
        // outside, 156 is the first value inside.
        QVERIFY(!NoteZones::inTimeLabelBand(155, 255));
        QVERIFY(NoteZones::inTimeLabelBand(156, 255));
    }

    void draggedKeepsTheOppositeSideAtTheMinimum()
    {
        const QRect start(100, 100, 200, 150);
        const QSize min(50, 50);
        // Without edges the rectangle is shifted and the minimum plays no part: 100 + 30 = 130 and
        // 100 - 20 = 80, size unchanged.
        QCOMPARE(NoteZones::dragged(start, {}, {30, -20}, min), QRect(130, 80, 200, 150));
        // Only the left edge follows, so the 99 downwards is ignored. The left goes from 100 to 80
        // and the width grows from 200 to 220.
        QCOMPARE(NoteZones::dragged(start, Qt::LeftEdge, {-20, 99}, min), QRect(80, 100, 220, 150));
        // 400 to the right would leave a width of -200, so it is held at 50. The right side stays
        // at 100 + 200 = 300, which puts the left at 250 and not at 500.
        QCOMPARE(NoteZones::dragged(start, Qt::LeftEdge, {400, 0}, min), QRect(250, 100, 50, 150));
        // Each direction is limited by itself: the width shrinks normally to 190, while the height
        // stops at 50 and the top at 250 - 50 = 200.
        QCOMPARE(NoteZones::dragged(start, Qt::TopEdge | Qt::LeftEdge, {10, 500}, min),
                 QRect(110, 200, 190, 50));
        // When the right edge is dragged the left is the fixed side, so x stays 100 while the
        // width is held at 50; the height grows freely to 170.
        QCOMPARE(NoteZones::dragged(start, Qt::BottomEdge | Qt::RightEdge, {-300, 20}, min),
                 QRect(100, 100, 50, 170));
    }

    void pressWithoutMovingStillSaves_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("background") << QStringLiteral("background");
        QTest::newRow("text") << QStringLiteral("text");
        QTest::newRow("time label above its band") << QStringLiteral("time");
        QTest::newRow("corner") << QStringLiteral("corner");
        QTest::newRow("left band") << QStringLiteral("left");
    }
    void pressWithoutMovingStillSaves()
    {
        QFETCH(QString, where);
        QWidget* target = m_note;
        // A point on the bare window: 1800 and 600 twips, clear of the edge bands on all sides.
        QPoint p(120, 40);
        if (where == QLatin1String("text") || where == QLatin1String("corner")) {
            p = at(where, QPoint(10, 10));
        } else if (where == QLatin1String("time")) {
            p = at(where, QPoint(5, 2));
        } else if (where == QLatin1String("left")) {
            p = QPoint(2, 80);
        }
        // A place nobody saved yet (a move waits for the next save): the gesture's save writes it.
        const QRectF moved = m_note->geometryTwips().translated(0, 150);
        // Changes the collection without saving, so the store still holds 1500 while the
        // collection has 1650. The next check confirms the gap, without which the final comparison
        // would prove nothing.
        board().collection().setGeometry(board().keyOf(m_note), moved);
        QVERIFY(storedFirstNote().top != moved.top());
        const QRect before = m_note->geometry();
        const QPoint g = press(target, p);
        moveHeld(target, g + QPoint(2, 1)); // below the drag distance
        release(target, g + QPoint(2, 1));
        // The window must not follow so small a movement, yet the release still has to write the
        // waiting place.
        QCOMPARE(m_note->geometry(), before);
        QCOMPARE(storedFirstNote().top, moved.top());
    }

    void dragOnTheTextMovesTheNoteAndSaves()
    {
        const QPoint g = press(m_note, at(QStringLiteral("text"), QPoint(20, 20)));
        for (int i = 1; i <= 4; ++i) {
            // The points are offsets from the first press on the screen, not from the previous
            // step, so the note must end up moved by the last offset alone, 40 and 32 pixels, and
            // not by the sum of the steps.
            moveHeld(m_note, g + QPoint(10 * i, 8 * i));
        }
        release(m_note, g + QPoint(40, 32));
        QCOMPARE(m_note->geometryTwips().left(), 3000 + 40 * 15.0);
        QCOMPARE(m_note->geometryTwips().top(), 1500 + 32 * 15.0);
        QCOMPARE(m_note->geometryTwips().width(), 3735.0);
        const NoteData stored = storedFirstNote();
        QCOMPARE(stored.left, 3600.0);
        QCOMPARE(stored.top, 1980.0);
    }

    // On native Wayland nobody can tell where a dragged note went: a drag stores its size only.
    void aDragWherePlacesAreUnknownStoresTheSizeOnly_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QPoint>("grip");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QSize>("size"); // pixels, after the drag
        QTest::newRow("moved by the text")
            << QStringLiteral("text") << QPoint(20, 20) << QPoint(40, 32) << QSize(249, 161);
        // 249 + 30 = 279 and 161 + 20 = 181, which is 4185 x 2715 twips in the store.
        QTest::newRow("resized by the corner")
            << QStringLiteral("corner") << QPoint(10, 10) << QPoint(30, 20) << QSize(279, 181);
        // "window" names no drawn part, so at() returns the grip unchanged as a point of the
        // window. Pulling the left edge 30 pixels outwards widens the note to 279.
        QTest::newRow("resized by the left edge")
            << QStringLiteral("window") << QPoint(2, 80) << QPoint(-30, 0) << QSize(279, 161);
    }
    void aDragWherePlacesAreUnknownStoresTheSizeOnly()
    {
        QFETCH(QString, part);
        QFETCH(QPoint, grip);
        QFETCH(QPoint, by);
        QFETCH(QSize, size);
        WindowPlaces::setMode(WindowPlaces::Mode::Unknown);
        // The mode is shared by the whole process. The guard puts it back even when a failing
        // QCOMPARE leaves the function early; otherwise the following tests would run with unknown
        // places.
        const auto known = qScopeGuard([] { WindowPlaces::setMode(WindowPlaces::Mode::Known); });
        const QPoint g = press(m_note, at(part, grip));
        // A first step at half the distance, so that the drag is under way before the final
        // position arrives.
        moveHeld(m_note, g + by / 2);
        moveHeld(m_note, g + by);
        release(m_note, g + by);
        const NoteData stored = storedFirstNote();
        QCOMPARE(QPointF(stored.left, stored.top), QPointF(3000, 1500));
        QCOMPARE(QSizeF(stored.width, stored.height), QSizeF(size * 15));
        // The window reports the old place too, even in the left edge row, where a known place
        // would have moved 30 pixels to the left.
        QCOMPARE(m_note->geometryTwips(), QRectF(QPointF(3000, 1500), QSizeF(size * 15)));
    }

    void dragOfTheLeftEdgeStopsAtTheMinimum()
    {
        const QPoint p(2, 80);
        const QPoint g = press(m_note, p);
        moveHeld(m_note, g + QPoint(20, 0));
        moveHeld(m_note, g + QPoint(400, 0));
        release(m_note, g + QPoint(400, 0));
        // A pull of 400 pixels is more than the width of 249, so the width stops at the minimum of
        // 50 pixels, 750 twips.
        QCOMPARE(m_note->width(), 50);
        // QRect::right() is the last pixel inside, hence the -1: 200 + 249 - 1 = 448.
        QCOMPARE(m_note->geometry().right(), 200 + 249 - 1); // the right side stayed
        QCOMPARE(m_note->height(), 161);
        QCOMPARE(storedFirstNote().width, 750.0);
    }

    void cornerResizesBothWays()
    {
        const QPoint g = press(m_note, at(QStringLiteral("corner"), QPoint(10, 10)));
        moveHeld(m_note, g + QPoint(15, 0));
        moveHeld(m_note, g + QPoint(30, 20));
        release(m_note, g + QPoint(30, 20));
        QCOMPARE(m_note->geometry(), QRect(200, 100, 279, 181));
        const NoteData stored = storedFirstNote();
        QCOMPARE(stored.width, 279 * 15.0);
        QCOMPARE(stored.height, 181 * 15.0);
    }

    void timeLabelBottomBandResizesTheHeightOnly()
    {
        const QPoint g =
            press(m_note, at(QStringLiteral("time"), QPoint(5, m_note->timeRect().height() - 2)));
        moveHeld(m_note, g + QPoint(20, 20));
        moveHeld(m_note, g + QPoint(30, 40));
        release(m_note, g + QPoint(30, 40));
        // The 30 pixels sideways are ignored; only the height grows, 161 + 40 = 201.
        QCOMPARE(m_note->geometry(), QRect(200, 100, 249, 201));
    }

    void timeLabelAboveItsBandNeitherMovesNorResizes()
    {
        // One pixel below the label's top lies above its band, where a drag of 60 x 50 pixels must
        // change nothing.
        const QPoint g = press(m_note, at(QStringLiteral("time"), QPoint(5, 1)));
        moveHeld(m_note, g + QPoint(30, 30));
        moveHeld(m_note, g + QPoint(60, 50));
        release(m_note, g + QPoint(60, 50));
        QCOMPARE(m_note->geometry(), QRect(200, 100, 249, 161));
    }

    void doubleClickEdits_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("edits");
        QTest::newRow("background") << QStringLiteral("background") << true;
        QTest::newRow("text") << QStringLiteral("text") << true;
        QTest::newRow("time label") << QStringLiteral("time") << true;
        QTest::newRow("corner") << QStringLiteral("corner") << false;
    }
    void doubleClickEdits()
    {
        QFETCH(QString, where);
        QFETCH(bool, edits);
        QWidget* target = m_note;
        const QPoint p =
            where == QLatin1String("background") ? QPoint(120, 40) : at(where, QPoint(5, 2));
        // A real double-click: press, release, double-click, release.
        const QPoint g = press(target, p);
        // The first click is complete before the double-click event comes, so the test also covers
        // a press and release that must not disturb the edit request.
        release(target, g);
        doubleClick(target, g);
        release(target, g);
        QCoreApplication::processEvents();
        // Exactly one request is expected for the full sequence; a second one from the last
        // release would fail here.
        QCOMPARE(m_edited.size(), edits ? 1 : 0);
        if (edits) {
            QCOMPARE(m_edited.first(), m_note);
        }
        QCOMPARE(m_note->geometry(), QRect(200, 100, 249, 161));
        QVERIFY(m_menus.isEmpty());
    }

    void rightReleaseOpensTheNoteMenu_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("opens");
        QTest::newRow("background") << QStringLiteral("background") << true;
        QTest::newRow("text") << QStringLiteral("text") << true;
        QTest::newRow("time label") << QStringLiteral("time") << false;
        QTest::newRow("corner") << QStringLiteral("corner") << false;
        QTest::newRow("minimize button") << QStringLiteral("minimize") << false;
        QTest::newRow("foreground toggle") << QStringLiteral("foreground") << false;
    }
    void rightReleaseOpensTheNoteMenu()
    {
        QFETCH(QString, where);
        QFETCH(bool, opens);
        QWidget* target = m_note;
        QPoint p = where == QLatin1String("background") ? QPoint(120, 40) : at(where, QPoint(3, 3));
        if (where == QLatin1String("minimize")) {
            // The buttons are child widgets, while text, time and corner are drawn by the window
            // itself. Sending an event does no search for the widget under the point, so the
            // button has to be the target.
            target = child<QPushButton>(m_note, QStringLiteral("cmdMinimize"));
            p = QPoint(3, 3);
        } else if (where == QLatin1String("foreground")) {
            target = child<QToolButton>(m_note, QStringLiteral("chkForeground"));
            p = QPoint(3, 3);
        }
        const QPoint g = press(target, p, Qt::RightButton);
        release(target, g, Qt::RightButton);
        QCoreApplication::processEvents();
        QCOMPARE(m_menus.size(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(m_menus.first(), m_note);
        }
        // A right press starts nothing.
        QCOMPARE(m_note->geometry(), QRect(200, 100, 249, 161));
        QVERIFY(!m_note->isForeground());
        QVERIFY(!m_note->isInTray());
    }

    // A click belongs to the part it started on, wherever the button is let go.
    void aClickBelongsToWhereItStarted_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("opens");
        QTest::newRow("text to time") << QStringLiteral("text") << QStringLiteral("time") << true;
        QTest::newRow("time to text") << QStringLiteral("time") << QStringLiteral("text") << false;
        QTest::newRow("corner to background")
            << QStringLiteral("corner") << QStringLiteral("background") << false;
    }
    void aClickBelongsToWhereItStarted()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, opens);
        const QPoint start =
            from == QLatin1String("background") ? QPoint(120, 40) : at(from, QPoint(4, 4));
        const QPoint end =
            to == QLatin1String("background") ? QPoint(120, 40) : at(to, QPoint(4, 4));
        press(m_note, start, Qt::RightButton);
        // Sent directly because moveHeld() reports the left button as held, and this gesture uses
        // the right one.
        send(m_note, QEvent::MouseMove, m_note->mapToGlobal(end), Qt::NoButton, Qt::RightButton);
        release(m_note, m_note->mapToGlobal(end), Qt::RightButton);
        QCoreApplication::processEvents();
        // The starting part decides: text to time opens the menu although a click wholly on the
        // time would not, and time to text opens none.
        QCOMPARE(m_menus.size(), opens ? 1 : 0);
    }

    void handlerDoesNotRunForANoteDeletedMeanwhile()
    {
        // Becomes null when the window is destroyed, so the test can wait for that without
        // touching m_note, which dangles from then on.
        QPointer<NoteWindow> note(m_note);
        release(m_note, m_note->mapToGlobal(QPoint(120, 40)), Qt::RightButton);
        board().deleteNote(board().keyOf(m_note)); // before control returns to the event loop
        // Runs the event loop until the window is gone, which also gives queued handlers their
        // turn before the menu list is checked.
        QTRY_VERIFY(note.isNull());
        QVERIFY(m_menus.isEmpty());
    }

    void pointerFollowsTheZones()
    {
        // Two pixels are 30 twips, inside both the left and the top band. The next points work
        // alike: y 158 is 2370, past 2315, and x 247 is 3705, past 3635.
        hover(m_note, QPoint(2, 2));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeFDiagCursor);
        hover(m_note, QPoint(2, 158));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeBDiagCursor);
        hover(m_note, QPoint(247, 80));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeHorCursor);
        hover(m_note, QPoint(120, 3));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeVerCursor);
        // Onto the text: the window's pointer goes back to the default one.
        hover(m_note, at(QStringLiteral("text"), QPoint(10, 10)));
        QCOMPARE(m_note->cursor().shape(), Qt::ArrowCursor);
        // Back to an edge first, so that the arrow expected over the button is a real change and
        // not left over from the text.
        hover(m_note, QPoint(2, 80));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeHorCursor);
        hover(child<QPushButton>(m_note, QStringLiteral("cmdMinimize")), QPoint(3, 3));
        QCOMPARE(m_note->cursor().shape(), Qt::ArrowCursor);
        // The time's bottom band resizes, the rest of it does nothing.
        hover(m_note, at(QStringLiteral("time"), QPoint(5, m_note->timeRect().height() - 1)));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeVerCursor);
        hover(m_note, at(QStringLiteral("time"), QPoint(5, 0)));
        QCOMPARE(m_note->cursor().shape(), Qt::ArrowCursor);
        // The grip shows the pointer of a resize both ways, in the bottom band too.
        hover(m_note, at(QStringLiteral("corner"), QPoint(10, 10)));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeFDiagCursor);
        hover(m_note, at(QStringLiteral("corner"), QPoint(2, 30)));
        QCOMPARE(m_note->cursor().shape(), Qt::SizeFDiagCursor);
    }

    void trayIconDoubleClickRestores()
    {
        FakeTray tray;
        NoteData data;
        data.text = QStringLiteral("im Fach");
        data.color = NoteColor::Green;
        NoteWindow* note = addNote(data);
        QVERIFY(note->isVisible());
        // Icons are numbered in the order they are made, so the newest has the index count - 1. It
        // is read right after the note is added, before another icon could shift it.
        const int icon = tray.made() - 1;
        child<QPushButton>(note, QStringLiteral("cmdMinimize"))->click();
        QVERIFY(note->isInTray());
        QVERIFY(!note->isVisible());
        QVERIFY(note->trayIcon()->isShown());
        // Neither a middle click nor a single click may restore the note; it must stay in the tray
        // until the double-click.
        tray.activate(icon, QSystemTrayIcon::MiddleClick);
        QVERIFY(note->isInTray());
        tray.activate(icon, QSystemTrayIcon::Trigger);
        QVERIFY(note->isInTray());
        tray.activate(icon, QSystemTrayIcon::DoubleClick);
        QVERIFY(!note->isInTray());
        QVERIFY(note->isVisible());
        // The icon object outlives the restore and is only hidden, so it can still be asked here.
        QVERIFY(!note->trayIcon()->isShown());
    }
};

TAVLIN_TEST_MAIN(tst_NoteInteraction)
#include "tst_noteinteraction.moc"
