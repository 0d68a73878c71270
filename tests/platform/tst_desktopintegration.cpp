// Autostart and the export file type, as the desktop sees them: the entries pass the desktop's own
// checker, its tools name the file type, and opening a .tvl file with the desktop's opener starts
// the program with the command line that imports it. "The program" here is a small script that
// writes down how it was started.
#include "app/commandline.h"
#include "platform/autostart.h"
#include "platform/desktopentry.h"
#include "platform/filetyperegistration.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Outcome of one tool run. exitCode stays -1 unless the tool ended by itself, so a check for 0
// fails alike for a crash, a timeout and a tool that could not be started.
struct Run {
    int exitCode = -1;
    QString output;
};

// Blocks until the tool ends, for 30 seconds at most. The default environment is read anew at each
// call, so a variable changed with qputenv() reaches the next tool.
Run runTool(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Errors and warnings land in the same output, so an empty output means that the tool had
    // nothing to say on either stream.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        // The second wait lets the killed process end before QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("(did not end)")};
    }
    // After a crash exitCode() means nothing, so it is replaced by -1. The output is trimmed so
    // that it can be compared without the tool's final line break.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll()).trimmed()};
}

// Looks along the current PATH of this process, so the answer follows any change a test makes to
// PATH.
bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// A program that writes its own path and its arguments, NUL-separated, to $TAVLIN_TEST_RECORD.
void makeRecorder(const QString& path)
{
    // The folder can be more than one level deep: "Meine Programme/Tavlin für Jörg" needs two.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The record is written under a second name and then renamed, so recorded(), which waits only
    // for the file to exist, does not read half a record. A start with the argument x gives the
    // program path, NUL, x, NUL.
    f.write("#!/bin/sh\n"
            "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
            " > \"$TAVLIN_TEST_RECORD.part\"\n"
            "mv \"$TAVLIN_TEST_RECORD.part\" \"$TAVLIN_TEST_RECORD\"\n");
    f.close();
    // Set after close(), when the script's text is written out. Without the execute permission the
    // desktop tools could not start it.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadOther | QFile::ExeOther));
}

// The recorded command line (program first), or "(not started)".
QStringList recorded(const QString& recordPath)
{
    // The opener can return before the program it started has written anything, so the record is
    // waited for, up to 15 seconds.
    if (!QTest::qWaitFor([&] { return QFile::exists(recordPath); }, 15000)) {
        return {QStringLiteral("(not started)")};
    }
    QFile f(recordPath);
    if (!f.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("(unreadable)")};
    }
    QByteArray data = f.readAll();
    f.close();
    // The tests use the same record path, so a record left here would be taken for the next
    // start's.
    QFile::remove(recordPath);
    // Each argument ends with NUL, so splitting as it stands would add an empty argument at the
    // end. Only one NUL is taken off: "a", NUL, NUL still gives "a" and an empty last argument.
    if (data.endsWith('\0')) {
        data.chop(1);
    }
    QStringList out;
    for (const QByteArray& part : data.split('\0')) {
        out.append(QString::fromUtf8(part));
    }
    return out;
}

// Returns the raw value of the first matching key in the group, with quotes and escapes left in,
// or an empty string if there is none. The group matters because Exec stands in both "Desktop
// Entry" and "Desktop Action print".
QString valueOf(const QString& entryText, const QString& group, const QString& key)
{
    bool inGroup = false;
    for (const QString& line : entryText.split(u'\n')) {
        if (line.startsWith(u'[')) {
            // Any header switches the state, so the keys of a following group are not taken for
            // this one's.
            inGroup = line == u'[' + group + u']';
        } else if (inGroup && line.startsWith(key + u'=')) {
            // Skips the key and its equals sign: for "Exec=/opt/Tavlin/tavlin %f" the value starts
            // at position 5.
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

// A file that cannot be opened reads as empty text, so a comparison with an expected value then
// fails.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each test registers a program path and looks at the files and at what the desktop tools make of
// them. m_dir lives as long as the test object and keeps the recorder scripts and sample files,
// while the registered files are cleared after every test by cleanup().
class tst_DesktopIntegration : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString dataHome() const { return qEnvironmentVariable("XDG_DATA_HOME"); }

    // The spy is made before start() so that it is connected in time. wait() counts only signals
    // that arrive while it waits, so finished() has to come after start() has returned, even when
    // nothing can be registered. A failed check here leaves only this helper, and the calling test
    // goes on.
    void registerAndWait(const QString& program, FileTypeRegistration& registration)
    {
        Q_UNUSED(program);
        QSignalSpy done(&registration, &FileTypeRegistration::finished);
        registration.start();
        QVERIFY(done.wait(30000));
        QVERIFY(registration.isFinished());
    }

private slots:
    // Runs after every test function and every data row, so each one begins with no entry, no MIME
    // package and no databases. The checks for missing files and the "first start" row depend on
    // that.
    void cleanup()
    {
        QDir(dataHome()).removeRecursively();
        QDir().mkpath(dataHome());
        QFile::remove(Autostart::entryPath());
    }

    // The folder becomes part of the program path and so has to survive the quoting of the Exec
    // line. Rows with launchable set to false are only checked by the validator.
    void autostartEntryStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("launchable");
        QTest::newRow("plain") << QStringLiteral("bin") << true;
        QTest::newRow("spaces and umlauts")
            << QStringLiteral("Meine Programme/Tavlin für Jörg") << true;
        QTest::newRow("shell characters")
            << QStringLiteral("a $HOME `x` \"q\" 'p' & b; (c) #d *?~") << true;
        QTest::newRow("backslash") << QStringLiteral("back\\slash \\\\ two") << true;
        // Written as the format asks ("%%"), but GLib looks for the program before it undoes
        // "%%", so gio does not start it.
        QTest::newRow("percent") << QStringLiteral("100% %f %u") << false;
    }

    void autostartEntryStartsTheProgram()
    {
        QFETCH(QString, folder);
        const QString program = m_dir.filePath(folder + QStringLiteral("/tavlin"));
        // The script must be there before gio is asked to launch the entry, as GLib looks for the
        // program first.
        makeRecorder(program);
        Autostart autostart(program);
        QVERIFY(autostart.setEnabled(true));
        QVERIFY(autostart.isEnabled());
        const QString entry = Autostart::entryPath();
        QCOMPARE(entry, qEnvironmentVariable("XDG_CONFIG_HOME") +
                            QStringLiteral("/autostart/tavlin.desktop"));
        QVERIFY(QFile::exists(entry));

        const Run check = runTool(QStringLiteral("desktop-file-validate"), {entry});
        // The validator can print warnings and still return 0, so the output has to be empty as
        // well.
        QVERIFY2(check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));

        QFETCH(bool, launchable);
        // The entry has been written and validated by now; only the start is left out for this
        // row.
        if (!launchable) {
            return;
        }
        if (!haveTool("gio")) {
            QSKIP("gio (Debian libglib2.0-bin) is not installed: the entry is not started.");
        }
        const QString record = m_dir.filePath(QStringLiteral("record"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set only for the tool, which hands its environment on to the recorder it starts.
        env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);
        const Run launch = runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, env);
        // The exit code tells only that gio was content; the record shows which command line
        // arrived.
        QVERIFY2(launch.exitCode == 0, qPrintable(launch.output));
        // Started as itself, with no arguments: a normal start.
        QCOMPARE(recorded(record), QStringList{program});
    }

    // Follows the entry through on, off and off again, then checks that restoring the flag leaves
    // the file alone in both directions. Nothing is started here, so the program need not exist.
    void autostartEntryIsThereExactlyWhileSwitchedOn()
    {
        const QString entry = Autostart::entryPath();
        Autostart autostart(QStringLiteral("/usr/bin/tavlin"));
        QVERIFY(!autostart.isEnabled());
        QVERIFY(autostart.setEnabled(true));
        QVERIFY(QFile::exists(entry));
        QVERIFY(autostart.setEnabled(false));
        QVERIFY(!autostart.isEnabled());
        QVERIFY(!QFile::exists(entry));
        QVERIFY(autostart.setEnabled(false)); // off again: nothing to remove
        QVERIFY(!QFile::exists(entry));

        // At start-up the stored flag is taken as it is: the entry is neither written nor removed.
        Autostart restored(QStringLiteral("/usr/bin/tavlin"));
        restored.restoreFlag(true);
        QVERIFY(restored.isEnabled());
        QVERIFY(!QFile::exists(entry));
        // The flag is already true at this point, yet the file is missing. setEnabled(true) must
        // therefore write the entry whatever the flag says; returning early on an unchanged flag
        // would fail the check below.
        QVERIFY(restored.setEnabled(true));
        restored.restoreFlag(false);
        QVERIFY(QFile::exists(entry));
    }

    // The odd row puts a space, a dollar sign and brackets into the program path, and a leading
    // dash, an ampersand and a percent sign into the file name. A percent sign is left out of the
    // program path, since gio would not start that one.
    void exportFilesOpenWithTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral("bin") << QStringLiteral("Notizen.tvl");
        QTest::newRow("odd names") << QStringLiteral("Meine Programme/$x (1)")
                                   << QStringLiteral("-Notizen für den März & 100%.tvl");
    }

    // Goes the whole way from registration to import: the files are written, the databases are
    // built, gio names the type, gio opens the file, and decideRun() is given exactly the
    // arguments that arrived.
    void exportFilesOpenWithTheProgram()
    {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        for (const char* tool : {"update-mime-database", "update-desktop-database", "gio"}) {
            if (!haveTool(tool)) {
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (Debian shared-mime-info, "
                                                "desktop-file-utils, libglib2.0-bin).")
                                     .arg(QLatin1String(tool))));
            }
        }
        const QString program = m_dir.filePath(folder + QStringLiteral("/tavlin"));
        makeRecorder(program);
        FileTypeRegistration registration(program);
        registerAndWait(program, registration);
        QVERIFY(registration.filesWritten());

        const QString entry = FileTypeRegistration::applicationEntryPath();
        QCOMPARE(entry, dataHome() + QStringLiteral("/applications/tavlin.desktop"));
        const Run check = runTool(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));
        QVERIFY(QFile::exists(dataHome() + QStringLiteral("/mime/packages/tavlin.xml")));
        // This cache and the next are made by the update tools, not by the registration itself. As
        // cleanup() emptied the folder before, their presence shows that both tools ran.
        QVERIFY(QFile::exists(dataHome() + QStringLiteral("/mime/mime.cache")));
        QVERIFY(QFile::exists(dataHome() + QStringLiteral("/applications/mimeinfo.cache")));
        QVERIFY(QFile::exists(dataHome() + QStringLiteral("/icons/hicolor/48x48/apps/tavlin.png")));

        const QString file = m_dir.filePath(QStringLiteral("Ablage/") + fileName);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(45, '\1')); // any content: the name decides
        f.close();

        const Run filetype =
            runTool(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                            QStringLiteral("standard::content-type"), file});
        // gio info prints other lines before the attribute, so only the end of the output is
        // compared.
        QVERIFY2(filetype.output.endsWith(QLatin1String(DesktopEntry::ExportMimeType)),
                 qPrintable(filetype.output));

        // The desktop's opener starts the program with the file alone: it imports it.
        const QString record = m_dir.filePath(QStringLiteral("record"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);
        const Run open = runTool(QStringLiteral("gio"), {QStringLiteral("open"), file}, env);
        QVERIFY2(open.exitCode == 0, qPrintable(open.output));
        const QStringList started = recorded(record);
        // The path arrives as one argument, undivided at its spaces. It is absolute, so the
        // leading dash of the file name does not stand at the start of the argument.
        QCOMPARE(started, QStringList({program, file}));
        // mid(1) drops the program path, which decideRun() does not take. The same arguments give
        // ImportOnce with false and HandOver with true.
        QCOMPARE(decideRun(started.mid(1), false),
                 (RunDecision{RunMode::ImportOnce, QStringList{file}}));
        QCOMPARE(decideRun(started.mid(1), true),
                 (RunDecision{RunMode::HandOver, QStringList{file}}));

        // The print action passes the print marker before the file.
        const QString text = readText(entry);
        QCOMPARE(valueOf(text, QStringLiteral("Desktop Action print"), QStringLiteral("Name")),
                 QStringLiteral("Notizen drucken..."));
        // The expected line is built from the main Exec line, so the program path carries the same
        // quoting in both: "/opt/Tavlin/tavlin %f" would become "/opt/Tavlin/tavlin [print] %f".
        QCOMPARE(valueOf(text, QStringLiteral("Desktop Action print"), QStringLiteral("Exec")),
                 valueOf(text, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"))
                     .replace(QStringLiteral(" %f"), QStringLiteral(" [print] %f")));
        // Even with true, which gave HandOver for the bare file, the marker leads to PrintOnce,
        // and it is not passed on among the files.
        QCOMPARE(decideRun({QStringLiteral("[print]"), file}, true),
                 (RunDecision{RunMode::PrintOnce, QStringList{file}}));
    }

    // Asks two independent readers of the MIME data, xdg-mime and Qt, so that the package is not
    // just right for one of them.
    void theDesktopToolsNameTheFileType()
    {
        if (!haveTool("update-mime-database") || !haveTool("xdg-mime") || !haveTool("mimetype")) {
            QSKIP("Needs update-mime-database, xdg-mime and mimetype (Debian shared-mime-info, "
                  "xdg-utils, libfile-mimeinfo-perl).");
        }
        FileTypeRegistration registration(QStringLiteral("/usr/bin/tavlin"));
        registerAndWait(QStringLiteral("/usr/bin/tavlin"), registration);
        const QString file = m_dir.filePath(QStringLiteral("x.tvl"));
        QFile f(file);
        // The file stays empty, so only the name pattern can decide its type.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keeps xdg-mime from choosing the tools of the desktop the tests happen to run on.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        const Run query = runTool(QStringLiteral("xdg-mime"),
                                  {QStringLiteral("query"), QStringLiteral("filetype"), file}, env);
        QCOMPARE(query.output, QLatin1String(DesktopEntry::ExportMimeType));
        const Run defaultApp = runTool(QStringLiteral("xdg-mime"),
                                       {QStringLiteral("query"), QStringLiteral("default"),
                                        QLatin1String(DesktopEntry::ExportMimeType)},
                                       env);
        // xdg-mime answers with the name of the entry, not with its path.
        QCOMPARE(defaultApp.output, QStringLiteral("tavlin.desktop"));

        // Qt reads the type in this process, which also shows the description and the name pattern
        // from the package.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
        QCOMPARE(type.name(), QLatin1String(DesktopEntry::ExportMimeType));
        QCOMPARE(type.comment(), QStringLiteral("Exportierte Tavlin-Notizen"));
        QCOMPARE(type.globPatterns(), QStringList{QStringLiteral("*.tvl")});
    }

    void xdgOpenWithoutADesktopStartsTheImport()
    {
        if (!haveTool("xdg-open") || !haveTool("mimetype") ||
            !haveTool("update-desktop-database")) {
            QSKIP("Needs xdg-open, mimetype and update-desktop-database (Debian xdg-utils, "
                  "libfile-mimeinfo-perl, desktop-file-utils).");
        }
        // xdg-open without a desktop takes the first word of the Exec line as it stands, so it
        // opens with a program path that needs no quotes.
        const QString program = m_dir.filePath(QStringLiteral("plain/tavlin"));
        makeRecorder(program);
        FileTypeRegistration registration(program);
        registerAndWait(program, registration);
        // The spaces are in the file name only: the program path must do without quotes, but the
        // file still has to arrive as one argument.
        const QString file = m_dir.filePath(QStringLiteral("Ablage/Notizen vom Mai.tvl"));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        const QString record = m_dir.filePath(QStringLiteral("record"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);
        // With both variables gone xdg-open does not take the session's desktop from them and hand
        // the file to that desktop's own opener.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":98")); // only looked at, not used
        const Run open = runTool(QStringLiteral("xdg-open"), {file}, env);
        QVERIFY2(open.exitCode == 0, qPrintable(open.output));
        QCOMPARE(recorded(record), QStringList({program, file}));
    }

    // Registration has two parts, the files and the databases built from them. With no tool to be
    // found the second part falls away, but the run must still finish and report the files as
    // written.
    void withoutTheToolsTheFilesAreStillWritten()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir emptyBin;
        // An empty folder is the whole PATH, so neither update tool can be found.
        qputenv("PATH", emptyBin.path().toUtf8());
        FileTypeRegistration registration(QStringLiteral("/opt/Tavlin/tavlin"));
        registerAndWait(QStringLiteral("/opt/Tavlin/tavlin"), registration);
        // Put back before the checks, because a failing QVERIFY leaves the test at once and the
        // later tests need the real tools.
        qputenv("PATH", path);
        QVERIFY(registration.filesWritten());
        QVERIFY(QFile::exists(FileTypeRegistration::applicationEntryPath()));
        QVERIFY(QFile::exists(FileTypeRegistration::mimePackagePath()));
        // No database means that no tool was run by some other way.
        QVERIFY(!QFile::exists(dataHome() + QStringLiteral("/mime/mime.cache")));
        // This path has no special characters, so it stands in the Exec line without quotes.
        QCOMPARE(valueOf(readText(FileTypeRegistration::applicationEntryPath()),
                         QStringLiteral("Desktop Entry"), QStringLiteral("Exec")),
                 QStringLiteral("/opt/Tavlin/tavlin %f"));
    }

    // The tools are replaced by scripts that sleep for 60 seconds. That is longer than the 30
    // seconds registerAndWait() allows, so the test passes only if the registration ends them
    // itself.
    void aHangingToolIsEndedAndStartUpGoesOn()
    {
        QTemporaryDir bin;
        for (const char* name : {"update-mime-database", "update-desktop-database"}) {
            QFile tool(bin.filePath(QString::fromLatin1(name)));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            // With exec the shell turns into sleep, so ending the tool ends the sleep too.
            // Otherwise sleep would live on as a child of the ended shell.
            tool.write("#!/bin/sh\nexec sleep 60\n");
            tool.close();
            QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        // The folder goes in front, so these scripts hide the real tools. The old PATH stays
        // behind it because the scripts need sleep.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        FileTypeRegistration registration(QStringLiteral("/opt/Tavlin/tavlin"));
        registration.setToolTimeout(300);
        registerAndWait(QStringLiteral("/opt/Tavlin/tavlin"), registration);
        qputenv("PATH", path);
        QVERIFY(registration.filesWritten());
    }

    // The desktop's databases are made again only when they do not know what the program
    // wrote: tools that log their runs and make their database as the real ones do.
    void theToolsRunOnlyWhenTheirDatabaseIsOutOfDate_data()
    {
        // The first column says what happens between an earlier registration and the one under
        // test; empty means that there was no earlier one. The second lists the tools that must
        // run, in order.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("expected");
        const QString mime = QStringLiteral("update-mime-database");
        const QString desktop = QStringLiteral("update-desktop-database");
        QTest::newRow("first start") << QString() << QStringList({mime, desktop});
        QTest::newRow("nothing changed") << QStringLiteral("start") << QStringList();
        // Only the application entry depends on the program path, so the MIME database is still up
        // to date.
        QTest::newRow("program moved") << QStringLiteral("move") << QStringList({desktop});
        QTest::newRow("MIME database gone")
            << QStringLiteral("remove mime.cache") << QStringList({mime});
        QTest::newRow("desktop database older than the entry")
            << QStringLiteral("age mimeinfo.cache") << QStringList({desktop});
    }

    void theToolsRunOnlyWhenTheirDatabaseIsOutOfDate()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, expected);
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("runs.log"));
        const QList<std::pair<const char*, const char*>> tools = {
            {"update-mime-database", "mime.cache"}, {"update-desktop-database", "mimeinfo.cache"}};
        for (const auto& [name, database] : tools) {
            QFile tool(bin.filePath(QString::fromLatin1(name)));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            // The script logs its name, then creates the database in the folder given as its first
            // argument, such as mime.cache in the mime folder. The three values are filled in by
            // one arg() call, so a percent sign in the log path is not taken for a place marker.
            tool.write(QStringLiteral("#!/bin/sh\necho %1 >> '%2'\n: > \"$1/%3\"\n")
                           .arg(QLatin1String(name), log, QLatin1String(database))
                           .toUtf8());
            tool.close();
            QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        const QString program = QStringLiteral("/opt/Tavlin/tavlin");
        // Returns the tools run since the last call and deletes the log, so each call starts
        // afresh. No log means that no tool ran and gives an empty list.
        auto runs = [&] {
            QFile f(log);
            const QString text =
                f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            QFile::remove(log);
            return text.split(u'\n', Qt::SkipEmptyParts);
        };
        QString startedAs = program;
        if (!before.isEmpty()) {
            FileTypeRegistration first(program);
            registerAndWait(program, first);
            // Throws away the runs of the preparing registration, which would otherwise be counted
            // with those under test.
            runs();
            if (before == QLatin1String("move")) {
                startedAs = QStringLiteral("/opt/Tavlin-2/tavlin");
            } else if (before.startsWith(QLatin1String("remove "))) {
                // Takes off the seven characters of "remove ", which leaves "mime.cache".
                QVERIFY(QFile::remove(dataHome() + QStringLiteral("/mime/") + before.mid(7)));
            } else if (before.startsWith(QLatin1String("age "))) {
                // Takes off the four characters of "age ", which leaves "mimeinfo.cache". The file
                // has to be open for its time to be set, and ReadWrite keeps its content.
                QFile database(dataHome() + QStringLiteral("/applications/") + before.mid(4));
                QVERIFY(database.open(QIODevice::ReadWrite));
                // One day back makes the database clearly older than the entry written a moment
                // ago, however coarse the file times are.
                QVERIFY(database.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                             QFileDevice::FileModificationTime));
            }
        }
        FileTypeRegistration registration(startedAs);
        registerAndWait(startedAs, registration);
        qputenv("PATH", path);
        QVERIFY(registration.filesWritten());
        QCOMPARE(runs(), expected);
    }

    // A line break would end the Exec line in the middle of the path, so neither class may write
    // an entry. The registration still has to emit finished(), and filesWritten() then tells that
    // nothing was registered.
    void aProgramPathNoExecLineCanCarryIsNotRegistered()
    {
        FileTypeRegistration registration(QStringLiteral("/opt/zwei\nZeilen/tavlin"));
        registerAndWait(QString(), registration);
        QVERIFY(!registration.filesWritten());
        QVERIFY(!QFile::exists(FileTypeRegistration::applicationEntryPath()));
        Autostart autostart(QStringLiteral("/opt/zwei\nZeilen/tavlin"));
        QVERIFY(!autostart.setEnabled(true));
        QVERIFY(!QFile::exists(Autostart::entryPath()));
    }
};

int main(int argc, char** argv)
{
    // Must come first: cleanup() deletes the whole folder that XDG_DATA_HOME names, so the
    // variable has to point away from the user's own data before a test runs.
    TestEnv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlin"));
    tst_DesktopIntegration tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_desktopintegration.moc"
