// Note windows on a real X server: what only a screen shows (the cut corner, the colours, the
// stacking). Run by scripts/test inside scripts/with-xserver, or by hand:
//   xvfb-run -a build/test/tests/tst_notewindow_x11
#include "app/noteboard.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/notewindow.h"
#include "platform/screen.h"
#include "platform/screenposition.h"
#include "support/testenv.h"
#include "support/xsession.h"
#include "tray/trayicon.h"

#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <memory>

namespace {

QColor rgb(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Lets the X server and the window manager catch up (map, configure, restack).
void settle(int ms = 400)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const QColor backdropColour(60, 60, 60);

// The colour a note of a stored colour value is painted in on this screen.
QColor painted(qint32 color)
{
    return rgb(displayColor(color, Platform::colorDepth()));
}

// What the window manager is told of a window: its states, its types, and whether it belongs to
// another window (WM_TRANSIENT_FOR), as xprop reads them from the X server.
struct WindowProperties {
    QStringList states;
    QStringList types;
    bool transient = true;
};

QStringList atomsOf(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1String(" = "));
    if (equals < 0) {
        return {};
    }
    QStringList atoms = line.mid(equals + 3).split(u',', Qt::SkipEmptyParts);
    for (QString& a : atoms) {
        a = a.trimmed();
    }
    return atoms;
}

WindowProperties propertiesOf(const QWidget* window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->windowHandle()->winId()),
                 QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                 QStringLiteral("WM_TRANSIENT_FOR")});
    WindowProperties p;
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
        return p;
    }
    for (const QString& line : QString::fromLocal8Bit(xprop.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("_NET_WM_STATE("))) {
            p.states = atomsOf(line);
        } else if (line.startsWith(QLatin1String("_NET_WM_WINDOW_TYPE("))) {
            p.types = atomsOf(line);
        } else if (line.startsWith(QLatin1String("WM_TRANSIENT_FOR:"))) {
            p.transient = !line.contains(QLatin1String("not found"));
        }
    }
    return p;
}

// Moves a window as a window manager does, from outside the program, and waits until it stood
// there.
bool moveFromOutside(const QWidget* window, QPoint to)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("windowmove"), QString::number(window->windowHandle()->winId()),
                   QString::number(to.x()), QString::number(to.y())});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

// A board over a store file of its own.
struct Board {
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteBoard board{notes};
};

} // namespace

class tst_NoteWindowX11 : public QObject {
    Q_OBJECT

private:
    QImage grabScreen()
    {
        settle();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // Kept for a look when something fails.
        shot.save(QDir::temp().filePath(QStringLiteral("tavlin-notewindow-x11.png")));
        return shot;
    }

    // A note added to the board at a place given in pixels.
    NoteWindow* makeNote(const QString& text, qint32 color, QPoint at, bool foreground = false)
    {
        NoteData data;
        data.text = text;
        data.creationTime = QStringLiteral("18.12.2024, 14:05:00");
        data.color = color;
        data.foreground = foreground;
        data.left = at.x() * 15.0;
        data.top = at.y() * 15.0;
        data.width = 3735;
        data.height = 2415;
        m_board->board.addNotes({data});
        return m_board->board.window(m_board->board.collection().keys().last());
    }
    NoteBoard& board() { return m_board->board; }

    static QPoint o(const NoteWindow* note) { return note->mapToGlobal(QPoint(0, 0)); }

    static int darkPixels(const QImage& shot, const QRect& r)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (QColor(shot.pixel(x, y)).lightness() < 90) {
                    ++n;
                }
            }
        }
        return n;
    }

    QWidget* m_backdrop = nullptr;
    std::unique_ptr<Board> m_board;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server (DISPLAY)");
        }
        // A plain dark window behind the notes, so that the cut corner shows something known.
        m_backdrop = new QWidget(nullptr, Qt::FramelessWindowHint);
        QPalette pal;
        pal.setColor(QPalette::Window, backdropColour);
        m_backdrop->setPalette(pal);
        m_backdrop->setAutoFillBackground(true);
        m_backdrop->setGeometry(0, 0, 900, 700);
        m_backdrop->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_backdrop));
    }
    void cleanupTestCase() { delete m_backdrop; }
    void init() { m_board = std::make_unique<Board>(); }
    void cleanup()
    {
        m_board.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The X server is asked where a window stands; a window not yet on the screen has no answer.
    void theScreenTellsWhereAWindowStands()
    {
        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        window.setGeometry(123, 77, 200, 100);
        QCOMPARE(windowPositionOnScreen(&window), std::nullopt);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(windowPositionOnScreen(&window), std::optional<QPoint>(QPoint(123, 77)));
        QTRY_COMPARE(windowGeometryOnScreen(&window),
                     std::optional<QRect>(QRect(123, 77, 200, 100)));
        window.move(301, 202);
        QTRY_COMPARE(windowPositionOnScreen(&window), std::optional<QPoint>(QPoint(301, 202)));
        window.resize(240, 90);
        QTRY_COMPARE(windowGeometryOnScreen(&window),
                     std::optional<QRect>(QRect(301, 202, 240, 90)));
        QCOMPARE(windowPositionOnScreen(nullptr), std::nullopt);
        QCOMPARE(windowGeometryOnScreen(nullptr), std::nullopt);
        // No button is held while the suite runs.
        QCOMPARE(pointerButtons(), std::optional<Qt::MouseButtons>(Qt::NoButton));
    }

    // In a Wayland session the X server is XWayland: it still holds the button that started a
    // move the compositor ran, long after its release, so its buttons are not asked there.
    void inAWaylandSessionTheButtonsAreNotAsked_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("WAYLAND_DISPLAY")
            << QByteArray("WAYLAND_DISPLAY") << QByteArray("wayland-0");
        QTest::newRow("XDG_SESSION_TYPE")
            << QByteArray("XDG_SESSION_TYPE") << QByteArray("wayland");
    }
    void inAWaylandSessionTheButtonsAreNotAsked()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        qputenv(variable.constData(), value);
        const auto restored = qScopeGuard([&variable] { qunsetenv(variable.constData()); });
        QVERIFY(!xServerTracksThePointer());
        QCOMPARE(pointerButtons(), std::nullopt);
    }

    void noteShowsColourCutCornerTextTimeAndButtons_data()
    {
        QTest::addColumn<qint32>("color");
        QTest::newRow("gelb") << NoteColor::Yellow;
        QTest::newRow("grün") << NoteColor::Green;
        QTest::newRow("rot") << NoteColor::Red;
        QTest::newRow("blau") << NoteColor::Blue;
    }
    void noteShowsColourCutCornerTextTimeAndButtons()
    {
        QFETCH(qint32, color);
        NoteWindow* note = makeNote(QStringLiteral("Einkaufen:\nMilch & Brot"), color, {100, 100});
        board().applyForegroundOrder();
        QVERIFY(QTest::qWaitForWindowExposed(note));
        const QImage shot = grabScreen();
        const QPoint o = note->mapToGlobal(QPoint(0, 0));
        const int w = note->width();
        const int h = note->height();
        const QColor paint = painted(color);

        QCOMPARE(QColor(shot.pixel(o + QPoint(5, 60))), paint);
        QCOMPARE(QColor(shot.pixel(o + QPoint(w - 25, h - 3))), paint); // corner image, inside
        // The folded-away corner is cut out of the window: the backdrop shows through.
        QCOMPARE(QColor(shot.pixel(o + QPoint(w - 2, h - 2))), backdropColour);
        QCOMPARE(QColor(shot.pixel(o + QPoint(w - 8, h - 4))), backdropColour);
        QVERIFY(QColor(shot.pixel(o + QPoint(w - 2, h - 32))) != backdropColour);
        // Black text and time on the note.
        const QRect text = note->textRect().translated(o);
        const QRect time = note->timeRect().translated(o);
        QVERIFY2(darkPixels(shot, text) > 40, "no text drawn");
        QVERIFY2(darkPixels(shot, time) > 15, "no time drawn");
        // The two buttons, drawn in the button colours.
        for (QWidget* button :
             {static_cast<QWidget*>(child<QPushButton>(note, QStringLiteral("cmdMinimize"))),
              static_cast<QWidget*>(child<QToolButton>(note, QStringLiteral("chkForeground")))}) {
            const QRect r = button->geometry().translated(o);
            QVERIFY(r.isValid());
            QVERIFY(QColor(shot.pixel(r.center())) != paint);
            QVERIFY2(darkPixels(shot, r) > 5, "no caption or frame on a button");
        }
    }

    // A shown note draws again what a change touches: the screen then shows what the window
    // draws afresh.
    void aChangeReachesTheScreen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("text") << QStringLiteral("text");
        QTest::newRow("time") << QStringLiteral("time");
        QTest::newRow("font") << QStringLiteral("font");
        QTest::newRow("alignment") << QStringLiteral("alignment");
        QTest::newRow("colour") << QStringLiteral("colour");
        QTest::newRow("edited values") << QStringLiteral("edited");
    }
    void aChangeReachesTheScreen()
    {
        QFETCH(QString, change);
        NoteWindow* note = makeNote(QStringLiteral("vorher"), NoteColor::Yellow, {100, 100});
        board().applyForegroundOrder();
        QVERIFY(QTest::qWaitForWindowExposed(note));
        const QImage before = grabScreen();
        if (change == QLatin1String("text")) {
            note->setText(QStringLiteral("nachher, ein wenig länger als vorher"));
        } else if (change == QLatin1String("time")) {
            note->setCreationTime(QStringLiteral("01.01.2030, 00:00:01"));
        } else if (change == QLatin1String("font")) {
            note->setFontSize(20);
            note->setUnderlined(true);
        } else if (change == QLatin1String("alignment")) {
            note->setAlignment(NoteAlignment::Right);
        } else if (change == QLatin1String("colour")) {
            note->setColor(NoteColor::Blue);
        } else {
            NoteData values = note->data();
            values.text = QStringLiteral("bearbeitet");
            values.italic = true;
            values.color = NoteColor::Red;
            note->setEditedValues(values);
        }
        const QImage after = grabScreen();
        const QRect window(o(note), note->size());
        QVERIFY2(after.copy(window) != before.copy(window), "the change was not drawn");
        for (const QRect& part : {note->textRect(), note->timeRect(), note->cornerRect()}) {
            const QImage drawn = note->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage screen = after.copy(part.translated(o(note)));
            for (int y = 0; y < part.height(); ++y) {
                for (int x = 0; x < part.width(); ++x) {
                    if (note->mask().contains(part.topLeft() + QPoint(x, y))) {
                        QCOMPARE(QColor(screen.pixel(x, y)), QColor(drawn.pixel(x, y)));
                    }
                }
            }
        }
    }

    void stackingFollowsForegroundThenCollectionOrder()
    {
        NoteWindow* a = makeNote(QStringLiteral("A"), NoteColor::Yellow, {400, 100}, true);
        NoteWindow* b = makeNote(QStringLiteral("B"), NoteColor::Green, {100, 400});
        NoteWindow* c = makeNote(QStringLiteral("C"), NoteColor::Red, {460, 130}, true);
        NoteWindow* d = makeNote(QStringLiteral("D"), NoteColor::Blue, {160, 430});
        NoteWindow* e = makeNote(QStringLiteral("E"), NoteColor::Green, {430, 115});
        // Stack them the wrong way round first.
        for (NoteWindow* n : {e, d, c, b, a}) {
            n->show();
            n->raise();
        }
        settle();
        board().applyForegroundOrder();
        const QImage shot = grabScreen();
        auto colourAt = [&](QPoint p) { return QColor(shot.pixel(p)); };
        // Normal layer: the later note D lies above B.
        QCOMPARE(colourAt({200, 470}), painted(NoteColor::Blue));
        // Topmost layer: the later note C lies above A; both lie above E, which comes later
        // in the collection but is not in the foreground.
        QCOMPARE(colourAt({475, 145}), painted(NoteColor::Red));
        QCOMPARE(colourAt({440, 150}), painted(NoteColor::Yellow));
        QVERIFY(a->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!e->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void shapeSurvivesAChangeOfLayer()
    {
        NoteWindow* note = makeNote(QStringLiteral("oben"), NoteColor::Blue, {100, 100});
        board().applyForegroundOrder();
        QVERIFY(QTest::qWaitForWindowExposed(note));
        board().setForeground(board().keyOf(note), true);
        QVERIFY(QTest::qWaitForWindowExposed(note));
        const QImage shot = grabScreen();
        const QPoint o = note->mapToGlobal(QPoint(0, 0));
        QCOMPARE(o, QPoint(100, 100)); // not moved by the change
        QCOMPARE(QColor(shot.pixel(o + QPoint(note->width() - 2, note->height() - 2))),
                 backdropColour);
        QCOMPARE(QColor(shot.pixel(o + QPoint(5, 60))), painted(NoteColor::Blue));
    }

    // A note is an ordinary window that the window manager keeps off the task bar and the
    // pager, belongs to no other window and is never hidden for another window being active:
    // after every way it comes onto the screen again, and in either layer.
    void noteIsAnOrdinaryWindowOffTheTaskBar_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("topmost");
        QTest::newRow("shown") << QStringLiteral("shown") << false;
        QTest::newRow("back from the tray") << QStringLiteral("tray") << false;
        QTest::newRow("put on top") << QStringLiteral("topmost") << true;
        QTest::newRow("on top, back from the tray") << QStringLiteral("topmost tray") << true;
        QTest::newRow("on top, then not") << QStringLiteral("topmost off") << false;
        QTest::newRow("another window active") << QStringLiteral("other active") << false;
        QTest::newRow("another program active") << QStringLiteral("other program") << false;
    }
    void noteIsAnOrdinaryWindowOffTheTaskBar()
    {
        QFETCH(QString, after);
        QFETCH(bool, topmost);
        NoteWindow* note = makeNote(QStringLiteral("sichtbar"), NoteColor::Green, {150, 150});
        NoteWindow* other = makeNote(QStringLiteral("daneben"), NoteColor::Blue, {450, 150});
        board().applyForegroundOrder();
        QVERIFY(QTest::qWaitForWindowExposed(note));
        const QString key = board().keyOf(note);
        if (after.startsWith(QLatin1String("topmost"))) {
            board().setForeground(key, true);
            QVERIFY(QTest::qWaitForWindowExposed(note));
        }
        if (after.endsWith(QLatin1String("tray"))) {
            board().collection().setInTray(key, true);
            QTRY_VERIFY(!note->isVisible());
            settle();
            board().collection().setInTray(key, false);
            QVERIFY(QTest::qWaitForWindowExposed(note));
        }
        if (after == QLatin1String("topmost off")) {
            settle();
            board().setForeground(key, false);
            QVERIFY(QTest::qWaitForWindowExposed(note));
        }
        std::unique_ptr<QWidget> active;
        if (after == QLatin1String("other active")) {
            active = std::make_unique<QWidget>();
            active->setWindowTitle(QStringLiteral("Ein anderes Fenster"));
            active->setGeometry(600, 500, 300, 200);
            active->show();
            QVERIFY(QTest::qWaitForWindowExposed(active.get()));
            active->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(active.get()));
        }
        QProcess otherProgram;
        const auto ended = qScopeGuard([&otherProgram] {
            otherProgram.kill();
            otherProgram.waitForFinished();
        });
        if (after == QLatin1String("other program")) {
            if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty()) {
                QSKIP("needs xmessage (x11-utils)");
            }
            otherProgram.start(QStringLiteral("xmessage"),
                               {QStringLiteral("-name"), QStringLiteral("tavlinnachbar"),
                                QStringLiteral("-geometry"), QStringLiteral("300x100+600+500"),
                                QStringLiteral("Ein anderes Programm")});
            QString id;
            QTRY_VERIFY_WITH_TIMEOUT(
                !(id = XSession::xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--classname"),
                                      QStringLiteral("^tavlinnachbar$")}))
                     .isEmpty(),
                XSession::WindowTimeout);
            QVERIFY(XSession::activate(id.section(u'\n', 0, 0)));
            QTRY_VERIFY(!QGuiApplication::focusWindow());
        }
        settle();
        QTRY_VERIFY(
            propertiesOf(note).states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        for (NoteWindow* n : {note, other}) {
            const WindowProperties p = propertiesOf(n);
            QVERIFY2(p.states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
                     qPrintable(p.states.join(u' ')));
            QVERIFY2(p.states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")),
                     qPrintable(p.states.join(u' ')));
            QVERIFY2(!p.states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN")),
                     qPrintable(p.states.join(u' ')));
            QCOMPARE(p.states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
                     n == note && topmost);
            QCOMPARE(p.types, QStringList{QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")});
            QVERIFY(!p.transient);
        }
        QVERIFY(note->isVisible());
        QCOMPARE(note->windowFlags().testFlag(Qt::WindowStaysOnTopHint), topmost);
    }

    // A note is seldom the active window: the tooltips of its buttons show on hover all the same,
    // without a click on the note first.
    void aButtonsTooltipShowsOnHoverOverAnInactiveNote()
    {
        NoteWindow* note = makeNote(QStringLiteral("Hinweis"), NoteColor::Yellow, {150, 150});
        board().applyForegroundOrder();
        QVERIFY(QTest::qWaitForWindowExposed(note));
        QWidget active;
        active.setWindowTitle(QStringLiteral("Ein anderes Fenster"));
        active.setGeometry(600, 500, 300, 200);
        active.show();
        QVERIFY(QTest::qWaitForWindowExposed(&active));
        active.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&active));
        settle();
        const auto* button = note->findChild<QPushButton*>(QStringLiteral("cmdMinimize"));
        QVERIFY(button);
        const QPoint at = button->mapToGlobal(button->rect().center());
        // Two steps, so that the button sees the pointer enter and then move over it.
        XSession::xdo(
            {QStringLiteral("mousemove"), QString::number(at.x() - 1), QString::number(at.y())});
        XSession::xdo(
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Minimieren"));
        QVERIFY(!note->isActiveWindow());
        XSession::xdo({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("600")});
    }

    // A window manager that ignores the program's places (it puts every note it shows at the
    // same spot) gives no note a new place: the stored one stays. A move after the note is on
    // the screen is the user's, and is the note's new place.
    void aNoteShownElsewhereThanAskedKeepsItsPlace()
    {
        NoteWindow* note = makeNote(QStringLiteral("bleib"), NoteColor::Yellow, {300, 250});
        const QString key = board().keyOf(note);
        const QRectF stored = board().collection().note(key)->geometry();
        board().applyForegroundOrder();
        // Right after the show, while the window manager still puts the window on the screen.
        QVERIFY(moveFromOutside(note, {32, 32}));
        QVERIFY(QTest::qWaitForWindowExposed(note));
        QTRY_COMPARE(windowPositionOnScreen(note), std::optional<QPoint>(QPoint(32, 32)));
        settle(600); // the check of where the window was put, and any save it asks for
        QCOMPARE(board().collection().note(key)->geometry(), stored);
        QCOMPARE(note->geometryTwips(), stored);

        QVERIFY(moveFromOutside(note, {520, 410}));
        QTRY_COMPARE(windowPositionOnScreen(note), std::optional<QPoint>(QPoint(520, 410)));
        QTRY_COMPARE(board().collection().note(key)->geometry(),
                     QRectF(QPointF(520 * 15.0, 410 * 15.0), stored.size()));
    }

    // A new note has no place of its own yet: where the window manager puts it is its place.
    void aNewNoteTakesThePlaceTheWindowManagerGivesIt()
    {
        NoteData data;
        data.text = QStringLiteral("neu");
        data.color = NoteColor::Green;
        data.width = 3735;
        data.height = 2415;
        NoteWindow note(data);
        note.setAttribute(Qt::WA_Moved, false); // as a new note: placed by the window manager
        note.saveWhenPlaced();
        QSignalSpy saves(&note, &NoteWindow::saveRequested);
        note.show();
        QVERIFY(moveFromOutside(&note, {64, 48}));
        QVERIFY(QTest::qWaitForWindowExposed(&note));
        QTRY_COMPARE(windowPositionOnScreen(&note), std::optional<QPoint>(QPoint(64, 48)));
        QTRY_COMPARE(saves.size(), 1);
        QCOMPARE(note.geometryTwips().topLeft(), QPointF(64 * 15.0, 48 * 15.0));
    }

    void minimizedNoteShowsItsIconInTheNotificationArea()
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            QSKIP("no notification area on this X server (e.g. no trayer)");
        }
        NoteWindow* note = makeNote(QStringLiteral("ins Fach"), NoteColor::Red, {100, 100});
        board().applyForegroundOrder();
        QVERIFY(QTest::qWaitForWindowExposed(note));
        child<QPushButton>(note, QStringLiteral("cmdMinimize"))->click();
        settle(800);
        const QRect where = note->trayIcon()->iconGeometry();
        QVERIFY2(where.isValid(), "the icon did not reach the notification area");
        const QImage shot = grabScreen();
        // The icon is drawn in pure red with a black outline; find both in its place.
        int red = 0;
        for (int y = where.top(); y <= where.bottom(); ++y) {
            for (int x = where.left(); x <= where.right(); ++x) {
                if (QColor(shot.pixel(x, y)) == QColor(255, 0, 0)) {
                    ++red;
                }
            }
        }
        QVERIFY2(red >= 20, qPrintable(QStringLiteral("%1 red pixels").arg(red)));
        QCOMPARE(QColor(shot.pixel(o(note) + QPoint(5, 60))), backdropColour); // window hidden

        note->setInTray(false);
        settle(800);
        QVERIFY(!note->trayIcon()->iconGeometry().isValid());
        QVERIFY(note->isVisible());
    }
};

TAVLIN_X11_TEST_MAIN(tst_NoteWindowX11)
#include "tst_notewindow_x11.moc"
