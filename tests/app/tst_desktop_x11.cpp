// The real program on a real X server (Xvfb, openbox, trayer) with the desktop around it, driven
// as a user would with xdotool: export and import through the tray menu and Qt's own file
// dialogs, the one-shot import of files on the command line, e-mail through the desktop's opener,
// files handed to the running instance by xdg-open and by a second start, and the start at log-on.
// What the user cannot see directly is read from the store after the program was killed (so
// nothing but what it saved on the way counts) and from screenshots of the X server.
// Run by scripts/test inside scripts/with-xserver, or by hand:
//   ASAN_OPTIONS=detect_leaks=0 scripts/with-xserver build/test/tests/tst_desktop_x11
#include "exchange/exportfile.h"
#include "notes/notestore.h"
#include "platform/desktopentry.h"
#include "support/programhome.h"
#include "support/samplenote.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <csignal>
#include <memory>

namespace {

using namespace XSession;

bool storedAutostart(const ProgramHome& home)
{
    NoteStore store(home.storePath());
    store.load();
    return store.autostart();
}

// What a note is apart from where it stands (notes that arrive are placed beside the others).
struct Look {
    QString text;
    qint32 color;
    qint32 fontSize;
    bool bold;
    bool italic;
    bool underlined;
    qint32 alignment;
    QString creationTime;
    bool operator==(const Look&) const = default;
};

Look lookOf(const NoteData& d)
{
    return {d.text,   d.color,      d.fontSize,  d.bold,
            d.italic, d.underlined, d.alignment, d.creationTime};
}

QList<Look> looksOf(const QList<NoteData>& notes)
{
    QList<Look> out;
    for (const NoteData& d : notes) {
        out.append(lookOf(d));
    }
    return out;
}

// For the test's report of a difference.
char* toString(const Look& l)
{
    return qstrdup(qPrintable(QStringLiteral("\"%1\" colour %2 size %3%4%5%6 align %7")
                                  .arg(l.text)
                                  .arg(l.color)
                                  .arg(l.fontSize)
                                  .arg(l.bold ? QStringLiteral(" bold") : QString())
                                  .arg(l.italic ? QStringLiteral(" italic") : QString())
                                  .arg(l.underlined ? QStringLiteral(" underlined") : QString())
                                  .arg(l.alignment)));
}

NoteData note(const QString& text, qint32 color, QPoint at, qint32 size = 12, bool bold = false,
              bool italic = false, bool underlined = false, qint32 alignment = NoteAlignment::Left)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("03.05.2024, 09:15:00");
    d.color = color;
    d.fontSize = size;
    d.bold = bold;
    d.italic = italic;
    d.underlined = underlined;
    d.alignment = alignment;
    d.left = at.x() * 15.0;
    d.top = at.y() * 15.0;
    d.width = 3000;
    d.height = 1800;
    return d;
}

// The note window that shows the stored note (a window stands where its note says, in pixels).
QString windowOf(const NoteData& d, const QStringList& windows)
{
    for (const QString& id : windows) {
        if (windowGeometry(id).topLeft() == QPoint(qRound(d.left / 15), qRound(d.top / 15))) {
            return id;
        }
    }
    return {};
}

// Whether the process still runs (a zombie that nobody reaped has ended).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.mid(end + 2, 1) != "Z";
}

bool writeScript(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
        return false;
    }
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class tst_DesktopX11 : public QObject {
    Q_OBJECT

private:
    QStringList m_keyboardLayout; // the X server's, given back at the end
    std::unique_ptr<ProgramHome> m_home;
    QProcess m_program;
    QProcessEnvironment m_env;

    bool startProgram(const QStringList& args = {})
    {
        m_program.setProcessEnvironment(m_env);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(QStringLiteral(TAVLIN_EXECUTABLE), args);
        return m_program.waitForStarted(10000);
    }

    QString file(const QString& name) const { return m_home->dir.filePath(name); }

    // Right button on the note's text, then "Notiz löschen" (the third command of the menu).
    void deleteByItsMenu(const QString& window)
    {
        const QRect g = windowGeometry(window);
        const int before = visibleProgramWindowIds().size();
        xdo({QStringLiteral("mousemove"), QString::number(g.left() + 60),
             QString::number(g.top() + g.height() / 2), QStringLiteral("click"),
             QStringLiteral("3")});
        QTRY_VERIFY_WITH_TIMEOUT(visibleProgramWindowIds().size() > before, WindowTimeout);
        QTest::qWait(150);
        keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
              QStringLiteral("Return")});
    }

    // Types the path into Qt's file dialog (its file name field has the keyboard) and confirms.
    void answerFileDialog(const QString& caption, const QString& path)
    {
        QVERIFY2(!awaitWindow(caption).isEmpty(), qPrintable(caption + QStringLiteral(" missing")));
        keys({QStringLiteral("ctrl+a")});
        type(path);
        keys({QStringLiteral("Return")});
        QVERIFY2(windowGone(caption), qPrintable(caption + QStringLiteral(" did not close")));
    }

    void killProgram()
    {
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_program.processId()), SIGKILL);
            m_program.waitForFinished(10000);
        }
    }

    // The process that holds the instance lock (its first line), or 0.
    qint64 lockOwner() const
    {
        QFile lock(m_home->lockPath());
        if (!lock.open(QIODevice::ReadOnly)) {
            return 0;
        }
        return lock.readLine().trimmed().toLongLong();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (DISPLAY); run inside scripts/with-xserver");
        }
        for (const char* tool : {"xdotool", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
            }
        }
        // A keyboard layout with the umlauts and "ß" on keys of their own (AltGr): xdotool
        // then types them with the keys there are, rather than remapping a spare key for each
        // character, which the program may see only after the key press (the character is lost).
        const ToolRun query = runTool(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        QCOMPARE(query.exitCode, 0);
        for (const QString& line : query.output.split(u'\n')) {
            const QString key = line.section(u':', 0, 0).trimmed();
            if (key == QLatin1String("layout") || key == QLatin1String("variant")) {
                m_keyboardLayout << u'-' + key << line.section(u':', 1).trimmed();
            }
        }
        QCOMPARE(runTool(QStringLiteral("setxkbmap"),
                         {QStringLiteral("-layout"), QStringLiteral("us"),
                          QStringLiteral("-variant"), QStringLiteral("altgr-intl")})
                     .exitCode,
                 0);
    }

    void cleanupTestCase()
    {
        if (!m_keyboardLayout.isEmpty()) {
            if (!m_keyboardLayout.contains(QStringLiteral("-variant"))) {
                m_keyboardLayout << QStringLiteral("-variant") << QString();
            }
            runTool(QStringLiteral("setxkbmap"), m_keyboardLayout);
        }
    }

    void init()
    {
        m_home = std::make_unique<ProgramHome>(ProgramHome::Screen::X11);
        QVERIFY(m_home->dir.isValid());
        m_env = m_home->env();
        // No desktop session: the desktop's opener takes the file-type databases as they are.
        m_env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        m_env.remove(QStringLiteral("DESKTOP_SESSION"));
    }

    void cleanup()
    {
        killProgram();
        // A program started by the desktop (not by this test) is found by its lock.
        if (const qint64 pid = lockOwner(); processRuns(pid)) {
            ::kill(pid_t(pid), SIGKILL);
            [[maybe_unused]] const bool ended =
                QTest::qWaitFor([&] { return !processRuns(pid); }, 10000);
        }
        m_home.reset();
    }

    // A note moved or resized with the mouse goes through the window manager's own gesture,
    // which never tells the note when it is over: the program stores the new place when the
    // button goes up, and a kill right after finds it in the store.
    void aNoteMovedByTheWindowManagerIsStoredWhereItWasLeft_data()
    {
        QTest::addColumn<QPoint>("grip");  // where the note is taken, in the note
        QTest::addColumn<QPoint>("delta"); // how far the pointer goes
        QTest::addColumn<bool>("resizes");
        // A note of 200 x 120 pixels at (200, 150); its folded corner's grip is the bottom-right
        // 32 x 32 pixels.
        QTest::newRow("moved by its text") << QPoint(60, 30) << QPoint(120, 70) << false;
        QTest::newRow("resized by the grip") << QPoint(180, 100) << QPoint(50, 30) << true;
    }
    void aNoteMovedByTheWindowManagerIsStoredWhereItWasLeft()
    {
        QFETCH(QPoint, grip);
        QFETCH(QPoint, delta);
        QFETCH(bool, resizes);
        QVERIFY(NoteStore(m_home->storePath())
                    .save({note(QStringLiteral("Zieh mich"), NoteColor::Green, {200, 150})}));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);
        const QString window = programWindows().notes.first();
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window).topLeft(), QPoint(200, 150),
                                  WindowTimeout);
        const QPoint start = QPoint(200, 150) + grip;
        xdo({QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
             QStringLiteral("mousedown"), QStringLiteral("1")});
        constexpr int Steps = 10;
        for (int i = 1; i <= Steps; ++i) {
            QTest::qWait(30);
            const QPoint at = start + delta * i / Steps;
            xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        }
        QTest::qWait(30);
        xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
        // The window manager takes over once the pointer has gone past the drag distance, so
        // the window follows the rest of the way: somewhat less than the pointer went.
        const QRect before(200, 150, 200, 120);
        QTRY_VERIFY_WITH_TIMEOUT(windowGeometry(window) != before, WindowTimeout);
        QTest::qWait(200);
        const QRect left = windowGeometry(window);
        if (resizes) {
            QCOMPARE(left.topLeft(), before.topLeft());
            QVERIFY2(left.width() > before.width() + delta.x() / 2 &&
                         left.height() > before.height() + delta.y() / 2,
                     "not resized");
        } else {
            QCOMPARE(left.size(), before.size());
            QVERIFY2((left.topLeft() - before.topLeft()).manhattanLength() >
                         delta.manhattanLength() / 2,
                     "not moved");
        }
        const auto storedPlace = [this] {
            const QList<NoteData> notes = storedNotes(*m_home);
            if (notes.size() != 1) {
                return QRect();
            }
            const NoteData& d = notes.first();
            return QRect(qRound(d.left / 15), qRound(d.top / 15), qRound(d.width / 15),
                         qRound(d.height / 15));
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedPlace(), left, WindowTimeout);
        killProgram();
        QCOMPARE(storedPlace(), left);
    }

    // Three of four notes are exported through the tray menu and the file dialog, deleted by
    // their own menus and imported back with the preview showing each of them; they come back
    // with their colours and fonts, on screen and in the store.
    void exportedNotesComeBackThroughTheImport()
    {
        // Sorted as the export list shows them in any language (umlauts only after the first
        // letter); the second is the one not exported.
        const QList<NoteData> seeded{
            note(QStringLiteral("Apfelkuchen für Oma"), NoteColor::Green, {60, 120}, 14, true),
            note(QStringLiteral("Bleibt hier"), NoteColor::Yellow, {330, 120}),
            note(QStringLiteral("Geburtstag Jörg"), NoteColor::Red, {60, 320}, 18, false, true,
                 true, NoteAlignment::Centre),
            note(QStringLiteral("Tante Käthe anrufen"), NoteColor::Blue, {330, 320}, 9, true, true,
                 false, NoteAlignment::Right),
        };
        QVERIFY(NoteStore(m_home->storePath()).save(seeded));
        const QList<NoteData> chosen{seeded.at(0), seeded.at(2), seeded.at(3)};
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 4, WindowTimeout);

        // Export: the path through the file dialog, the second note unmarked.
        const QString exportPath = file(QStringLiteral("Austausch/drei.tvl"));
        QVERIFY(QDir().mkpath(QFileInfo(exportPath).absolutePath()));
        QVERIFY(chooseExchangeItem(1));
        QVERIFY(!awaitWindow(QStringLiteral("Exportieren")).isEmpty());
        keys({QStringLiteral("Tab"), QStringLiteral("space")}); // "Durchsuchen..."
        answerFileDialog(QStringLiteral("Tavlin-Exportdatei speichern..."), exportPath);
        QVERIFY(!awaitWindow(QStringLiteral("Exportieren")).isEmpty());
        keys({QStringLiteral("Tab"), QStringLiteral("Home"), QStringLiteral("Down"),
              QStringLiteral("space"), QStringLiteral("alt+o")});
        QVERIFY(windowGone(QStringLiteral("Exportieren")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(exportPath), WindowTimeout);
        const ExportFileReading written = readExportFile(exportPath);
        QCOMPARE(written.status, ExportFileReading::Status::Read);
        QList<NoteData> inFile;
        for (const NoteExportRecord& r : written.records) {
            inFile.append(r.toNoteData());
        }
        QCOMPARE(inFile, chosen); // geometry too: the file keeps where the notes stood

        // Each exported note deleted with its own menu.
        for (const NoteData& d : chosen) {
            const QString window = windowOf(d, programWindows().notes);
            QVERIFY2(!window.isEmpty(), qPrintable(d.text));
            const int before = programWindows().notes.size();
            deleteByItsMenu(window);
            QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), before - 1, WindowTimeout);
        }
        QTRY_COMPARE_WITH_TIMEOUT(withoutSyncIds(storedNotes(*m_home)),
                                  QList<NoteData>{seeded.at(1)}, WindowTimeout);

        // Import: the file through the file dialog; the preview shows each note in its colour.
        QVERIFY(chooseExchangeItem(0));
        const QString importDialog = awaitWindow(QStringLiteral("Importieren"));
        QVERIFY(!importDialog.isEmpty());
        keys({QStringLiteral("Tab"), QStringLiteral("space")}); // "Durchsuchen..."
        answerFileDialog(QStringLiteral("Tavlin-Exportdatei öffnen..."), exportPath);
        QVERIFY(!awaitWindow(QStringLiteral("Importieren")).isEmpty());
        keys({QStringLiteral("Tab")});
        // The middle of the preview box, which fills the lower half of the dialog above OK and
        // cancel, below the first line of its text.
        const QRect dialog = windowGeometry(importDialog);
        const QRect preview(dialog.left() + dialog.width() * 45 / 100 - 60,
                            dialog.top() + dialog.height() * 3 / 4 - 20, 120, 40);
        for (int row = 0; row < chosen.size(); ++row) {
            // The row is chosen from the top each time: a key the server drops while the focus
            // settles after the file dialog is sent again, and the selection still ends on row.
            QStringList toRow{QStringLiteral("Home")};
            for (int down = 0; down < row; ++down) {
                toRow.append(QStringLiteral("Down"));
            }
            keys(toRow);
            QElapsedTimer sinceKeys;
            sinceKeys.start();
            const QColor expected = painted(chosen.at(row).color);
            QImage shot;
            const bool shown = QTest::qWaitFor(
                [&] {
                    shot = screenshot(QDir::temp().filePath(
                        QStringLiteral("tavlin-desktop-x11-preview-%1.png").arg(row)));
                    if (shareOf(shot, preview, expected) > 0.6) {
                        return true;
                    }
                    if (sinceKeys.elapsed() > 1500) {
                        keys(toRow);
                        sinceKeys.restart();
                    }
                    return false;
                },
                6000);
            QVERIFY2(shown, qPrintable(QStringLiteral("row %1: the preview is not in %2")
                                           .arg(row)
                                           .arg(expected.name())));
        }
        keys({QStringLiteral("alt+o")});
        QVERIFY(windowGone(QStringLiteral("Importieren")));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 4, WindowTimeout);

        // On screen: every note window in its note's colour.
        QList<NoteData> stored;
        QTRY_COMPARE_WITH_TIMEOUT((stored = storedNotes(*m_home)).size(), 4, WindowTimeout);
        const QStringList windows = programWindows().notes;
        const QImage shot =
            screenshot(QDir::temp().filePath(QStringLiteral("tavlin-desktop-x11-imported.png")));
        for (const NoteData& d : stored) {
            const QString window = windowOf(d, windows);
            QVERIFY2(!window.isEmpty(), qPrintable(d.text));
            QVERIFY2(shareOf(shot, windowGeometry(window), painted(d.color)) > 0.5,
                     qPrintable(d.text));
        }

        // In the store, as saved on the way: the note that stayed, then the three that came back.
        killProgram();
        stored = storedNotes(*m_home);
        QCOMPARE(stored.size(), 4);
        QCOMPARE(withoutSyncId(stored.at(0)), seeded.at(1));
        QCOMPARE(looksOf(stored.mid(1)), looksOf(chosen));
    }

    // A start with export files on the command line while no instance runs imports them into
    // the store: a message box per file says how it went, and no note window ever shows.
    void oneShotImportReportsEachFileAndShowsNoNote_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("imported");
        const QString ok = QStringLiteral("Importieren erfolgreich");
        const QString failed = QStringLiteral("Fehler beim Importieren");
        QTest::newRow("one file") << QStringList{QStringLiteral("zwei.tvl")} << QStringList{ok}
                                  << 2;
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("fehlt.tvl")} << QStringList{failed} << 0;
        QTest::newRow("good, missing, good")
            << QStringList{QStringLiteral("zwei.tvl"), QStringLiteral("fehlt.tvl"),
                           QStringLiteral("eine.tvl")}
            << QStringList{ok, failed, ok} << 3;
    }

    void oneShotImportReportsEachFileAndShowsNoNote()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, boxes);
        QFETCH(int, imported);
        const NoteData before = note(QStringLiteral("Schon da"), NoteColor::Yellow, {100, 100});
        QVERIFY(NoteStore(m_home->storePath()).save({before}));
        const QList<NoteData> two{
            note(QStringLiteral("Grüße an Änne"), NoteColor::Green, {200, 200}, 16, true),
            note(QStringLiteral("Straße fegen"), NoteColor::Blue, {400, 200}, 10, false, true)};
        const QList<NoteData> one{note(QStringLiteral("Öl prüfen"), NoteColor::Red, {600, 200})};
        QCOMPARE(writeExportFile(file(QStringLiteral("zwei.tvl")), two).status,
                 ExportFileWriting::Status::Written);
        QCOMPARE(writeExportFile(file(QStringLiteral("eine.tvl")), one).status,
                 ExportFileWriting::Status::Written);
        QStringList args;
        QList<NoteData> expected{before};
        for (const QString& name : files) {
            args << file(name);
            if (name == QLatin1String("zwei.tvl")) {
                expected += two;
            } else if (name == QLatin1String("eine.tvl")) {
                expected += one;
            }
        }
        QCOMPARE(expected.size(), 1 + imported);

        QVERIFY(startProgram(args));
        QStringList notesSeen;
        QString trayIconSeen;
        auto watch = [&] {
            const Windows w = programWindows();
            notesSeen += w.notes;
            if (!w.trayIcon.isEmpty()) {
                trayIconSeen = w.trayIcon;
            }
        };
        for (const QString& caption : boxes) {
            QString box;
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             watch();
                             return !(box = windowNamed(caption)).isEmpty();
                         },
                         WindowTimeout),
                     qPrintable(caption));
            // Told only once the notes are in the store: a success box never precedes the save.
            QCOMPARE(storedNotes(*m_home), expected);
            xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
            [[maybe_unused]] const bool active = QTest::qWaitFor(
                [&] { return xdo({QStringLiteral("getactivewindow")}) == box; }, 5000);
            keys({QStringLiteral("Return")});
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             watch();
                             return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"),
                                         QStringLiteral("^") + caption + QStringLiteral("$")}) !=
                                    box;
                         },
                         WindowTimeout),
                     qPrintable(caption + QStringLiteral(" did not close")));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                watch();
                return m_program.state() == QProcess::NotRunning;
            },
            WindowTimeout));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
        QVERIFY2(notesSeen.isEmpty(), "a note window was shown");
        QVERIFY2(trayIconSeen.isEmpty(), "a tray icon was shown");
        QCOMPARE(storedNotes(*m_home), expected);
    }

    // Two notes sent by e-mail through the dialog: the desktop's opener gets a mailto: address
    // with the recipient, the subject and both notes in the body, umlauts intact.
    void mailGoesToTheDesktopsOpener()
    {
        // An xdg-open first in the program's path that writes down what it was given.
        const QString bin = file(QStringLiteral("bin"));
        const QString record = file(QStringLiteral("xdg-open.txt"));
        QVERIFY(writeScript(bin + QStringLiteral("/xdg-open"),
                            "#!/bin/sh\n"
                            "printf '%s' \"$1\" > \"$TAVLIN_TEST_RECORD.part\"\n"
                            "mv \"$TAVLIN_TEST_RECORD.part\" \"$TAVLIN_TEST_RECORD\"\n"));
        m_env.insert(QStringLiteral("PATH"), bin + u':' + m_env.value(QStringLiteral("PATH")));
        m_env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);

        const QList<NoteData> seeded{
            note(QStringLiteral("Brötchen holen\r\nund Käse"), NoteColor::Yellow, {60, 120}),
            note(QStringLiteral("Müll rausbringen"), NoteColor::Green, {330, 120}),
            note(QStringLiteral("Zahnarzt: Dienstag 10 Uhr"), NoteColor::Red, {600, 120}),
        };
        QVERIFY(NoteStore(m_home->storePath()).save(seeded));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 3, WindowTimeout);

        const QString recipient = QStringLiteral("jörg.weiß@example.org");
        const QString subject = QStringLiteral("Grüße & Notizen?");
        QVERIFY(chooseExchangeItem(2));
        QVERIFY(!awaitWindow(QStringLiteral("Per E-Mail versenden")).isEmpty());
        type(recipient);
        keys({QStringLiteral("Tab")});
        type(subject);
        // The list is sorted: "Brötchen...", "Müll...", "Zahnarzt..."; the last stays behind.
        keys({QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("space"),
              QStringLiteral("alt+o")});
        QVERIFY(windowGone(QStringLiteral("Per E-Mail versenden")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), WindowTimeout);
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray address = f.readAll();

        // Read by a parser of its own kind: Python's urllib.parse.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!python.isEmpty(), "needs python3");
        const ToolRun parsed = runTool(
            python,
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import json, sys, urllib.parse as p\n"
                 "u = p.urlsplit(sys.argv[1])\n"
                 "q = dict(p.parse_qsl(u.query, keep_blank_values=True, strict_parsing=True))\n"
                 "print(json.dumps({'scheme': u.scheme, 'to': p.unquote(u.path), 'query': q}))\n"),
             QString::fromLatin1(address)});
        QVERIFY2(parsed.exitCode == 0, qPrintable(parsed.output));
        const QJsonObject mail = QJsonDocument::fromJson(parsed.output.toUtf8()).object();
        QCOMPARE(mail.value(QStringLiteral("scheme")).toString(), QStringLiteral("mailto"));
        QCOMPARE(mail.value(QStringLiteral("to")).toString(), recipient);
        const QJsonObject query = mail.value(QStringLiteral("query")).toObject();
        QCOMPARE(query.keys(), QStringList({QStringLiteral("Body"), QStringLiteral("Subject")}));
        QCOMPARE(query.value(QStringLiteral("Subject")).toString(), subject);
        const QString body = query.value(QStringLiteral("Body")).toString();
        QVERIFY2(body.contains(seeded.at(0).text), qPrintable(body));
        QVERIFY2(body.contains(seeded.at(1).text), qPrintable(body));
        QVERIFY2(!body.contains(QStringLiteral("Zahnarzt")), qPrintable(body));
        QVERIFY(body.indexOf(QStringLiteral("Brötchen")) < body.indexOf(QStringLiteral("Müll")));

        // Qt's own reading of the address agrees.
        const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.path(QUrl::FullyDecoded), recipient);
        const QUrlQuery qtQuery(url);
        QCOMPARE(qtQuery.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(qtQuery.queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded), body);
    }

    // With the program running, a .tvl file opened by the desktop's opener (through the file
    // type the program registered at its start) and one given to a second start both end up in
    // the running instance: their notes appear on screen and in the store, and the second
    // process ends at once.
    void filesOpenedLaterGoToTheRunningInstance()
    {
        for (const char* tool :
             {"xdg-open", "mimetype", "update-desktop-database", "update-mime-database"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        }
        const QList<NoteData> byOpener{
            note(QStringLiteral("Vom Dateimanager: Öffnungszeiten"), NoteColor::Blue, {60, 400})};
        const QList<NoteData> bySecondStart{
            note(QStringLiteral("Zweiter Start: Kühlschrank"), NoteColor::Red, {400, 400}),
            note(QStringLiteral("Zweiter Start: Fußball"), NoteColor::Green, {700, 400})};
        const QString openerFile = file(QStringLiteral("geöffnet.tvl"));
        const QString secondFile = file(QStringLiteral("zweiter-start.tvl"));
        QCOMPARE(writeExportFile(openerFile, byOpener).status, ExportFileWriting::Status::Written);
        QCOMPARE(writeExportFile(secondFile, bySecondStart).status,
                 ExportFileWriting::Status::Written);

        QVERIFY(startProgram());
        QTRY_VERIFY_WITH_TIMEOUT(!programWindows().trayIcon.isEmpty(), WindowTimeout);
        // The registration at start-up brings the user's databases up to date in the background.
        const QString data = m_env.value(QStringLiteral("XDG_DATA_HOME"));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(data + QStringLiteral("/applications/mimeinfo.cache")),
            WindowTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QStringLiteral("/mime/globs2")),
                                 WindowTimeout);
        const ToolRun type =
            runTool(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("filetype"), openerFile}, m_env);
        QCOMPARE(type.output, QLatin1String(DesktopEntry::ExportMimeType));

        const ToolRun open =
            runTool(QStringLiteral("xdg-open"), {openerFile}, m_env, WindowTimeout);
        QVERIFY2(open.exitCode == 0, qPrintable(open.output));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 1, WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(looksOf(storedNotes(*m_home)), looksOf(byOpener), WindowTimeout);

        QProcess second;
        second.setProcessEnvironment(m_env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(TAVLIN_EXECUTABLE), {secondFile});
        QVERIFY(second.waitForFinished(WindowTimeout));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(m_program.state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 3, WindowTimeout);
        // No message box for files that arrived.
        QVERIFY2(programWindows().captions.isEmpty(),
                 qPrintable(programWindows().captions.join(u',')));

        killProgram();
        QCOMPARE(looksOf(storedNotes(*m_home)), looksOf(byOpener + bySecondStart));
    }

    // "Beim Anmelden starten" writes an autostart entry that the desktop's checker accepts and
    // its launcher starts the program from; chosen again, the entry goes. The switch is stored.
    void startAtLogOnIsSwitchedFromTheMenu()
    {
        const QString entry = m_env.value(QStringLiteral("XDG_CONFIG_HOME")) +
                              QStringLiteral("/autostart/tavlin.desktop");
        QVERIFY(startProgram());
        QVERIFY(openTrayMenu());
        chooseFromTheEnd(4);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry), WindowTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(storedAutostart(*m_home), WindowTimeout);
        const ToolRun valid = runTool(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(valid.exitCode == 0 && valid.output.isEmpty(), qPrintable(valid.output));

        // The desktop's launcher starts the program from the entry after the next log-on: the
        // old instance is gone (killed, so only what it saved counts).
        killProgram();
        QVERIFY(QFileInfo::exists(entry));
        QVERIFY(storedAutostart(*m_home));
        const ToolRun launch =
            runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, m_env);
        QVERIFY2(launch.exitCode == 0, qPrintable(launch.output));
        QTRY_VERIFY_WITH_TIMEOUT(!programWindows().trayIcon.isEmpty(), WindowTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(lockOwner() > 0, WindowTimeout);
        const qint64 launched = lockOwner();
        const ToolRun exe =
            runTool(QStringLiteral("readlink"), {QStringLiteral("/proc/%1/exe").arg(launched)});
        QCOMPARE(exe.output, QFileInfo(QStringLiteral(TAVLIN_EXECUTABLE)).canonicalFilePath());

        // Chosen again in the launched program: the entry goes, and the switch is stored off.
        QVERIFY(openTrayMenu());
        chooseFromTheEnd(4);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(entry), WindowTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!storedAutostart(*m_home), WindowTimeout);
        QVERIFY(openTrayMenu());
        chooseFromTheEnd(1); // "Beenden"
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(launched), WindowTimeout);
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(!storedAutostart(*m_home));
    }
};

TAVLIN_TEST_MAIN(tst_DesktopX11)
#include "tst_desktop_x11.moc"
