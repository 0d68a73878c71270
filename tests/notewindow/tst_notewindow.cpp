/*
 * Drives real NoteWindow widgets and checks their geometry, mask, painted pixels, tray icon and
 * stored values. Tests about one window create it directly; tests about saving, stacking or
 * deleting go through Board, which stores notes in a temporary file, loads them and returns their
 * windows. Expected pictures are painted by a QLabel or from the image resources and compared with
 * what the note draws. FakeScreen sets the colour depth and FakeTray lets a test inspect and click
 * tray icons by number; where used, they are declared before the windows and so outlive them.
 * Pending deletions are carried out before and after each test.
 */
#include "app/noteboard.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/registry.h"
#include "notewindow/notewindow.h"
#include "platform/windowplaces.h"
#include "support/faketray.h"
#include "support/testenv.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QWindow>

// Makes the mode usable as a test data column, since addColumn and QFETCH store values through
// Qt's meta types. The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(WindowPlaces::Mode)

namespace {

// Note colours hold red in the lowest byte, the reverse of Qt's usual 0xRRGGBB. For example
// 0x94FEFE becomes red 0xFE, green 0xFE and blue 0x94, a pale yellow; passing the number straight
// to QColor would swap red and blue.
QColor rgb(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QColor background(const NoteWindow& n)
{
    return n.palette().color(QPalette::Window);
}

// Makes text of an exact length whose neighbouring characters differ, so a tool tip cut one
// character too early or too late does not compare equal.
QString repeated(int length)
{
    QString s;
    for (int i = 0; i < length; ++i) {
        s.append(QChar(u'a' + i % 26));
    }
    return s;
}

// The widgets of a note window, found by their object names.
struct Parts {
    // Looks the widgets up once, when the struct is made. The pointers belong to the note window,
    // so a Parts object must not be used after its window is gone.
    explicit Parts(const NoteWindow* n)
        : minimize(child<QPushButton>(n, QStringLiteral("cmdMinimize"))),
          foreground(child<QToolButton>(n, QStringLiteral("chkForeground"))),
          tray(child<TrayIcon>(n, QStringLiteral("notNotizIcon")))
    {
    }
    explicit Parts(const NoteWindow& n) : Parts(&n) {}
    QPushButton* minimize;
    QToolButton* foreground;
    TrayIcon* tray;
};

// A yellow note as the note commands make it.
NoteData note(const QString& text, bool foreground = false)
{
    NoteData d;
    d.text = text;
    d.color = NoteColor::Yellow;
    d.foreground = foreground;
    return d;
}

// A board over a store file of its own.
struct Board {
    // The order of these members matters: the store opens the file, the collection works on the
    // store and the board on the collection. They are built from top to bottom and destroyed in
    // reverse, so each one outlives those that refer to it.
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteBoard board{notes};

    // The notes as the program finds them when it starts: stored, then loaded, each with a window
    // not shown yet, under its position as its key. Empty when the store refused them.
    QList<NoteWindow*> load(const QList<NoteData>& notes)
    {
        // The parameter hides the member of the same name, so this saves the caller's list and
        // leaves the collection untouched until board.load() reads it back. Tests compare the size
        // of the result before using an element, because a refused save gives an empty list.
        if (!store.save(notes)) {
            return {};
        }
        board.load();
        return board.windows();
    }
    // Reads one value of the note at `position` straight from the store's database, past the
    // collection and the window. A test can thus tell a change that was saved from one that is
    // held in memory.
    QVariant stored(int position, const QString& value, RegType type)
    {
        const Registry reg(store.database());
        return reg.value(QString::fromLatin1(NoteStore::ProgramKey) +
                             QStringLiteral("Note%1\\").arg(position) + value,
                         type);
    }
    QString storedText(int position)
    {
        return stored(position, QStringLiteral("Text"), RegType::String).toString();
    }
};

// Deletes at once the objects that were passed to deleteLater(). That normally waits for control
// to return to an event loop, which does not happen between two statements of a test, so windows
// and their tray icons would still exist when checked.
void deletePending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What a word-wrapping label of plain text, in the note's colours and fonts, shows at `rect` of
// a window of the note's size: the way the note's text and time have always looked.
QImage drawnByALabel(const NoteWindow& n, const QRect& rect, const QFont& font,
                     Qt::Alignment alignment, const QString& text)
{
    QWidget window;
    window.setFont(n.font());
    window.setPalette(n.palette());
    // Without this the label's surroundings would not be filled from the palette, and the
    // background could not match the note's.
    window.setAutoFillBackground(true);
    window.resize(n.size());
    // Declared after its parent, so it is destroyed first and detaches itself; the other way round
    // the parent would try to delete an object on the stack.
    QLabel label(&window);
    label.setFont(font);
    label.setWordWrap(true);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(alignment);
    label.setText(text);
    label.setGeometry(rect);
    // Grabs the parent, not the label, so the note's background is included and text is clipped to
    // `rect`. The format is the one drawnByTheNote() uses, which lets the two images be compared
    // directly.
    return window.grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the note window itself draws at `rect`, without its buttons (the foreground toggle reaches
// into the text's top line).
QImage drawnByTheNote(NoteWindow& n, const QRect& rect)
{
    QImage image(rect.size(), QImage::Format_RGB32);
    // A colour no note uses marks the pixels that were left unpainted, such as those outside the
    // window's mask, which render() respects.
    image.fill(Qt::magenta);
    // The flags leave out DrawChildren, which keeps the buttons out of the picture. The top left
    // of `rect` lands at the image's origin, so image coordinates are relative to `rect`.
    n.render(&image, QPoint(), QRegion(rect), QWidget::DrawWindowBackground);
    return image;
}

// Counts the pixels that differ from `colour`. With the background as the colour, this tells
// whether something was drawn at all, which comparing two equally blank images would not.
int pixelsUnlike(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += QColor(image.pixel(x, y)) != colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class tst_NoteWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, and cleanup() after it, so
    // windows waiting for deletion do not carry over from one to the next.
    void init() { deletePending(); }
    void cleanup() { deletePending(); }

    void newWindowIsABorderlessOrdinaryWindowInPastelYellow()
    {
        FakeScreen screen(24);
        NoteWindow n;
        const Parts p(n);
        QVERIFY(n.windowFlags().testFlag(Qt::FramelessWindowHint));
        // An ordinary window, no utility window (kept off the task bar by the X11 suite's
        // window states).
        QCOMPARE(n.windowFlags() & Qt::WindowType_Mask, Qt::Window);
        // The native window may not exist before the note is shown, hence the first half of the
        // condition. A transient parent would tie the note to another window.
        QVERIFY(!n.windowHandle() || !n.windowHandle()->transientParent());
        QCOMPARE(n.size(), QSize(249, 161));
        // The stored colour is still 0, meaning none was set, although the window is already
        // painted yellow with yellow's corner image.
        QCOMPARE(n.color(), 0);
        QCOMPARE(background(n), rgb(0x94FEFE));
        QCOMPARE(n.cornerImage(), 112);
        QVERIFY(!n.isForeground());
        QVERIFY(!n.isInTray());
        QCOMPARE(n.creationTime(), QStringLiteral("Zeit"));
        QCOMPARE(p.minimize->text(), QStringLiteral("v"));
        QCOMPARE(p.minimize->toolTip(), QStringLiteral("Minimieren"));
        QVERIFY(p.foreground->isCheckable());
        QCOMPARE(p.foreground->toolTip(), QStringLiteral("Im Vordergrund ein/aus"));
        QCOMPARE(p.tray, n.trayIcon());
    }

    // Qt's native Wayland platform neither places windows nor says where they stand (it reports
    // 0,0): what it reports never becomes a note's place. A size it reports is real.
    void placesAreUnknownOnlyOnWayland_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("known");
        QTest::newRow("xcb") << QStringLiteral("xcb") << true;
        QTest::newRow("wayland") << QStringLiteral("wayland") << false;
        QTest::newRow("wayland-egl") << QStringLiteral("wayland-egl") << false;
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << true;
    }
    void placesAreUnknownOnlyOnWayland()
    {
        QFETCH(QString, platform);
        QFETCH(bool, known);
        const WindowPlaces::Mode mode = WindowPlaces::modeOf(platform);
        QCOMPARE(mode == WindowPlaces::Mode::Known, known);
        // Each mode says which it is, in German.
        const QString said = WindowPlaces::announcement(mode);
        QVERIFY2(said.startsWith(QStringLiteral("Tavlin läuft unter ")), qPrintable(said));
        // The message mentions that places stay unchanged in the mode where they are unknown, and
        // nowhere else.
        QCOMPARE(said.contains(QStringLiteral("unverändert")), !known);
    }

    void aMoveReportIsStoredOnlyWherePlacesAreKnown_data()
    {
        QTest::addColumn<WindowPlaces::Mode>("mode");
        QTest::addColumn<QPointF>("stored"); // twips, after the window system's report of 0,0
        QTest::newRow("known (X11)") << WindowPlaces::Mode::Known << QPointF(0, 0);
        QTest::newRow("unknown (native Wayland)")
            << WindowPlaces::Mode::Unknown << QPointF(3000, 2250);
    }
    void aMoveReportIsStoredOnlyWherePlacesAreKnown()
    {
        QFETCH(WindowPlaces::Mode, mode);
        QFETCH(QPointF, stored);
        FakeScreen screen(24);
        WindowPlaces::setMode(mode);
        // The mode is global to the program and a failing check returns early, so it is restored
        // by a guard instead of a last statement. Otherwise later tests would run in the wrong
        // mode.
        const auto known = qScopeGuard([] { WindowPlaces::setMode(WindowPlaces::Mode::Known); });
        Board b;
        // With no delay a move is saved as soon as the event loop runs, which keeps the fixed
        // waits below short.
        b.board.setGeometrySaveDelay(0);
        NoteData d = note(QStringLiteral("hier"));
        d.left = 3000; // (200, 150) pixels
        d.top = 2250;
        d.width = 3735;
        d.height = 2415;
        const QList<NoteWindow*> notes = b.load({d});
        QCOMPARE(notes.size(), 1);
        NoteWindow* n = notes.first();
        b.board.applyForegroundOrder();
        QVERIFY(QTest::qWaitForWindowExposed(n));
        // The window system reports the window at 0,0.
        n->move(0, 0);
        QTRY_COMPARE(n->pos(), QPoint(0, 0));
        QTest::qWait(50); // the delayed save, if anything is to be saved
        // The collection is checked as well as the store, so a reported place that is refused must
        // not linger in memory and be written by a later save.
        QCOMPARE(b.board.collection().note(b.board.keyOf(n))->left, stored.x());
        QCOMPARE(b.stored(0, QStringLiteral("X"), RegType::DWord).toDouble(), stored.x());
        QCOMPARE(b.stored(0, QStringLiteral("Y"), RegType::DWord).toDouble(), stored.y());
        // A size the user gives the window is stored in either mode, the place as before.
        n->resize(300, 200);
        // The save comes later from the event loop, so the value is polled until it appears. 300 x
        // 200 pixels at 15 twips are 4500 x 3000.
        QTRY_COMPARE(b.stored(0, QStringLiteral("Width"), RegType::DWord).toDouble(), 4500.0);
        QCOMPARE(b.stored(0, QStringLiteral("Height"), RegType::DWord).toDouble(), 3000.0);
        QCOMPARE(b.stored(0, QStringLiteral("X"), RegType::DWord).toDouble(), stored.x());
        QCOMPARE(b.stored(0, QStringLiteral("Y"), RegType::DWord).toDouble(), stored.y());
        // Where the window system is asked at the end of a gesture, the same holds.
        n->move(40, 30);
        n->takeGeometryFromScreen();
        QTest::qWait(50);
        // The move to x = 40 gives 40 x 15 = 600 twips where places are known. In the other mode
        // the loaded 3000 stays, even though the geometry was asked for explicitly.
        QCOMPARE(b.stored(0, QStringLiteral("X"), RegType::DWord).toDouble(),
                 mode == WindowPlaces::Mode::Known ? 600.0 : stored.x());
    }

    void windowManagerCloseIsRefusedOwnCloseIsNot()
    {
        Board b;
        const QList<NoteWindow*> notes = b.load({note(QStringLiteral("bleibt"))});
        QCOMPARE(notes.size(), 1);
        NoteWindow* n = notes.first();
        n->show();
        QCloseEvent fromWindowManager; // Alt+F4 or a window list's "close"
        // Marks the event as coming from the window system. This flag is what separates a close by
        // the window manager from one by the program, whose events are not spontaneous.
        QSpontaneKeyEvent::setSpontaneous(&fromWindowManager);
        // Calls notify() directly because QCoreApplication::sendEvent() clears the spontaneous
        // mark, which would make this look like the program's own close.
        QCoreApplication::instance()->notify(
            n,
            &fromWindowManager); // as the window system delivers it
        QVERIFY(!fromWindowManager.isAccepted());
        QVERIFY(n->isVisible());
        QCOMPARE(b.board.collection().count(), 1);
        QCOMPARE(b.board.windows(), notes);
        // The program's own close (the end of the program) still goes through.
        QVERIFY(n->close());
    }

    // These are the twips of the default layout divided by 15: the text's 240, 240, 3255, 1695
    // become 16, 16, 217, 113. The toggle is 18 pixels wide because its edges are rounded, from
    // 214.33 to 214 and exactly to 232.
    void controlsAtTheDefaultSize()
    {
        FakeScreen screen(24);
        NoteWindow n;
        const Parts p(n);
        QCOMPARE(n.textRect(), QRect(16, 16, 217, 113));
        QCOMPARE(n.cornerRect(), QRect(217, 129, 32, 32));
        QCOMPARE(n.timeRect(), QRect(16, 144, 201, 17));
        QCOMPARE(p.foreground->geometry(), QRect(214, 0, 18, 17));
        QCOMPARE(p.minimize->geometry(), QRect(232, 0, 17, 17));
    }

    void shapeIsInstalledAsTheMask()
    {
        FakeScreen screen(24);
        NoteWindow n;
        const QPolygon expected({{249, 131}, {233, 159}, {230, 161}, {0, 161}, {0, 0}, {249, 0}});
        QCOMPARE(n.mask(), QRegion(expected, Qt::OddEvenFill));
        QVERIFY(n.mask().contains(QPoint(0, 0)));
        QVERIFY(n.mask().contains(QPoint(248, 0)));
        // On row 140 the slanted edge from (249, 131) to (233, 159) lies at 249 - 16 x 9 / 28,
        // about 243.9. So column 240 belongs to the note and column 246, in the next check, does
        // not.
        QVERIFY(n.mask().contains(QPoint(240, 140)));
        QVERIFY(!n.mask().contains(QPoint(246, 140))); // beyond the cut
        QVERIFY(!n.mask().contains(QPoint(248, 160))); // the folded-away corner
        QVERIFY(n.mask().contains(QPoint(0, 160)));
    }

    void minimumSizeLayoutAndShape()
    {
        FakeScreen screen(24);
        NoteWindow n;
        const Parts p(n);
        n.setGeometryTwips(0, 0, 750, 750);
        QCOMPARE(n.size(), QSize(50, 50));
        // At 50 x 50 pixels the text has 18 x 2 pixels left and the time a width of 2. Multiplying
        // by 15 gives the twips that the layout computes for this size.
        QCOMPARE(n.textRect().width() * 15, 270);
        QCOMPARE(n.textRect().height() * 15, 30);
        QCOMPARE(n.timeRect().width() * 15, 30);
        QCOMPARE(n.mask(),
                 QRegion(QPolygon({{50, 20}, {34, 48}, {31, 50}, {0, 50}, {0, 0}, {50, 0}}),
                         Qt::OddEvenFill));
    }

    // The capital columns are the size after snapping. Each direction is corrected by itself, so a
    // low note keeps its width of 3735, and zero and negative sizes end at 750 like other small
    // ones.
    void belowFiftyPixelsSnapsBack_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("W");
        QTest::addColumn<double>("H");
        QTest::newRow("narrow") << 300.0 << 2415.0 << 750.0 << 2415.0;
        QTest::newRow("low") << 3735.0 << 749.0 << 3735.0 << 750.0;
        QTest::newRow("both") << 15.0 << 0.0 << 750.0 << 750.0;
        QTest::newRow("negative") << -500.0 << 2415.0 << 750.0 << 2415.0;
    }
    void belowFiftyPixelsSnapsBack()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, W);
        QFETCH(double, H);
        FakeScreen screen(24);
        NoteWindow n;
        const Parts p(n);
        // The width first, then the height, each on its own.
        QRectF g = n.geometryTwips();
        g.setWidth(w);
        n.setGeometryTwips(g);
        // The geometry is read again so that the second call starts from the snapped width.
        // Reusing the old rectangle would ask for the narrow width once more.
        g = n.geometryTwips();
        g.setHeight(h);
        n.setGeometryTwips(g);
        QCOMPARE(n.geometryTwips().width(), W);
        QCOMPARE(n.geometryTwips().height(), H);
        QCOMPARE(n.size(), QSize(int(W / 15), int(H / 15)));
        // The layout after the snap ran for the corrected size.
        QCOMPARE(n.cornerRect().bottomRight(), QPoint(int(W / 15) - 1, int(H / 15) - 1));
        QCOMPARE(n.mask().boundingRect(), QRect(0, 0, int(W / 15), int(H / 15)));
    }

    void aResizeFromOutsideIsLaidOutAndSnaps()
    {
        // The user or the window manager resizes the shown window in pixels.
        FakeScreen screen(24);
        NoteWindow n;
        const Parts p(n);
        QSignalSpy changed(&n, &NoteWindow::geometryChanged);
        // The window is shown first because Qt holds back the resize event of a hidden widget
        // until it is shown, and the layout would not follow each resize() at once.
        n.show();
        n.resize(30, 120);
        // 30 pixels are below the limit and become 50, while the height of 120 stays and gives 120
        // x 15 = 1800 twips. The corner follows at (50 - 32, 120 - 32) = (18, 88).
        QCOMPARE(n.size(), QSize(50, 120));
        QCOMPARE(n.geometryTwips().width(), 750.0);
        QCOMPARE(n.geometryTwips().height(), 1800.0);
        QCOMPARE(n.cornerRect(), QRect(18, 88, 32, 32));
        QCOMPARE(n.mask().boundingRect(), QRect(0, 0, 50, 120));
        n.resize(300, 200);
        QCOMPARE(n.geometryTwips().width(), 4500.0);
        QCOMPARE(p.minimize->geometry(), QRect(283, 0, 17, 17));
        QCOMPARE(n.mask(),
                 QRegion(QPolygon({{300, 170}, {284, 198}, {281, 200}, {0, 200}, {0, 0}, {300, 0}}),
                         Qt::OddEvenFill));
        QVERIFY(!changed.isEmpty());
    }

    // With 16 bits or more the note is painted in the pastel of its colour, with 8 or fewer in the
    // colour itself. A colour outside the four has no pastel and turns black on a deep screen, yet
    // takes yellow's corner image at either depth.
    void colourAndCornerImageByDepth_data()
    {
        QTest::addColumn<qint32>("color");
        QTest::addColumn<int>("depth");
        QTest::addColumn<qint32>("painted");
        QTest::addColumn<int>("corner");
        QTest::newRow("yellow deep") << NoteColor::Yellow << 24 << 0x94FEFE << 112;
        QTest::newRow("green deep") << NoteColor::Green << 24 << 0x7DFF7D << 113;
        QTest::newRow("red deep") << NoteColor::Red << 32 << 0x8080FF << 110;
        QTest::newRow("blue deep") << NoteColor::Blue << 16 << 0xFFBD25 << 111;
        QTest::newRow("yellow 256") << NoteColor::Yellow << 8 << NoteColor::Yellow << 102;
        QTest::newRow("green 256") << NoteColor::Green << 8 << NoteColor::Green << 103;
        QTest::newRow("red 16") << NoteColor::Red << 4 << NoteColor::Red << 100;
        QTest::newRow("blue 256") << NoteColor::Blue << 8 << NoteColor::Blue << 101;
        QTest::newRow("outside deep") << qint32(0x123456) << 24 << 0 << 112;
        QTest::newRow("outside 256") << qint32(0x123456) << 8 << 0x123456 << 102;
    }
    void colourAndCornerImageByDepth()
    {
        QFETCH(qint32, color);
        QFETCH(int, depth);
        QFETCH(qint32, painted);
        QFETCH(int, corner);
        FakeScreen screen(depth);
        NoteWindow n;
        // Drawn once in the colour it was made with: the corner shown afterwards is the new one.
        drawnByTheNote(n, n.cornerRect());
        // The stored colour stays what was set here; just the painted one and the corner image
        // depend on the screen's depth.
        n.setColor(color);
        QCOMPARE(n.color(), color);
        QCOMPARE(background(n), rgb(painted));
        QCOMPARE(n.cornerImage(), corner);
        // The corner image on the note's colour, as far as the window's shape lets it show.
        const QRect place = n.cornerRect();
        QCOMPARE(place.size(), QSize(32, 32));
        QImage expected(place.size(), QImage::Format_RGB32);
        expected.fill(background(n));
        {
            // The inner block ends the painter before the image is read, so the drawing is
            // complete and nothing still holds the image.
            QPainter painter(&expected);
            painter.drawImage(0, 0, QImage(NoteLayout::cornerImagePath(corner)));
        }
        const QImage shown = drawnByTheNote(n, place);
        int inside = 0;
        for (int y = 0; y < place.height(); ++y) {
            for (int x = 0; x < place.width(); ++x) {
                // Pixels outside the mask are not drawn by the note and keep the magenta fill, so
                // they cannot be compared with the full square image.
                if (n.mask().contains(place.topLeft() + QPoint(x, y))) {
                    ++inside;
                    QCOMPARE(shown.pixel(x, y), expected.pixel(x, y));
                }
            }
        }
        // Guards the loop above: with an empty or misplaced mask no pixel would be compared and
        // the test would pass without checking anything. More than 512 of the 1024 pixels have to
        // count.
        QVERIFY(inside > 32 * 32 / 2);
    }

    // The two buttons are drawn in the desktop's colours on every note, outline included, so the
    // style draws them once for all notes; a disabled button still looks disabled.
    void buttonsLookTheSameOnEveryColour()
    {
        FakeScreen screen(24);
        auto drawn = [](QWidget* button) {
            // The corners are the note's own background where the panel is rounded.
            QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int w = image.width();
            const int h = image.height();
            // Blacks out a 3 x 3 block in each corner, where the note's colour shows through and
            // would make the images differ. The offset of 3 from the right and bottom makes the
            // blocks end on the last column and row.
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(w - 3, 0), QPoint(0, h - 3), QPoint(w - 3, h - 3)}) {
                for (int dy = 0; dy < 3; ++dy) {
                    for (int dx = 0; dx < 3; ++dx) {
                        image.setPixel(corner + QPoint(dx, dy), 0);
                    }
                }
            }
            return image;
        };
        NoteWindow yellow;
        yellow.setColor(NoteColor::Yellow);
        NoteWindow blue;
        blue.setColor(NoteColor::Blue);
        QCOMPARE(drawn(Parts(blue).minimize), drawn(Parts(yellow).minimize));
        QCOMPARE(drawn(Parts(blue).foreground), drawn(Parts(yellow).foreground));
        // Taken before the button is disabled, as the reference for the look that must change.
        const QImage enabled = drawn(Parts(blue).minimize);
        Parts(blue).minimize->setEnabled(false);
        QVERIFY(drawn(Parts(blue).minimize) != enabled);
    }

    // Pressed, the foreground toggle is plainly another button than released: most of its
    // pixels differ clearly, not by the shade of a sunken bevel.
    void pressedForegroundToggleIsPlainlyDistinct()
    {
        FakeScreen screen(24);
        NoteWindow n;
        // The widget stays the same throughout, so the two pictures differ by the toggle's state
        // alone. They are compared in size first, since the loop reads both at the same
        // coordinates.
        QToolButton* toggle = Parts(n).foreground;
        const QImage released = toggle->grab().toImage().convertToFormat(QImage::Format_RGB32);
        n.setForeground(true);
        const QImage pressed = toggle->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pressed.size(), released.size());
        int differing = 0;
        for (int y = 0; y < pressed.height(); ++y) {
            for (int x = 0; x < pressed.width(); ++x) {
                const QColor a = released.pixelColor(x, y);
                const QColor b = pressed.pixelColor(x, y);
                // The distance of two pixels is their largest difference in a single channel. A
                // step of 48 or less counts as mere shading.
                const int step = qMax(qAbs(a.red() - b.red()),
                                      qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
                differing += step > 48 ? 1 : 0;
            }
        }
        const int pixels = pressed.width() * pressed.height();
        // At least half of the pixels must differ. A picture of 18 x 17 has 306 pixels, so 153 are
        // enough; multiplying by two avoids rounding an odd total.
        QVERIFY2(differing * 2 >= pixels,
                 qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(pixels)));
    }

    void textStaysReadableOnAColourOutsideThePalette()
    {
        FakeScreen screen(24);
        NoteWindow n;
        n.setColor(NoteColor::Green);
        QCOMPARE(n.palette().color(QPalette::WindowText), QColor(Qt::black));
        // On a 24 bit screen this colour is painted black, so black text would vanish. Going back
        // to red below must bring black text back, which means the text colour is chosen anew with
        // each setColor().
        n.setColor(0x123456); // painted black
        QCOMPARE(n.palette().color(QPalette::WindowText), QColor(Qt::white));
        n.setColor(NoteColor::Red);
        QCOMPARE(n.palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void lookStaysUntilTheColourIsSetAgainAfterADepthChange()
    {
        FakeScreen screen(24);
        NoteWindow n;
        n.setColor(NoteColor::Blue);
        // Changing the depth by itself alters nothing the window shows: colour and corner image
        // are those worked out in the last setColor().
        screen.depth = 8;
        QCOMPARE(background(n), rgb(0xFFBD25));
        QCOMPARE(n.cornerImage(), 111);
        // The same colour is set again on purpose. setColor() must not return early for an
        // unchanged colour, because this call is what adapts the note to the new depth.
        n.setColor(NoteColor::Blue);
        QCOMPARE(background(n), rgb(NoteColor::Blue));
        QCOMPARE(n.cornerImage(), 101);
    }

    void minimizeUsesTheColoursTrayIconAndTheCutToolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("color");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("icon");
        const QString t55 = repeated(55);
        const QString t56 = repeated(56);
        QTest::newRow("55 characters") << t55 << NoteColor::Green << t55 << 123;
        QTest::newRow("56 characters")
            << t56 << NoteColor::Red << t55 + QStringLiteral(" ...") << 120;
        // A carriage return with its line feed counts as one break and becomes one space, as does
        // a tab. In the next row three breaks therefore give three spaces, and they are not
        // trimmed.
        QTest::newRow("lines on one line")
            << QStringLiteral("Milch\r\nBrot\tKäse") << NoteColor::Blue
            << QStringLiteral("Milch Brot Käse") << 121;
        QTest::newRow("only line breaks")
            << QStringLiteral("\r\n\n\r\n") << NoteColor::Yellow << QStringLiteral("   ") << 122;
        QTest::newRow("colour never set")
            << QStringLiteral("x") << qint32(0) << QStringLiteral("x") << 122;
    }
    void minimizeUsesTheColoursTrayIconAndTheCutToolTip()
    {
        QFETCH(QString, text);
        QFETCH(qint32, color);
        QFETCH(QString, tip);
        QFETCH(int, icon);
        FakeScreen screen(24);
        // Declared before the note, so it is destroyed after the note and its tray icon.
        FakeTray tray;
        NoteWindow n;
        TrayIcon* trayIcon = n.trayIcon();
        n.setText(text);
        // 0 marks the row where no colour is set, to show that such a note gets yellow's tray
        // icon, 122.
        if (color != 0) {
            n.setColor(color);
        }
        n.show();
        // Going to the tray hides the window and shows the icon with a tip made from the current
        // text. The text and colour are set beforehand, as in the program's use of a finished
        // note.
        n.setInTray(true);
        QVERIFY(n.isInTray());
        QVERIFY(!n.isVisible());
        QVERIFY(trayIcon->isShown());
        QCOMPARE(trayIcon->toolTip(), tip);
        QCOMPARE(n.trayImage(), icon);
        QVERIFY(tray.isShown(0));
        QCOMPARE(tray.toolTip(0), tip);
        const QImage expected(NoteLayout::trayIconPath(icon));
        // A picture that cannot be loaded is null, and two null images are equal, so the
        // comparison below would prove nothing without this check.
        QVERIFY(!expected.isNull());
        QCOMPARE(trayIcon->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                 expected.convertToFormat(QImage::Format_ARGB32));

        n.setInTray(false);
        QVERIFY(!n.isInTray());
        QVERIFY(n.isVisible());
        QVERIFY(!trayIcon->isShown());
        QVERIFY(!tray.isShown(0));
    }

    void minimizeButtonMinimizes()
    {
        FakeScreen screen(24);
        FakeTray tray;
        NoteWindow n;
        n.show();
        Parts(n).minimize->click();
        QVERIFY(n.isInTray());
        QVERIFY(!n.isVisible());
        QVERIFY(n.trayIcon()->isShown());
    }

    void restoringASinglyMinimizedNoteLeavesMinimizedByAll()
    {
        FakeScreen screen(24);
        FakeTray tray;
        Board b;
        const QList<NoteWindow*> notes =
            b.load({note(QStringLiteral("allein")), note(QStringLiteral("mit allen"))});
        QCOMPARE(notes.size(), 2);
        NoteWindow* alone = notes.at(0); // tray icon 0
        NoteWindow* byAll = notes.at(1); // tray icon 1
        // "Alle Notizen minimieren" ran while the first note was minimized on its own.
        alone->setInTray(true);
        // A note already in the tray is passed over and not listed as minimized by all. That list
        // must hold just the notes this command put away, here the second one.
        b.board.minimizeAll();
        QVERIFY(byAll->isInTray());
        QCOMPARE(b.board.collection().minimizedByAll(), QStringList{b.board.keyOf(byAll)});

        // Each comes back by a double-click on its tray icon.
        tray.activate(0, QSystemTrayIcon::DoubleClick);
        QVERIFY(!alone->isInTray());
        // Restoring the first note must not clear or shorten the list, because it was never part
        // of it. The second note leaves the list when it is restored itself, and the count drops
        // to 0.
        QCOMPARE(b.board.collection().minimizedByAllCount(), 1);
        QVERIFY(b.board.collection().minimizedByAll().contains(b.board.keyOf(byAll)));

        tray.activate(1, QSystemTrayIcon::DoubleClick);
        QVERIFY(!byAll->isInTray());
        QCOMPARE(b.board.collection().minimizedByAllCount(), 0);
    }

    void restoringWithoutMinimizedByAllIsHarmless()
    {
        FakeScreen screen(24);
        FakeTray tray;
        Board b;
        const QList<NoteWindow*> notes = b.load({note(QStringLiteral("a"))});
        QCOMPARE(notes.size(), 1);
        NoteWindow* n = notes.first();
        QVERIFY(!b.board.collection().isMinimizeAllPending());
        // The note goes to the tray on its own, so no minimize-all is pending. Restoring it then
        // has no entry to remove and must neither fail nor start such a state.
        n->setInTray(true);
        tray.activate(0, QSystemTrayIcon::DoubleClick);
        QVERIFY(!n->isInTray());
        QVERIFY(!b.board.collection().isMinimizeAllPending());
        QVERIFY(n->isVisible());
    }

    void unloadingANoteRemovesItsTrayIcon()
    {
        FakeScreen screen(24);
        FakeTray tray;
        Board b;
        const QList<NoteWindow*> notes =
            b.load({note(QStringLiteral("weg damit")), note(QStringLiteral("beim Beenden"))});
        QCOMPARE(notes.size(), 2);
        NoteWindow* n = notes.at(0);
        n->setInTray(true);
        QVERIFY(tray.isShown(0));
        // deletePending() completes the deletion before the tray is looked at. From then on `n`
        // and the first entry of `notes` must not be used; the second note keeps its tray number
        // 1.
        b.board.deleteNote(b.board.keyOf(n));
        deletePending();
        QVERIFY(!tray.isShown(0));

        NoteWindow* m = notes.at(1);
        m->setInTray(true);
        QVERIFY(tray.isShown(1));
        // Unloading at the end of the program takes another path than deleting a note, and the
        // icon must disappear there too, or it would be left behind in the tray.
        b.board.unloadAll();
        deletePending();
        QVERIFY(!tray.isShown(1));
    }

    void hiddenForegroundStoresTheFlagOnly()
    {
        FakeScreen screen(24);
        Board b;
        const QList<NoteWindow*> notes = b.load({note(QStringLiteral("geladen"))});
        QCOMPARE(notes.size(), 1);
        NoteWindow* n = notes.first();
        QSignalSpy saves(n, &NoteWindow::saveRequested);
        QSignalSpy toggles(n, &NoteWindow::foregroundToggled);
        n->setText(QStringLiteral("geändert, nicht gespeichert"));
        // Starts from the window's current data so that the unsaved text is kept and the flag is
        // the one difference.
        NoteData flagged = n->data();
        flagged.foreground = true;
        // setData() records the flag and nothing more: the toggle is not pressed, the window is
        // neither shown nor raised to the top layer, and no signal asks for a save. The store
        // therefore still holds the old text. The board's setForeground() is the way that does the
        // rest.
        n->setData(flagged);
        QVERIFY(n->isForeground());
        QVERIFY(!Parts(n).foreground->isChecked());
        QVERIFY(!n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!n->isVisible());
        QVERIFY(saves.isEmpty());
        QVERIFY(toggles.isEmpty());
        QCOMPARE(b.storedText(0), QStringLiteral("geladen"));
    }

    // The two rows without a change matter most: setting the flag to the value it already has must
    // still save the note and stack the windows, so the call must not return early.
    void foregroundSavesAndStacksEvenWhenUnchanged_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::newRow("false to false") << false << false;
        QTest::newRow("true to true") << true << true;
        QTest::newRow("false to true") << false << true;
        QTest::newRow("true to false") << true << false;
    }
    void foregroundSavesAndStacksEvenWhenUnchanged()
    {
        QFETCH(bool, before);
        QFETCH(bool, after);
        FakeScreen screen(24);
        Board b;
        const QList<NoteWindow*> notes =
            b.load({note(QStringLiteral("alt"), before), note(QStringLiteral("andere"))});
        QCOMPARE(notes.size(), 2);
        NoteWindow* n = notes.at(0);
        NoteWindow* other = notes.at(1);
        QCOMPARE(b.storedText(0), QStringLiteral("alt"));
        // A place not stored yet (a move waits for the next save): the flag's save stores it.
        const QString key = b.board.keyOf(n);
        const QRectF moved = n->geometryTwips().translated(1500, 0);
        // Changes the place in the collection without saving it; 1500 twips are 100 pixels. The
        // check after it makes sure the store still has the old place, otherwise finding the new
        // one later would say nothing about the flag's save.
        b.notes.setGeometry(key, moved);
        QVERIFY(b.stored(0, QStringLiteral("X"), RegType::DWord).toDouble() != moved.left());
        b.board.setForeground(key, after);
        QCOMPARE(n->isForeground(), after);
        QCOMPARE(Parts(n).foreground->isChecked(), after);
        QCOMPARE(b.stored(0, QStringLiteral("X"), RegType::DWord).toDouble(), moved.left());
        // The window has to stand at the new place as well, so stacking must not put it back where
        // it was loaded.
        QCOMPARE(n->geometryTwips(), moved);
        QCOMPARE(b.stored(0, QStringLiteral("Foreground"), RegType::DWord).toInt(), after ? 1 : 0);
        // The stacking of all notes was applied: every note is shown, in its layer.
        QVERIFY(n->isVisible());
        QVERIFY(other->isVisible());
        QCOMPARE(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint), after);
        QVERIFY(!other->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void toggleButtonSetsForeground()
    {
        FakeScreen screen(24);
        Board b;
        const QList<NoteWindow*> notes = b.load({note(QStringLiteral("oben"))});
        QCOMPARE(notes.size(), 1);
        NoteWindow* n = notes.first();
        QToolButton* toggle = Parts(n).foreground;
        QSignalSpy toggled(n, &NoteWindow::foregroundToggled);
        // A click goes the whole way from the button through the signal to the board, which sets
        // the flag, saves it and changes the window's layer. The signal must come exactly once per
        // click; a second one would mean that setting the toggle from the board starts another
        // round.
        toggle->click();
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QVERIFY(n->isForeground());
        QVERIFY(toggle->isChecked());
        QVERIFY(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(b.stored(0, QStringLiteral("Foreground"), RegType::DWord).toInt(), 1);
        toggle->click();
        QCOMPARE(toggled.size(), 2);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);
        QVERIFY(!n->isForeground());
        QVERIFY(!n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // The plan lists the ordinary notes first and the foreground notes after them, each group in
    // the collection's order: from a, b, c, d with a and c in the foreground it makes b, d, a, c.
    // No notes give an empty plan.
    void foregroundOrderPlansBothPassesInCollectionOrder()
    {
        FakeScreen screen(24);
        Board b;
        const QList<NoteWindow*> notes =
            b.load({note(QStringLiteral("a"), true), note(QStringLiteral("b")),
                    note(QStringLiteral("c"), true), note(QStringLiteral("d"))});
        QCOMPARE(notes.size(), 4);
        NoteWindow* a = notes.at(0);
        NoteWindow* bb = notes.at(1);
        NoteWindow* c = notes.at(2);
        NoteWindow* d = notes.at(3);
        QCOMPARE(planForegroundOrder(b.board.windows()),
                 (QList<StackingStep>{{bb, false}, {d, false}, {a, true}, {c, true}}));
        QVERIFY(planForegroundOrder({}).isEmpty());
    }

    void foregroundOrderShowsEveryNoteInItsLayer()
    {
        FakeScreen screen(24);
        FakeTray tray;
        Board b;
        const QList<NoteWindow*> notes =
            b.load({note(QStringLiteral("a"), true), note(QStringLiteral("b")),
                    note(QStringLiteral("minimiert"))});
        QCOMPARE(notes.size(), 3);
        NoteWindow* a = notes.at(0);
        NoteWindow* bn = notes.at(1);
        NoteWindow* minimized = notes.at(2);
        Parts(bn).foreground->setChecked(true); // out of step; the stacking sets it right
        minimized->setInTray(true);
        // Remembered because in Qt a change of window flags can hide a window and create it anew.
        // The place, size and mask checked below must come through that.
        const QPoint where = a->pos();

        b.board.applyForegroundOrder();
        for (NoteWindow* n : {a, bn, minimized}) {
            QVERIFY(n->isVisible());
            QCOMPARE(Parts(n).foreground->isChecked(), n->isForeground());
            QCOMPARE(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint), n->isForeground());
        }
        // Stacking shows the window of a minimized note too, but does not end its minimized state.
        QVERIFY(minimized->isInTray());
        QVERIFY(minimized->trayIcon()->isShown()); // its tray icon stays
        QCOMPARE(a->pos(), where);
        QCOMPARE(a->size(), QSize(249, 161));
        // The shape survives the change of layer.
        QCOMPARE(a->mask().boundingRect(), QRect(0, 0, 249, 161));
    }

    void heightFitsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fontSize");
        QTest::newRow("one line") << QStringLiteral("Kurz") << 12;
        QTest::newRow("three lines") << QStringLiteral("eins\r\nzwei\r\ndrei") << 12;
        QTest::newRow("wrapped")
            << QStringLiteral("Ein langer Text, der in der Breite der Notiz mehrmals umbrechen "
                              "muss, damit die Höhe wächst und wächst.")
            << 20;
    }
    void heightFitsTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, fontSize);
        FakeScreen screen(24);
        NoteWindow n;
        n.setText(text);
        n.setFontSize(fontSize);
        const int widthPx = n.textRect().width();
        // The expected height is measured in a rectangle far taller than needed, so the width
        // alone decides where lines wrap and the height is not cut off.
        const int textHeight =
            QFontMetrics(n.textFont())
                .boundingRect(QRect(0, 0, widthPx, 100000), Qt::TextWordWrap | Qt::AlignLeft, text)
                .height();
        // A label holding the text would ask for the same height.
        QLabel label;
        label.setFont(n.textFont());
        label.setWordWrap(true);
        label.setTextFormat(Qt::PlainText);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setText(text);
        QCOMPARE(label.heightForWidth(widthPx), textHeight);
        n.fitHeightToText();
        QCOMPARE(n.geometryTwips().width(), 3735.0);
        QCOMPARE(n.textRect().width(), widthPx);
        QCOMPARE(n.textRect().height(), textHeight);
        QCOMPARE(n.textRect().topLeft(), QPoint(16, 16));
        // Text, two spaces of 240 and the time's 255 add up to the height. A text of 19 pixels,
        // for example, gives 285 + 480 + 255 = 1020 twips, or 68 pixels.
        QCOMPARE(n.geometryTwips().height(), textHeight * 15.0 + 480 + 255);
        // 240 twips between the text and the time label, which sits on the bottom edge.
        QCOMPARE(n.timeRect().y() - n.textRect().bottom() - 1, 16);
        QCOMPARE(n.timeRect().bottom() + 1, n.height());
        QCOMPARE(n.mask().boundingRect().height(), n.height());
    }

    // A text taller than the screen makes the note as tall as the screen's free area, no taller:
    // its folded corner and its creation time stay on the screen, within reach.
    void aTextTallerThanTheScreenStopsAtItsFreeArea()
    {
        FakeScreen screen(24);
        NoteWindow n;
        n.setText(QStringLiteral("Zeile\n").repeated(500));
        n.fitHeightToText();
        // The area without panels or task bars, on the screen the note is on.
        const QRect free = n.screen()->availableGeometry();
        QVERIFY2(n.height() <= free.height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(n.height()).arg(free.height())));
        // One pixel of tolerance for the way between twips and pixels. Together with the check
        // above, the note must use the free height and not stop well short of it.
        QVERIFY(n.height() >= free.height() - 1);
        // The height in twips must agree with the window's real height. If it kept the height the
        // 500 lines asked for, the time and the corner would be laid out below the visible note.
        QCOMPARE(n.geometryTwips().height(), double(n.height()) * 15.0);
        QVERIFY(n.rect().contains(n.timeRect()));
        QVERIFY(n.rect().contains(n.cornerRect()));
        QCOMPARE(n.timeRect().bottom() + 1, n.height());
    }

    void aTinyTextStillKeepsTheMinimumHeight()
    {
        FakeScreen screen(24);
        NoteWindow n;
        n.setText(QStringLiteral("x"));
        n.setFontSize(8);
        n.fitHeightToText();
        // Margins and time take 735 twips, so a single pixel of text, 15 more, already reaches the
        // minimum of 750 and no snap interferes with the fit.
        QVERIFY(n.geometryTwips().height() >= 750.0);
        QVERIFY(n.height() >= 50);
    }

    // Setting font size or weight leaves the note's size alone, even when the text no longer fits.
    // The height follows the text when fitHeightToText() is called.
    void fontChangesKeepTheSize()
    {
        FakeScreen screen(24);
        NoteWindow n;
        n.setFontSize(25);
        n.setBold(true);
        QCOMPARE(n.geometryTwips().height(), 2415.0);
        QCOMPARE(n.geometryTwips().width(), 3735.0);
    }

    void fontSizeReadsTheWholeNumberSet_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("8") << 8;
        QTest::newRow("13") << 13;
        QTest::newRow("25") << 25;
    }
    // fontSize() must give back exactly the number that was set, without any loss on the way
    // through the font.
    void fontSizeReadsTheWholeNumberSet()
    {
        QFETCH(int, size);
        NoteWindow n;
        n.setFontSize(size);
        QCOMPARE(n.fontSize(), size);
    }

    // The note draws its text as a word-wrapping label of plain text drew it: ampersands and
    // markup as they stand, tabs expanded, the alignment mirrored for right-to-left text, nothing
    // beyond the text's place.
    void textLooksAsALabelOfPlainTextShowsIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("alignment");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("ampersands")
            << QStringLiteral("Tom & Jerry &&C &x") << qint32(NoteAlignment::Left) << 12 << false;
        QTest::newRow("markup") << QStringLiteral("Salz & Pfeffer <b>fett</b> &amp;")
                                << qint32(NoteAlignment::Left) << 12 << false;
        QTest::newRow("tabs and lines") << QStringLiteral("eins\tzwei\r\ndrei\t\tvier")
                                        << qint32(NoteAlignment::Left) << 12 << true;
        QTest::newRow("wrapped, centred")
            << QStringLiteral("Ein langer Text, der in der Breite der Notiz umbrechen muss.")
            << qint32(NoteAlignment::Centre) << 14 << false;
        QTest::newRow("right") << QStringLiteral("rechts\nbündig") << qint32(NoteAlignment::Right)
                               << 12 << false;
        // The alignment is left, but the text runs from right to left, so it is expected on the
        // right, as QLabel places it.
        QTest::newRow("right to left")
            << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD")
            << qint32(NoteAlignment::Left) << 12 << false;
        // Large bold text needs more lines than fit, so this row shows that the note clips at the
        // same pixel row as the label.
        QTest::newRow("taller than its place")
            << QStringLiteral("eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf")
            << qint32(NoteAlignment::Left) << 28 << true;
        QTest::newRow("a word wider than the note")
            << QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmütze")
            << qint32(NoteAlignment::Right) << 20 << false;
    }
    void textLooksAsALabelOfPlainTextShowsIt()
    {
        QFETCH(QString, text);
        QFETCH(qint32, alignment);
        QFETCH(int, fontSize);
        QFETCH(bool, bold);
        FakeScreen screen(24);
        NoteWindow n;
        n.setText(text);
        n.setAlignment(alignment);
        n.setFontSize(fontSize);
        n.setBold(bold);
        QCOMPARE(n.text(), text);
        QCOMPARE(n.textCleaned(), textCleaned(text));
        // A screen reader reads the text the window draws.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&n);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), text);
        // The note's own alignment values are translated for the label; those other than right and
        // centre count as left, and the text always starts at the top.
        const Qt::Alignment horizontal = alignment == NoteAlignment::Right    ? Qt::AlignRight
                                         : alignment == NoteAlignment::Centre ? Qt::AlignHCenter
                                                                              : Qt::AlignLeft;
        const QImage shown = drawnByTheNote(n, n.textRect());
        QCOMPARE(shown,
                 drawnByALabel(n, n.textRect(), n.textFont(), horizontal | Qt::AlignTop, text));
        // Two blank images would also be equal, so some pixels must differ from the background.
        QVERIFY2(pixelsUnlike(shown, background(n)) > 20, "no text drawn");
    }

    void timeLooksAsALabelOfPlainTextShowsIt_data()
    {
        QTest::addColumn<QString>("time");
        QTest::newRow("a new note") << QStringLiteral("Zeit");
        QTest::newRow("date and time") << QStringLiteral("01.02.2024, 10:11:12");
        // Includes an ampersand and too much text for the 201 pixels of width, so wrapping and
        // clipping must match the label's as well.
        QTest::newRow("longer than its place")
            << QStringLiteral("Montag, 1. Januar 2024 um 10:11:12 Uhr & etwas mehr");
    }
    void timeLooksAsALabelOfPlainTextShowsIt()
    {
        QFETCH(QString, time);
        FakeScreen screen(24);
        NoteWindow n;
        n.setCreationTime(time);
        const QImage shown = drawnByTheNote(n, n.timeRect());
        // The time uses the window's font, not the text's, and is centred vertically in its place,
        // unlike the text.
        QCOMPARE(shown,
                 drawnByALabel(n, n.timeRect(), n.font(), Qt::AlignLeft | Qt::AlignVCenter, time));
        QVERIFY2(pixelsUnlike(shown, background(n)) > 10, "no time drawn");
    }

    void valueRoundTripKeepsEveryField()
    {
        FakeScreen screen(24);
        // Gives the fields values of their own, so a field lost on the way is noticed. The
        // geometry uses multiples of 15 twips, here (100, 200) and 300 x 200 pixels, and thus
        // survives the conversion to pixels and back without rounding.
        NoteData d;
        d.text = QStringLiteral("Zeile 1\r\nZeile 2 & mehr");
        d.creationTime = QStringLiteral("01.02.2024, 10:11:12");
        d.color = NoteColor::Blue;
        d.fontSize = 13;
        d.bold = true;
        d.underlined = true;
        d.alignment = NoteAlignment::Centre;
        d.foreground = true;
        d.left = 1500;
        d.top = 3000;
        d.width = 4500;
        d.height = 3000;
        NoteWindow n;
        n.setData(d);
        QCOMPARE(n.data(), d);
        // Loading has to work out the look too: blue on a 24 bit screen gives corner image 111.
        QCOMPARE(n.cornerImage(), 111);
        QVERIFY(!Parts(n).foreground->isChecked()); // loading takes the flag only
    }
};

TAVLIN_TEST_MAIN(tst_NoteWindow)
#include "tst_notewindow.moc"
