// The real program on a real X server (Xvfb, openbox, trayer), driven as a user would with
// xdotool, for what rescues notes: the trash ("Gelöschte Notiz wiederherstellen"), notes brought
// back onto the screens (at start, from the menu and when a screen goes), notes received over the
// network placed beside the others, "Notiz suchen..." and "Sicherung wiederherstellen...".
// What the user cannot see directly is read from the store and from screenshots.
// Run by scripts/test inside scripts/with-xserver, or by hand:
//   ASAN_OPTIONS=detect_leaks=0 scripts/with-xserver build/test/tests/tst_rescue_x11
#include "notes/notestore.h"
#include "platform/cp1252.h"
#include "rescue/storebackup.h"
#include "support/programhome.h"
#include "support/samplenote.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <memory>

namespace {

using namespace XSession;

QStringList repeated(const QString& key, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i) {
        out << key;
    }
    return out;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The client windows from bottom to top, as the window manager stacks them.
QStringList stackingOrder()
{
    const ToolRun r =
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(r.output); it.hasNext();) {
        ids << QString::number(it.next().captured(0).toULongLong(nullptr, 16));
    }
    return ids;
}

// The rows of a menu picture that carry something other than the menu's background (its most
// common colour): the banner, then one band per item text; separators are thinner than text.
// For each band its darkest grey value: black text for an item that can be chosen, grey for a
// greyed one.
QList<int> inkOfMenuBands(const QImage& menu)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < menu.height(); ++y) {
        for (int x = 0; x < menu.width(); ++x) {
            ++counts[menu.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QList<int> bands;
    int bandStart = -1;
    int darkest = 255;
    // The frame of the menu is left out.
    const int margin = 4;
    for (int y = margin; y <= menu.height() - margin; ++y) {
        int rowDarkest = 255;
        bool ink = false;
        if (y < menu.height() - margin) {
            for (int x = margin; x < menu.width() - margin; ++x) {
                const QRgb p = menu.pixel(x, y);
                if (qAbs(qGray(p) - qGray(background)) > 24) {
                    ink = true;
                    rowDarkest = qMin(rowDarkest, qGray(p));
                }
            }
        }
        if (ink) {
            if (bandStart < 0) {
                bandStart = y;
                darkest = 255;
            }
            darkest = qMin(darkest, rowDarkest);
        } else if (bandStart >= 0) {
            if (y - bandStart >= 5) {
                bands.append(darkest);
            }
            bandStart = -1;
        }
    }
    return bands;
}

NoteData note(const QString& text, qint32 color, QPoint at, QSize size = {200, 120})
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("03.05.2024, 09:15:00");
    d.color = color;
    d.left = at.x() * 15.0;
    d.top = at.y() * 15.0;
    d.width = size.width() * 15.0;
    d.height = size.height() * 15.0;
    return d;
}

QRect pixelsOf(const NoteData& d)
{
    return QRect(qRound(d.left / 15), qRound(d.top / 15), qRound(d.width / 15),
                 qRound(d.height / 15));
}

// The note window that shows the stored note (a window stands where its note says).
QString windowAt(QPoint topLeft, const QStringList& windows)
{
    for (const QString& id : windows) {
        if (windowGeometry(id).topLeft() == topLeft) {
            return id;
        }
    }
    return {};
}

QStringList backupFiles(const ProgramHome& home)
{
    return QDir(StoreBackup(home.storePath()).folder())
        .entryList({QStringLiteral("store-*.sqlite")}, QDir::Files, QDir::Name);
}

QRect displayGeometry()
{
    const QStringList size = xdo({QStringLiteral("getdisplaygeometry")}).split(u' ');
    return size.size() == 2 ? QRect(0, 0, size.at(0).toInt(), size.at(1).toInt()) : QRect();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_RescueX11 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramHome> m_home;
    QProcess m_program;
    bool m_monitorsChanged = false;
    QString m_mainIcon;

    // The program's own tray icon: the only one before any note went into the tray, and the
    // same window as long as it is shown.
    QString mainTrayIcon()
    {
        QString icon;
        [[maybe_unused]] const bool found = QTest::qWaitFor(
            [&] {
                const QStringList icons = programWindows().trayIcons;
                if (icons.contains(m_mainIcon)) {
                    icon = m_mainIcon;
                } else if (icons.size() == 1) {
                    icon = m_mainIcon = icons.constFirst();
                }
                return !icon.isEmpty();
            },
            WindowTimeout);
        return icon;
    }

    bool startProgram()
    {
        m_program.setProcessEnvironment(m_home->env());
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        return m_program.waitForStarted(10000);
    }

    bool seed(const QList<NoteData>& notes) { return NoteStore(m_home->storePath()).save(notes); }

    // Waits for the tray icon and opens its menu with the right button; the menu's window.
    QString openTrayMenu()
    {
        const QString trayIcon = mainTrayIcon();
        if (trayIcon.isEmpty()) {
            return {};
        }
        const QStringList before = visibleProgramWindowIds();
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), trayIcon, QStringLiteral("8"),
             QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("3")});
        QString menu;
        if (!QTest::qWaitFor(
                [&] {
                    for (const QString& id : visibleProgramWindowIds()) {
                        if (!before.contains(id)) {
                            menu = id;
                        }
                    }
                    return !menu.isEmpty();
                },
                WindowTimeout)) {
            return {};
        }
        QTest::qWait(150); // the menu takes the keyboard
        return menu;
    }

    // Chooses an item of the tray menu counted upwards from "Beenden" (Up from no chosen item
    // goes to the last one; greyed items are passed over): 1 "Beenden", 2 "Info", 3 "Hilfe",
    // 4 "Beim Anmelden starten", 5 "Notiz-Austausch", 6 "Drucken...", 7 "Notiz suchen...",
    // 8 "Alle Notizen auf den Bildschirm holen" (with notes, so "Drucken..." can be chosen).
    bool chooseFromTheEnd(int up, const QStringList& then = {QStringLiteral("Return")})
    {
        if (openTrayMenu().isEmpty()) {
            return false;
        }
        keys(repeated(QStringLiteral("Up"), up) + then);
        return true;
    }

    // Right button on the note's text, then "Notiz löschen" (the third command of the menu).
    bool deleteByItsMenu(const QString& window)
    {
        const QRect g = windowGeometry(window);
        const int before = visibleProgramWindowIds().size();
        xdo({QStringLiteral("mousemove"), QString::number(g.left() + 60),
             QString::number(g.top() + g.height() / 2), QStringLiteral("click"),
             QStringLiteral("3")});
        if (!QTest::qWaitFor([&] { return visibleProgramWindowIds().size() > before; },
                             WindowTimeout)) {
            return false;
        }
        QTest::qWait(150);
        keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
              QStringLiteral("Return")});
        return true;
    }

    // The darkest ink of the tray menu's item bands while it is open (closed again after).
    QList<int> trayMenuInk(const QString& name)
    {
        const QString menu = openTrayMenu();
        if (menu.isEmpty()) {
            return {};
        }
        // Away from the items, so none of them is highlighted.
        xdo({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("1000")});
        QTest::qWait(100);
        const QRect g = windowGeometry(menu);
        const QImage shot = screenshot(m_home->dir.filePath(name));
        keys({QStringLiteral("Escape")});
        [[maybe_unused]] const bool closed = QTest::qWaitFor(
            [&] { return !visibleProgramWindowIds().contains(menu); }, WindowTimeout);
        return inkOfMenuBands(shot.copy(g));
    }

    void setMonitors(const QList<QStringList>& commands)
    {
        for (const QStringList& args : commands) {
            const ToolRun r = runTool(QStringLiteral("xrandr"), args);
            QVERIFY2(r.exitCode == 0, qPrintable(args.join(u' ') + u' ' + r.output));
        }
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (DISPLAY); run inside scripts/with-xserver");
        }
        for (const char* tool : {"xdotool", "import", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
            }
        }
    }

    void init()
    {
        m_home = std::make_unique<ProgramHome>(ProgramHome::Screen::X11);
        QVERIFY(m_home->dir.isValid());
    }

    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_program.processId()), SIGKILL);
            m_program.waitForFinished(10000);
        }
        if (m_monitorsChanged) {
            // The X server's own monitor again, for the suites after this one.
            runTool(QStringLiteral("xrandr"),
                    {QStringLiteral("--delmonitor"), QStringLiteral("right")});
            runTool(QStringLiteral("xrandr"),
                    {QStringLiteral("--delmonitor"), QStringLiteral("left")});
            m_monitorsChanged = false;
        }
        m_home.reset();
        m_mainIcon.clear();
    }

    // A note deleted from its menu comes back from the tray menu as it was: text, colour and
    // place, at its place in the collection. With the trash empty again the item is greyed.
    void deletedNoteComesBackAsItWas()
    {
        const QList<NoteData> seeded{
            note(QStringLiteral("Bleibt stehen"), NoteColor::Yellow, {700, 300}),
            note(QStringLiteral("Wird gelöscht"), NoteColor::Green, {200, 500}, {260, 150}),
        };
        QVERIFY(seed(seeded));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);

        // The menu's item bands: the banner, "Neue Notiz...", "Notiz bearbeiten..." and
        // "Notiz löschen" (greyed: no note given), then "Gelöschte Notiz wiederherstellen".
        enum Band { NewNote = 1, EditNote = 2, DeleteNote = 3, RestoreDeleted = 4 };
        const QList<int> empty = trayMenuInk(QStringLiteral("menu-empty.png"));
        QVERIFY2(empty.size() > RestoreDeleted, qPrintable(QString::number(empty.size())));
        const int chosenInk = empty.at(NewNote);
        const int greyedInk = empty.at(EditNote);
        QVERIFY2(chosenInk + 40 < greyedInk,
                 qPrintable(QStringLiteral("%1 %2").arg(chosenInk).arg(greyedInk)));
        QCOMPARE(empty.at(DeleteNote), greyedInk);
        QCOMPARE(empty.at(RestoreDeleted), greyedInk);

        const QString deleted = windowAt(pixelsOf(seeded.at(1)).topLeft(), programWindows().notes);
        QVERIFY(!deleted.isEmpty());
        QVERIFY(deleteByItsMenu(deleted));
        QTRY_COMPARE_WITH_TIMEOUT(withoutSyncIds(storedNotes(*m_home)),
                                  QList<NoteData>{seeded.at(0)}, WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);

        // A note in the trash: the item can be chosen.
        const QList<int> full = trayMenuInk(QStringLiteral("menu-full.png"));
        QVERIFY(full.size() > RestoreDeleted);
        QCOMPARE(full.at(RestoreDeleted), chosenInk);

        // Down passes over the greyed items: "Neue Notiz...", then the restore item.
        QVERIFY(!openTrayMenu().isEmpty());
        keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(withoutSyncIds(storedNotes(*m_home)), seeded, WindowTimeout);
        const QString back = windowAt(pixelsOf(seeded.at(1)).topLeft(), programWindows().notes);
        QVERIFY2(!back.isEmpty(), "the note is not back at its place");
        QCOMPARE(windowGeometry(back), pixelsOf(seeded.at(1)));
        const QImage shot = screenshot(m_home->dir.filePath(QStringLiteral("back.png")));
        QVERIFY(shareOf(shot, windowGeometry(back), painted(NoteColor::Green)) > 0.5);

        // The trash is empty again.
        const QList<int> again = trayMenuInk(QStringLiteral("menu-again.png"));
        QVERIFY(again.size() > RestoreDeleted);
        QCOMPARE(again.at(RestoreDeleted), greyedInk);
    }

    // A note stored far beyond every screen is on the screen after the start, and its new place
    // is stored; one moved off the screen later comes back with "Alle Notizen auf den Bildschirm
    // holen".
    void notesOffTheScreenComeBack()
    {
        const QRect screen = displayGeometry();
        QVERIFY(!screen.isEmpty());
        const NoteData far = note(QStringLiteral("Weit weg"), NoteColor::Blue, {5000, 200});
        const NoteData near = note(QStringLiteral("Hier"), NoteColor::Yellow, {100, 600});
        QVERIFY(seed({far, near}));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QString farWindow;
        for (const QString& id : programWindows().notes) {
            if (windowGeometry(id).topLeft() != pixelsOf(near).topLeft()) {
                farWindow = id;
            }
        }
        QVERIFY(!farWindow.isEmpty());
        QRect g = windowGeometry(farWindow);
        QVERIFY2(screen.contains(g), qPrintable(rectText(g)));
        QCOMPARE(g.size(), pixelsOf(far).size());
        QCOMPARE(g.top(), pixelsOf(far).top());
        QList<NoteData> stored;
        QTRY_VERIFY_WITH_TIMEOUT(
            (stored = storedNotes(*m_home), stored.size() == 2 && pixelsOf(stored.at(0)) == g),
            WindowTimeout);
        QCOMPARE(withoutSyncId(stored.at(1)), near);

        // Pushed off the screen by another program: only its left 20 pixels would still show.
        const int offX = screen.width() - 20;
        xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), farWindow,
             QString::number(offX), QStringLiteral("300")});
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(windowGeometry(farWindow).left() - offX) <= 2, WindowTimeout);
        const QRect pushed = windowGeometry(farWindow);
        QTRY_VERIFY_WITH_TIMEOUT(
            (stored = storedNotes(*m_home), stored.size() == 2 && pixelsOf(stored.at(0)) == pushed),
            WindowTimeout);
        QVERIFY(chooseFromTheEnd(8));
        QTRY_VERIFY_WITH_TIMEOUT(screen.contains(windowGeometry(farWindow)), WindowTimeout);
        g = windowGeometry(farWindow);
        QCOMPARE(g.top(), 300);
        QTRY_VERIFY_WITH_TIMEOUT(
            (stored = storedNotes(*m_home), stored.size() == 2 && pixelsOf(stored.at(0)) == g),
            WindowTimeout);
        QCOMPARE(withoutSyncId(stored.at(1)), near);
    }

    // A panel at the top edge reserves its strip of the screen (a strut, as panels and docks
    // set it): the window manager takes it off the work area, Qt's available geometry follows,
    // and "Alle Notizen auf den Bildschirm holen" moves a note that sits under the panel
    // below it. (The session's notification area is such a panel; it gets a strut here.)
    void notesComeOutFromUnderAPanel()
    {
        const QRect screen = displayGeometry();
        QVERIFY(!screen.isEmpty());
        static const QRegularExpression firstClient(QStringLiteral("# (0x[0-9a-fA-F]+)"));
        const QString clients =
            runTool(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")})
                .output;
        QString panel;
        for (auto it = firstClient.globalMatch(clients); it.hasNext();) {
            const QString id = it.next().captured(1);
            if (runTool(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .output.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"))) {
                panel = id;
            }
        }
        if (panel.isEmpty()) {
            QSKIP("no panel (dock window) in this session; scripts/with-xserver starts one");
        }
        auto workArea = [] {
            return runTool(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")})
                .output;
        };
        const QString before = workArea();
        constexpr int PanelHeight = 40;
        const auto removeStrut = qScopeGuard([&] {
            runTool(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), panel, QStringLiteral("-remove"),
                     QStringLiteral("_NET_WM_STRUT_PARTIAL")});
            [[maybe_unused]] const bool back =
                QTest::qWaitFor([&] { return workArea() == before; }, WindowTimeout);
        });

        const NoteData under = note(QStringLiteral("Unter der Leiste"), NoteColor::Green, {300, 5});
        QVERIFY(seed({under}));
        QVERIFY(startProgram());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = programWindows().notes.value(0)).isEmpty(),
                                 WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window), pixelsOf(under), WindowTimeout);

        // left, right, top, bottom, then the start and end of each along its edge.
        const ToolRun set = runTool(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), panel, QStringLiteral("-f"),
             QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"), QStringLiteral("-set"),
             QStringLiteral("_NET_WM_STRUT_PARTIAL"),
             QStringLiteral("0,0,%1,0,0,0,0,0,0,%2,0,0").arg(PanelHeight).arg(screen.width() - 1)});
        QVERIFY2(set.exitCode == 0, qPrintable(set.output));
        QTRY_VERIFY_WITH_TIMEOUT(workArea().contains(QStringLiteral("= 0, %1, ").arg(PanelHeight)),
                                 WindowTimeout);
        // The note is still within reach (its lower part shows): the program leaves it there
        // on its own. The user's command brings it out wholly.
        QTest::qWait(500);
        QCOMPARE(windowGeometry(window), pixelsOf(under));
        QVERIFY(chooseFromTheEnd(8));
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window).top(), PanelHeight, WindowTimeout);
        QCOMPARE(windowGeometry(window).left(), pixelsOf(under).left());
        QTRY_COMPARE_WITH_TIMEOUT(pixelsOf(storedNotes(*m_home).value(0)), windowGeometry(window),
                                  WindowTimeout);
    }

    // With two monitors side by side a note stands on the right one; when that monitor goes,
    // the note comes over onto the left one by itself, and its new place is stored.
    void noteOfARemovedScreenComesOver()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty()) {
            QSKIP("needs xrandr (x11-xserver-utils)");
        }
        // Monitors of its own (RandR 1.5) split the X server's one screen in two.
        if (runTool(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}).exitCode != 0) {
            QSKIP("the X server cannot change its monitors (RandR 1.5)");
        }
        const QRect screen = displayGeometry();
        const int half = screen.width() / 2;
        m_monitorsChanged = true;
        const QString h = QString::number(screen.height());
        setMonitors(
            {{QStringLiteral("--setmonitor"), QStringLiteral("left"),
              QStringLiteral("%1/300x%2/300+0+0").arg(half).arg(h), QStringLiteral("screen")},
             {QStringLiteral("--setmonitor"), QStringLiteral("right"),
              QStringLiteral("%1/300x%2/300+%1+0").arg(half).arg(h), QStringLiteral("none")}});
        const NoteData right = note(QStringLiteral("Rechts"), NoteColor::Red, {half + 300, 400});
        QVERIFY(seed({right}));
        QVERIFY(startProgram());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = programWindows().notes.value(0)).isEmpty(),
                                 WindowTimeout);
        // Two screens: the note was reachable where it was and stayed.
        QCOMPARE(windowGeometry(window), pixelsOf(right));

        setMonitors({{QStringLiteral("--delmonitor"), QStringLiteral("right")}});
        QTRY_VERIFY_WITH_TIMEOUT(windowGeometry(window).right() < half, WindowTimeout);
        const QRect g = windowGeometry(window);
        QCOMPARE(g.top(), pixelsOf(right).top());
        QCOMPARE(g.size(), pixelsOf(right).size());
        QTRY_COMPARE_WITH_TIMEOUT(pixelsOf(storedNotes(*m_home).value(0)), g, WindowTimeout);
    }

    // Ten notes sent at the same time over ten connections appear beside the note shown, each
    // at a place of its own, none covering another, all on the screen.
    void receivedNotesArePlacedBesideEachOther()
    {
        const quint16 port = freePort();
        m_home->port = QString::number(port);
        const NoteData shown = note(QStringLiteral("Schon da"), NoteColor::Yellow, {40, 60});
        QVERIFY(seed({shown}));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);

        constexpr int Count = 10;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<QByteArray> buffers(Count);
        for (int i = 0; i < Count; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
        }
        // The listener opens once start-up has come that far.
        QVERIFY(QTest::qWaitFor(
            [&] {
                sockets.front()->connectToHost(QHostAddress::LocalHost, port);
                return sockets.front()->waitForConnected(200);
            },
            WindowTimeout));
        for (int i = 1; i < Count; ++i) {
            sockets[i]->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(sockets[i]->waitForConnected(5000));
        }
        for (int i = 0; i < Count; ++i) {
            QCOMPARE(readCrLfLine(*sockets[i], buffers[i], WindowTimeout),
                     "OK Tavlin 1.6.1 PROTOCOL_VERSION 1.0.0 READY");
        }
        const QList<QByteArray> colours{"65535", "65280", "255", "16776960"};
        for (int i = 0; i < Count; ++i) {
            const QString text = QStringLiteral("Empfangen %1").arg(i + 1);
            sockets[i]->write("NOTE_NEW\r\nNOTE_TEXT " + Cp1252::encode(text) + "\r\nNOTE_COLOR " +
                              colours.at(i % 4) + "\r\nNOTE_FINISHED\r\n");
        }
        for (int i = 0; i < Count; ++i) {
            for (int reply = 0; reply < 4; ++reply) {
                QCOMPARE(readCrLfLine(*sockets[i], buffers[i], WindowTimeout), "OK");
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), Count + 1, WindowTimeout);

        const QRect screen = displayGeometry();
        QList<QRect> places;
        for (const QString& id : programWindows().notes) {
            places.append(windowGeometry(id));
        }
        for (qsizetype i = 0; i < places.size(); ++i) {
            QVERIFY2(screen.contains(places.at(i)), qPrintable(rectText(places.at(i))));
            for (qsizetype j = i + 1; j < places.size(); ++j) {
                QVERIFY2(!places.at(i).intersects(places.at(j)),
                         qPrintable(rectText(places.at(i)) + u' ' + rectText(places.at(j))));
            }
        }
        // Stored where they are shown, the note that was there first unmoved. A window the
        // window manager moves after it appeared is stored at its new place a moment later.
        QStringList shownPlaces;
        for (const QRect& r : std::as_const(places)) {
            shownPlaces << rectText(r);
        }
        shownPlaces.sort();
        QList<NoteData> stored;
        const auto storedPlaces = [&] {
            stored = storedNotes(*m_home);
            QStringList out;
            for (const NoteData& d : std::as_const(stored)) {
                out << rectText(pixelsOf(d));
            }
            out.sort();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedPlaces(), shownPlaces, WindowTimeout);
        QCOMPARE(stored.size(), Count + 1);
        QCOMPARE(withoutSyncId(stored.at(0)), shown);
        QStringList texts;
        for (const NoteData& d : std::as_const(stored)) {
            texts << d.text;
        }
        for (int i = 0; i < Count; ++i) {
            QVERIFY(texts.contains(QStringLiteral("Empfangen %1").arg(i + 1)));
        }
    }

    // A note minimized into the tray is found by "Notiz suchen..." without its umlaut typed;
    // Enter brings it out of the tray, in front of the note that covers its place.
    void searchBringsAMinimizedNoteToTheFront()
    {
        const NoteData muesli = note(QStringLiteral("Müsli kaufen"), NoteColor::Green, {300, 300});
        const NoteData bread = note(QStringLiteral("Brot holen"), NoteColor::Yellow, {360, 340});
        QVERIFY(seed({muesli, bread}));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QVERIFY(!mainTrayIcon().isEmpty());
        const QString muesliWindow = windowAt(pixelsOf(muesli).topLeft(), programWindows().notes);
        QVERIFY(!muesliWindow.isEmpty());

        // Its minimize button, in the top-right corner (uncovered by the other note).
        const QRect g = windowGeometry(muesliWindow);
        xdo({QStringLiteral("mousemove"), QString::number(g.right() - 6),
             QString::number(g.top() + 6), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);
        QVERIFY(!visibleProgramWindowIds().contains(muesliWindow));

        QVERIFY(chooseFromTheEnd(7)); // "Notiz suchen..."
        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(dialog = windowsNamed(QStringLiteral("Notiz suchen")).value(0)).isEmpty(),
            WindowTimeout);
        activate(dialog);
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("musli")});
        keys({QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Notiz suchen")).isEmpty(),
                                 WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QString shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(shown = windowAt(pixelsOf(muesli).topLeft(), programWindows().notes)).isEmpty(),
            WindowTimeout);
        QCOMPARE(windowGeometry(shown), pixelsOf(muesli));
        const QString breadWindow = windowAt(pixelsOf(bread).topLeft(), programWindows().notes);
        QVERIFY(!breadWindow.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            stackingOrder().indexOf(shown) > stackingOrder().indexOf(breadWindow), WindowTimeout);
        // In front on the screen: where both notes are, the Müsli note's colour shows.
        const QRect overlap =
            pixelsOf(muesli).intersected(pixelsOf(bread)).adjusted(10, 10, -10, -10);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = screenshot(m_home->dir.filePath(QStringLiteral("front.png"))),
             shareOf(shot, overlap, painted(NoteColor::Green)) > 0.5),
            WindowTimeout);
    }

    // The copy made at the start is put back through the dialog (the question confirmed): its
    // notes are shown and stored, and the notes it replaced were copied first.
    void backupMadeAtTheStartIsRestored()
    {
        const QList<NoteData> seeded{
            note(QStringLiteral("Erste"), NoteColor::Yellow, {100, 200}),
            note(QStringLiteral("Zweite"), NoteColor::Red, {500, 200}),
        };
        QVERIFY(seed(seeded));
        QVERIFY(backupFiles(*m_home).isEmpty());
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(backupFiles(*m_home).size(), 1, WindowTimeout);
        const QString startCopy = backupFiles(*m_home).constFirst();
        QCOMPARE(
            StoreBackup::noteCount(StoreBackup(m_home->storePath()).folder() + u'/' + startCopy),
            2);

        // The notes change: the second one is deleted.
        const QString second = windowAt(pixelsOf(seeded.at(1)).topLeft(), programWindows().notes);
        QVERIFY(deleteByItsMenu(second));
        QTRY_COMPARE_WITH_TIMEOUT(withoutSyncIds(storedNotes(*m_home)),
                                  QList<NoteData>{seeded.at(0)}, WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);

        // "Notiz-Austausch", its last item.
        QVERIFY(chooseFromTheEnd(5, {QStringLiteral("Right"), QStringLiteral("Down"),
                                     QStringLiteral("Down"), QStringLiteral("Down"),
                                     QStringLiteral("Down"), QStringLiteral("Down"),
                                     QStringLiteral("Return")}));
        const QString caption = QStringLiteral("Sicherung wiederherstellen");
        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!(dialog = windowsNamed(caption).value(0)).isEmpty(),
                                 WindowTimeout);
        activate(dialog);
        keys({QStringLiteral("Return")}); // the newest copy is chosen; "&Wiederherstellen"
        // The question has the same caption as the dialog.
        QString question;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString& id : windowsNamed(caption)) {
                    if (id != dialog) {
                        question = id;
                    }
                }
                return !question.isEmpty();
            }(),
            WindowTimeout);
        activate(question);
        keys({QStringLiteral("Return")}); // "Ja"
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(caption).isEmpty(), WindowTimeout);

        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        QStringList shownPlaces;
        for (const QString& id : programWindows().notes) {
            shownPlaces << rectText(windowGeometry(id));
        }
        shownPlaces.sort();
        QCOMPARE(shownPlaces,
                 (QStringList{rectText(pixelsOf(seeded.at(0))), rectText(pixelsOf(seeded.at(1)))}));
        QCOMPARE(withoutSyncIds(storedNotes(*m_home)), seeded);
        // The notes it replaced are in a copy of their own.
        const QStringList files = backupFiles(*m_home);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.contains(startCopy));
        QString replaced = files.at(0) == startCopy ? files.at(1) : files.at(0);
        QCOMPARE(
            StoreBackup::noteCount(StoreBackup(m_home->storePath()).folder() + u'/' + replaced), 1);

        // What the program stores from here on builds on the restored notes.
        ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
        QVERIFY(m_program.waitForFinished(WindowTimeout));
        QCOMPARE(m_program.exitCode(), 0);
        QCOMPARE(withoutSyncIds(storedNotes(*m_home)), seeded);
    }
};

TAVLIN_TEST_MAIN(tst_RescueX11)
#include "tst_rescue_x11.moc"
