// A second start, on an X server of its own with a window manager (openbox) and no tray at all,
// as on a desktop without one: the running program opens its menu at the pointer, which closes
// on a click elsewhere or on Escape as menus do, and does the same beside a notification area
// (trayer), whose icon never takes the keyboard: the menu has it, so keys choose its items;
// told that it runs in a Wayland session (under XWayland, where the pointer's place is unknown),
// it opens the command window instead, whose buttons run the menu's commands.
#include "support/programhome.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>

namespace {

using namespace XSession;

// Whether the window is placed by the program itself, beyond the window manager (a menu).
bool overrideRedirect(const QString& id)
{
    return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
        .output.contains(QLatin1String("Override Redirect State: yes"));
}

} // namespace

class tst_SecondStartX11 : public QObject {
    Q_OBJECT

    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;

    // The program's environment on this X server, in a session of the given type.
    QProcessEnvironment environment(const ProgramHome& home, bool wayland) const
    {
        QProcessEnvironment env = home.env();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        // No session bus, so no StatusNotifierItem host either.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.dir.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        if (wayland) {
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        return env;
    }

    bool startProgram(QProcess& program, const ProgramHome& home, bool wayland)
    {
        program.setProcessEnvironment(environment(home, wayland));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        return program.waitForStarted(10000) &&
               QTest::qWaitFor([&] { return QFileInfo::exists(home.lockPath()); }, WindowTimeout);
    }

    bool secondStart(const ProgramHome& home, bool wayland)
    {
        QProcess second;
        second.setProcessEnvironment(environment(home, wayland));
        second.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        return second.waitForFinished(30000) && second.exitCode() == 0;
    }

    static void quit(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
            }
        }
        // An X server of its own: the one of scripts/with-xserver has a notification area.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        QVERIFY(m_server.waitForStarted());
        QVERIFY(QTest::qWaitFor([this] { return m_server.canReadLine(); }, 20000));
        m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
        // xdotool and xprop of the helpers work on this server from now on.
        qputenv("DISPLAY", m_display.toLocal8Bit());
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.start(QStringLiteral("openbox"), {});
        QVERIFY(m_windowManager.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [] {
                return runTool(
                           QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .output.contains(QLatin1String("window id"));
            },
            WindowTimeout));
    }
    void cleanupTestCase()
    {
        m_windowManager.terminate();
        m_windowManager.waitForFinished();
        m_server.terminate();
        m_server.waitForFinished();
    }

    void theMenuOpensAtThePointerAndClosesAsMenusDo_data()
    {
        QTest::addColumn<bool>("clickElsewhere");
        QTest::newRow("a click elsewhere") << true;
        QTest::newRow("Escape") << false;
    }
    void theMenuOpensAtThePointerAndClosesAsMenusDo()
    {
        QFETCH(bool, clickElsewhere);
        ProgramHome home(ProgramHome::Screen::X11);
        QProcess program;
        QVERIFY(startProgram(program, home, false));
        const QPoint pointer(600, 400);
        xdo({QStringLiteral("mousemove"), QString::number(pointer.x()),
             QString::number(pointer.y())});
        const QStringList before = visibleProgramWindowIds();
        QVERIFY(secondStart(home, false));
        QString menu;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString& id : visibleProgramWindowIds()) {
                    if (!before.contains(id)) {
                        menu = id;
                    }
                }
                return !menu.isEmpty();
            },
            WindowTimeout));
        // A menu: beyond the window manager, where the pointer is.
        QVERIFY(overrideRedirect(menu));
        QCOMPARE(windowGeometry(menu).topLeft(), pointer);
        if (clickElsewhere) {
            xdo({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("700"),
                 QStringLiteral("click"), QStringLiteral("1")});
        } else {
            keys({QStringLiteral("Escape")});
        }
        QVERIFY(QTest::qWaitFor([&] { return !visibleProgramWindowIds().contains(menu); },
                                WindowTimeout));
        quit(program);
    }

    void besideANotificationAreaTheMenuOpensWithTheKeyboardInIt()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            QSKIP("needs trayer");
        }
        QProcess tray;
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment trayEnv = QProcessEnvironment::systemEnvironment();
        trayEnv.insert(QStringLiteral("DISPLAY"), m_display);
        tray.setProcessEnvironment(trayEnv);
        tray.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                    QStringLiteral("--SetDockType"), QStringLiteral("true")});
        QVERIFY(tray.waitForStarted());
        // The notification area is there once its window is.
        QVERIFY(QTest::qWaitFor(
            [] {
                return !runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--classname"),
                                 QStringLiteral("trayer")})
                            .output.trimmed()
                            .isEmpty();
            },
            WindowTimeout));
        ProgramHome home(ProgramHome::Screen::X11);
        QProcess program;
        QVERIFY(startProgram(program, home, false));
        const QPoint pointer(500, 300);
        xdo({QStringLiteral("mousemove"), QString::number(pointer.x()),
             QString::number(pointer.y())});
        const QStringList before = visibleProgramWindowIds();
        QVERIFY(secondStart(home, false));
        QString menu;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString& id : visibleProgramWindowIds()) {
                    // The tray icon, embedded in the notification area, is none.
                    if (!before.contains(id) && overrideRedirect(id) &&
                        windowGeometry(id).height() > 50) {
                        menu = id;
                    }
                }
                return !menu.isEmpty();
            },
            WindowTimeout));
        QCOMPARE(windowGeometry(menu).topLeft(), pointer);
        // The first command, "Neue Notiz...", is chosen: Return runs it.
        keys({QStringLiteral("Return")});
        QVERIFY(!awaitWindow(QStringLiteral("Neue Notiz")).isEmpty());
        keys({QStringLiteral("Escape")});
        QVERIFY(windowGone(QStringLiteral("Neue Notiz")));
        quit(program);
        tray.terminate();
        tray.waitForFinished();
    }

    void whereThePointersPlaceIsUnknownTheCommandWindowOpens()
    {
        ProgramHome home(ProgramHome::Screen::X11);
        QProcess program;
        QVERIFY(startProgram(program, home, true));
        QVERIFY(secondStart(home, true));
        const QString window = awaitWindow(QStringLiteral("Tavlin"));
        QVERIFY(!window.isEmpty());
        QVERIFY(!overrideRedirect(window)); // a window the window manager manages
        // Opened again, it comes to the front: still one.
        QVERIFY(secondStart(home, true));
        QTest::qWait(500);
        QCOMPARE(windowsNamed(QStringLiteral("Tavlin")).size(), 1);
        // The first button, "Neue Notiz...", has the keyboard: the window goes, the editor comes.
        keys({QStringLiteral("space")});
        QVERIFY(!awaitWindow(QStringLiteral("Neue Notiz")).isEmpty());
        QVERIFY(windowsNamed(QStringLiteral("Tavlin")).isEmpty());
        keys({QStringLiteral("Escape")});
        QVERIFY(windowGone(QStringLiteral("Neue Notiz")));
        // Escape closes the window without a command.
        QVERIFY(secondStart(home, true));
        QVERIFY(!awaitWindow(QStringLiteral("Tavlin")).isEmpty());
        keys({QStringLiteral("Escape")});
        QVERIFY(windowGone(QStringLiteral("Tavlin")));
        quit(program);
        QVERIFY(storedNotes(home).isEmpty());
    }
};

TAVLIN_TEST_MAIN(tst_SecondStartX11)
#include "tst_secondstart_x11.moc"
