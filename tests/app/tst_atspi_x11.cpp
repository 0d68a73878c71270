// The real program as a screen reader (Orca) meets it over AT-SPI, on the X server of
// scripts/with-xserver, with a session bus and an accessibility bus of its own: three notes as
// windows named by their texts with their two buttons, the toggle's state after a press through
// the accessibility bus, where the keyboard focus goes on a second start (the main menu) and on
// Return and Shift+F10 on a focused note (the editor's text, the note's menu), and the dialogs
// chosen from that menu with the keyboard, none with a focusable control without a name. The
// tree and the events are read by tests/support/atspiprobe.py (python3-pyatspi).
//   scripts/with-xserver build/dev/tests/tst_atspi_x11
#include "notes/notestore.h"
#include "support/programhome.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <functional>

namespace {

using namespace XSession;

// A fixed path, so that another interpreter earlier in PATH, which may lack the distribution's
// pyatspi, is not picked up.
const QString Python = QStringLiteral("/usr/bin/python3");
const QString Probe = QStringLiteral(TAVLIN_SOURCE_DIR "/tests/support/atspiprobe.py");
// Only checked for being there. The test never starts it itself: the private session bus does, on
// demand.
const QString BusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// Pieces that are no complete JSON object are dropped without an error: the empty one after the
// last newline, and a line that has arrived only in part. Callers that read a running process
// therefore keep the whole output and parse it again. For example, one full line and half of a
// second give one object now and two once the rest is there.
QList<QJsonObject> jsonLines(const QByteArray& output)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : output.split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject()) {
            out.append(doc.object());
        }
    }
    return out;
}

} // namespace

// One bus and one program serve the whole run, so the tests share state and their order matters.
// threeNotesAreWindowsNamedByTheirTexts() expects all toggles unpressed and must come before
// theTogglesStateFollowsAPress(), which leaves the first note in the foreground. Each test that
// opens a menu or a dialog has to close it and wait until it is gone, or the keys of the next one
// would end up there. What the program shows is read by short-lived probe processes, and focus
// events by a listener started before the action.
class tst_AtSpiX11 : public QObject {
    Q_OBJECT

    QProcess m_bus;
    // Empty until initTestCase() has read it from the bus daemon. It reaches the probes, the
    // listeners and both starts of the program through busEnvironment(), and they can meet only if
    // all of them have the same address.
    QString m_busAddress;
    ProgramHome m_home{ProgramHome::Screen::X11};
    QProcess m_program;

    // Works on a copy, so the caller's environment stays as it was.
    QProcessEnvironment busEnvironment(QProcessEnvironment env) const
    {
        // Replaces an inherited address; otherwise the probe and the program would talk to the bus
        // of the desktop the test is run from.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        // Makes Qt bring up its accessibility bridge without waiting to be told that a screen
        // reader is running, as none is here.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Overrides an inherited 1, which turns the bridge off in toolkits that heed the variable.
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
        return env;
    }

    // The probe's answer, one object a line.
    QList<QJsonObject> probe(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(busEnvironment(QProcessEnvironment::systemEnvironment()));
        p.start(Python, QStringList{Probe} + args);
        // After 30 seconds the probe is killed and waited for, so no running process is left to
        // the destructor. What it had printed by then is still parsed; a probe that failed to
        // start gives an empty list.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        }
        return jsonLines(p.readAllStandardOutput());
    }

    // The accessible objects of the program, once it shows `notes` note windows to AT-SPI.
    QList<QJsonObject> tree(int notes)
    {
        QList<QJsonObject> objects;
        // Whatever it shows by then: the test names what is missing.
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] {
                // Each round runs a new probe and replaces the list, so the caller gets one
                // consistent reading and not a mixture of several.
                objects = probe({QStringLiteral("tree"), QStringLiteral("Tavlin")});
                int windows = 0;
                for (const QJsonObject& o : objects) {
                    // Adds 1 for a frame directly below the application and 0 for anything else,
                    // so buttons and texts inside a note do not count.
                    windows += o.value(QLatin1String("parent")) == QLatin1String("Tavlin") &&
                               o.value(QLatin1String("role")) == QLatin1String("frame");
                }
                return windows >= notes;
            },
            WindowTimeout);
        return objects;
    }

    // Returns the first match, or an empty object when there is none. The parent is needed for the
    // buttons, which have the same names on every note: "Minimieren" is told apart by the text of
    // the note it belongs to.
    static QJsonObject named(const QList<QJsonObject>& objects, const QString& name,
                             const QString& parent = QString())
    {
        for (const QJsonObject& o : objects) {
            if (o.value(QLatin1String("name")).toString() == name &&
                (parent.isEmpty() || o.value(QLatin1String("parent")).toString() == parent)) {
                return o;
            }
        }
        return {};
    }

    // False for an empty object as well, so a negated check also passes for a control that was not
    // found. Check that the object is there, or its role, first.
    static bool hasState(const QJsonObject& o, const char* state)
    {
        return o.value(QLatin1String("states"))
            .toVariant()
            .toStringList()
            .contains(QLatin1String(state));
    }

    // Listens to the focus events while `act` runs; the program's events afterwards.
    QList<QJsonObject> focusEventsOf(const std::function<void()>& act, const QString& awaitedRole)
    {
        QProcess listener;
        listener.setProcessEnvironment(busEnvironment(QProcessEnvironment::systemEnvironment()));
        listener.start(Python, {Probe, QStringLiteral("focus"), QStringLiteral("15")});
        QByteArray output;
        // The action must not run before the listener reports that it is ready, or the first focus
        // events would be lost. If it never does, the action is skipped and the empty result fails
        // the caller's check.
        const bool ready = QTest::qWaitFor(
            [&] {
                output += listener.readAllStandardOutput();
                return output.contains("\"ready\"");
            },
            20000);
        QList<QJsonObject> events;
        if (ready) {
            act();
            [[maybe_unused]] const bool seen = QTest::qWaitFor(
                [&] {
                    output += listener.readAllStandardOutput();
                    // Built anew from the whole output in each round, so a line that was cut off
                    // in the last one is now read in full, and no event is listed twice.
                    events.clear();
                    for (const QJsonObject& e : jsonLines(output)) {
                        if (e.value(QLatin1String("application")) == QLatin1String("Tavlin")) {
                            events.append(e);
                        }
                    }
                    // Looks at the last event only, because the focus may pass through other
                    // objects on its way. On a timeout the events seen so far are returned, so
                    // callers check the role once more.
                    return !events.isEmpty() &&
                           events.last().value(QLatin1String("role")).toString() == awaitedRole;
                },
                WindowTimeout);
        }
        listener.kill();
        listener.waitForFinished();
        return events;
    }

    // No menu of the program's stands open (a menu is placed beyond the window manager, and is
    // taller than the tray icon).
    static bool menuClosed()
    {
        return QTest::qWaitFor(
            [] {
                // A single open menu makes the round fail, and the wait goes on until none is left
                // or the time is up. Override-redirect windows up to 50 pixels high are taken for
                // the tray icon, taller ones for a menu.
                for (const QString& id : visibleProgramWindowIds()) {
                    const QString info =
                        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).output;
                    // The tray icon's window, embedded in the notification area, is one too.
                    if (info.contains(QLatin1String("Override Redirect State: yes")) &&
                        windowGeometry(id).height() > 50) {
                        return false;
                    }
                }
                return true;
            },
            WindowTimeout);
    }

    // Opens the menu with a second start and goes down it (and into its submenus, for a path
    // "submenu/item") by the names a screen reader hears, then runs the item.
    bool chooseFromTheMenu(const QStringList& path)
    {
        // For "Notiz-Austausch/Netzwerk-Adressbuch..." the keys are Down until "Notiz-Austausch"
        // has the focus, Right into the submenu, Down until "Netzwerk-Adressbuch..." has it, then
        // Return. One listener runs throughout, so each key press is answered by the focus event
        // it causes before the next is sent.
        QProcess listener;
        listener.setProcessEnvironment(busEnvironment(QProcessEnvironment::systemEnvironment()));
        listener.start(Python, {Probe, QStringLiteral("focus"), QStringLiteral("60")});
        QByteArray output;
        // Fetches what has newly arrived and then returns the name in the program's latest focus
        // event, or an empty string before the first. The fetching matters as much as the result,
        // since output grows nowhere else.
        const auto lastFocus = [&] {
            output += listener.readAllStandardOutput();
            QString name;
            for (const QJsonObject& e : jsonLines(output)) {
                if (e.value(QLatin1String("application")) == QLatin1String("Tavlin")) {
                    name = e.value(QLatin1String("name")).toString();
                }
            }
            return name;
        };
        // The steps depend on each other from left to right: listener ready, then the second start
        // that opens the menu, then a first item with the focus. In the first wait lastFocus() is
        // called only to fetch output, and its result is discarded by the comma.
        bool reached =
            QTest::qWaitFor([&] { return lastFocus(), output.contains("\"ready\""); }, 20000) &&
            secondStart() && QTest::qWaitFor([&] { return !lastFocus().isEmpty(); }, WindowTimeout);
        for (qsizetype step = 0; reached && step < path.size(); ++step) {
            if (step > 0) {
                // Remembered before the key is sent; taken afterwards, it could already be the new
                // name, and the wait would run out.
                const QString before = lastFocus();
                keys({QStringLiteral("Right")});
                reached = QTest::qWaitFor([&] { return lastFocus() != before; }, WindowTimeout);
            }
            for (int down = 0; reached && lastFocus() != path[step]; ++down) {
                // Keeps a menu without the item from being walked round and round. Presses are
                // made for down = 0 to 30, so the search gives up after 31; an item reached by the
                // last of them still counts, as the loop condition is tested first.
                if (down > 30) {
                    reached = false;
                    break;
                }
                const QString before = lastFocus();
                keys({QStringLiteral("Down")});
                // The step is recognised by a change of name, so two neighbouring items must not
                // be called the same. If the focus does not move, the loop ends and the choice
                // fails.
                reached = QTest::qWaitFor([&] { return lastFocus() != before; }, WindowTimeout);
            }
        }
        listener.kill();
        listener.waitForFinished();
        // Return is sent only with the wanted item in focus, so no other command is run by
        // mistake. Otherwise one Escape is for the submenu and one for the menu, so that neither
        // stays open for the next test.
        if (reached) {
            keys({QStringLiteral("Return")});
        } else {
            keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
        }
        return reached;
    }

    // Uses the same home and bus as the running program. The second process has to end by itself
    // with code 0 within 30 seconds; the menu then appears in the first one.
    bool secondStart()
    {
        QProcess second;
        second.setProcessEnvironment(busEnvironment(m_home.env()));
        second.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        return second.waitForFinished(30000) && second.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TAVLIN_SKIP_WITHOUT_X_AND_XDOTOOL();
        for (const QString& tool : {QStringLiteral("dbus-daemon"), Python, BusLauncher}) {
            if (QStandardPaths::findExecutable(tool).isEmpty() && !QFileInfo(tool).isExecutable()) {
                QSKIP(qPrintable(QStringLiteral("needs %1 (Debian packages at-spi2-core, "
                                                "dbus-daemon, python3-pyatspi)")
                                     .arg(tool)));
            }
        }
        // Any other result than 0 skips the run: the import failing, but also the interpreter not
        // starting or crashing, which QProcess reports as negative numbers.
        if (QProcess::execute(Python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) !=
            0) {
            QSKIP("needs the Python module pyatspi (Debian package python3-pyatspi)");
        }
        // A session bus of its own; the accessibility bus is started on it by activation.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        // With --nofork the daemon stays a child of the test, so cleanupTestCase() can end it, and
        // --print-address=1 makes it write its address to standard output. The full line is
        // awaited, because half an address would be useless.
        if (!m_bus.waitForStarted() ||
            !QTest::qWaitFor([this] { return m_bus.canReadLine(); }, 10000)) {
            QSKIP("the private session bus (dbus-daemon --session) does not start");
        }
        m_busAddress = QString::fromLatin1(m_bus.readLine()).trimmed();
        // A trial question: any object in reply shows that the accessibility bus works. Without
        // one the run is skipped, as the fault would lie with the machine and not with the
        // program.
        const QList<QJsonObject> answer = probe({QStringLiteral("tree"), QStringLiteral("-")});
        if (answer.isEmpty()) {
            QSKIP("the accessibility bus (at-spi-bus-launcher) does not answer on the private "
                  "session bus");
        }

        QList<NoteData> seeded;
        const char* texts[] = {"Erste Notiz", "Zweite Notiz", "Dritte Notiz"};
        for (int i = 0; i < 3; ++i) {
            NoteData d;
            d.text = QString::fromUtf8(texts[i]);
            // Gives 10:00:00, 11:00:00 and 12:00:00 for the three notes, the times that the test
            // of their descriptions expects.
            d.creationTime = QStringLiteral("31.12.2026, 1%1:00:00").arg(i);
            d.color = NoteColor::Palette[i];
            // The store holds 15 units to a pixel. The third note gets (100 + 320 * 2) * 15 =
            // 11100 and stands 740 pixels from the left. With a width of 250 pixels the notes
            // leave gaps of 70 and do not overlap.
            d.left = (100 + 320 * i) * 15.0;
            d.top = 120 * 15.0;
            d.width = 250 * 15.0;
            d.height = 160 * 15.0;
            seeded.append(d);
        }
        // Written before the program starts, so the notes are there when it reads its store.
        QVERIFY(NoteStore(m_home.storePath()).save(seeded));
        m_program.setProcessEnvironment(busEnvironment(m_home.env()));
        // The program's messages appear in the test's own error output, where they help to explain
        // a failure.
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        QVERIFY(m_program.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 3, WindowTimeout);
    }
    void cleanupTestCase()
    {
        // The program goes before the bus it is connected to. The state is checked because
        // initTestCase() may have skipped the run before starting it.
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
            m_program.waitForFinished(30000);
        }
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished();
        }
    }

    void threeNotesAreWindowsNamedByTheirTexts()
    {
        const QList<QJsonObject> objects = tree(3);
        for (int i = 0; i < 3; ++i) {
            const QString text =
                QStringList{QStringLiteral("Erste Notiz"), QStringLiteral("Zweite Notiz"),
                            QStringLiteral("Dritte Notiz")}
                    .at(i);
            // Asking for the application as the parent makes sure that the text names a top-level
            // window and not something inside one.
            const QJsonObject note = named(objects, text, QStringLiteral("Tavlin"));
            QVERIFY2(!note.isEmpty(), qPrintable(text));
            QCOMPARE(note.value(QLatin1String("role")).toString(), QStringLiteral("frame"));
            QCOMPARE(note.value(QLatin1String("description")).toString(),
                     QStringLiteral("31.12.2026, 1%1:00:00").arg(i));
            QVERIFY(hasState(note, "focusable"));
            const QJsonObject minimize = named(objects, QStringLiteral("Minimieren"), text);
            QCOMPARE(minimize.value(QLatin1String("role")).toString(),
                     QStringLiteral("push button"));
            const QJsonObject toggle = named(objects, QStringLiteral("Immer im Vordergrund"), text);
            // Also shows that the toggle was found, without which the check for the missing
            // "checked" state would mean nothing.
            QCOMPARE(toggle.value(QLatin1String("role")).toString(), QStringLiteral("check box"));
            QVERIFY(!hasState(toggle, "checked"));
        }
        // No control of a note without a name (the glyphs "v" and the ballot box are none).
        for (const QJsonObject& o : objects) {
            QVERIFY2(!o.value(QLatin1String("name")).toString().isEmpty() ||
                         !hasState(o, "focusable"),
                     qPrintable(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        }
    }

    void theTogglesStateFollowsAPress()
    {
        // The name fits the toggles of all three notes; the checks below expect the press to land
        // on that of the first.
        const QList<QJsonObject> answer =
            probe({QStringLiteral("do"), QStringLiteral("Tavlin"),
                   QStringLiteral("Immer im Vordergrund"), QStringLiteral("Toggle")});
        QVERIFY2(
            !answer.isEmpty() && answer.first().contains(QLatin1String("done")),
            qPrintable(answer.isEmpty()
                           ? QStringLiteral("no answer")
                           : QString::fromUtf8(
                                 QJsonDocument(answer.first()).toJson(QJsonDocument::Compact))));
        // tree() is content as soon as three notes are listed, whatever their state, so the
        // reading is repeated until the change has arrived.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<QJsonObject> objects = tree(3);
                return hasState(named(objects, QStringLiteral("Immer im Vordergrund"),
                                      QStringLiteral("Erste Notiz")),
                                "checked");
            },
            WindowTimeout));
        // The note itself went into the foreground, and says so in the store.
        QTRY_VERIFY_WITH_TIMEOUT(storedNotes(m_home).value(0).foreground, WindowTimeout);
    }

    void aSecondStartPutsTheFocusIntoTheMenu()
    {
        // A failing QVERIFY in here leaves only the lambda, not the test function, which then goes
        // on to the checks of the events.
        const QList<QJsonObject> events =
            focusEventsOf([this] { QVERIFY(secondStart()); }, QStringLiteral("menu item"));
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last().value(QLatin1String("role")).toString(),
                 QStringLiteral("menu item"));
        QCOMPARE(events.last().value(QLatin1String("name")).toString(),
                 QStringLiteral("Neue Notiz..."));
        keys({QStringLiteral("Escape")});
        QVERIFY(menuClosed());
    }

    // The print and export dialogs, which need a printer or a file of their own, are checked
    // offscreen through QAccessible (tst_accessibility), as every dialog is.
    void noDialogHasANamelessFocusableControl_data()
    {
        // A path for chooseFromTheMenu(): the slash separates the submenu from its item, so no
        // menu text used here may contain one itself.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::newRow("search") << QStringLiteral("Notiz suchen...")
                                << QStringLiteral("Notiz suchen");
        QTest::newRow("mail") << QStringLiteral("Notiz-Austausch/Notizen per E-Mail senden an...")
                              << QStringLiteral("Per E-Mail versenden");
        QTest::newRow("send") << QStringLiteral("Notiz-Austausch/Notizen im Netzwerk versenden...")
                              << QStringLiteral("Im Netzwerk versenden");
        QTest::newRow("address book") << QStringLiteral("Notiz-Austausch/Netzwerk-Adressbuch...")
                                      << QStringLiteral("Netzwerk-Adressbuch");
        QTest::newRow("backups") << QStringLiteral("Notiz-Austausch/Sicherung wiederherstellen...")
                                 << QStringLiteral("Sicherung wiederherstellen");
    }
    void noDialogHasANamelessFocusableControl()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        // Chosen from the menu of a second start with the keyboard, as a screen reader's user
        // chooses it: down the menu until the screen reader names the item.
        QVERIFY(chooseFromTheMenu(item.split(QLatin1Char('/'))));
        QVERIFY(!awaitWindow(title).isEmpty());
        QList<QJsonObject> controls;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Emptied in each round, or controls from earlier readings would be counted again
                // and a single one would soon pass for two.
                controls.clear();
                for (const QJsonObject& o :
                     probe({QStringLiteral("tree"), QStringLiteral("Tavlin")})) {
                    // The window's title keeps the notes' own buttons out, and "showing" leaves
                    // out controls that are not on the screen at the moment.
                    if (o.value(QLatin1String("window")).toString() == title &&
                        hasState(o, "focusable") && hasState(o, "showing")) {
                        controls.append(o);
                    }
                }
                // Waits for at least two, because a dialog that has only just opened may not be
                // listed in full, and the loop below would pass on an empty list without having
                // checked anything.
                return controls.size() > 1;
            },
            WindowTimeout));
        for (const QJsonObject& o : controls) {
            QVERIFY2(!o.value(QLatin1String("name")).toString().trimmed().isEmpty(),
                     QJsonDocument(o).toJson(QJsonDocument::Compact).data());
        }
        keys({QStringLiteral("Escape")});
        QVERIFY(windowGone(title));
    }

    void returnAndShiftF10OnAFocusedNote_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("Return: the editor's text")
            << QStringLiteral("Return") << QStringLiteral("text") << QStringLiteral("Notiztext");
        // The empty name means that only the role is compared for the menu; which of its items has
        // the focus is left open.
        QTest::newRow("Shift+F10: the note's menu")
            << QStringLiteral("shift+F10") << QStringLiteral("menu item") << QString();
    }
    void returnAndShiftF10OnAFocusedNote()
    {
        QFETCH(QString, key);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QString note;
        for (const QString& id : programWindows().notes) {
            // The note is recognised by its place, as a window id says nothing of its text: the
            // seeded notes stand at 100, 420 and 740 pixels, so only the third lies beyond 700.
            if (windowGeometry(id).left() > 700) { // the third
                note = id;
            }
        }
        QVERIFY(!note.isEmpty());
        // Activated before the listener starts, so that the focus moving to the note is not
        // mistaken for an effect of the key.
        QVERIFY(activate(note));
        const QList<QJsonObject> events = focusEventsOf([&] { keys({key}); }, role);
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last().value(QLatin1String("role")).toString(), role);
        if (!name.isEmpty()) {
            QCOMPARE(events.last().value(QLatin1String("name")).toString(), name);
        }
        // Closes whichever of the two the row has opened. Both are then checked, and for the one
        // that was never open the wait is over at once.
        keys({QStringLiteral("Escape")});
        QVERIFY(menuClosed() && windowGone(QStringLiteral("Notiz bearbeiten")));
    }
};

TAVLIN_X11_TEST_MAIN(tst_AtSpiX11)
#include "tst_atspi_x11.moc"
