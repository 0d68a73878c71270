// Autostart and the export file type, as the desktop sees them: the entries pass the desktop's own
// checker, its tools name the file type, and opening a .tvl file with the desktop's opener starts
// the program with the command line that imports it; the copies in the home are written only
// where the system's own entry does not name the program, and a file the user changed stays.
// "The program" here is a small script that writes down how it was started; the system's data
// folders are temporary folders put first in XDG_DATA_DIRS.
#include "app/commandline.h"
#include "platform/autostart.h"
#include "platform/desktopentry.h"
#include "platform/filetyperegistration.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The result of one finished tool. The exit code is -1 unless the tool ended by itself, so a
// comparison with 0 covers a failed start, a crash and a time-out alike.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a tool to its end and returns what it wrote to both output channels, so that a warning on
// the error channel is seen too. The default environment is read anew at each call and thus holds
// what the test has set with qputenv() up to then.
Run runTool(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A tool that could not be started also comes through here, not only one that takes longer
    // than 30 seconds.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed process to be gone, because a QProcess should not be destroyed
        // while its process still runs.
        p.waitForFinished();
        return {-1, QStringLiteral("(did not end)")};
    }
    // After a crash exitCode() means nothing, so it is replaced by -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll()).trimmed()};
}

// Searches the PATH of this process, so the answer changes when a test has changed PATH.
bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// A program that writes its own path and its arguments, NUL-separated, to $TAVLIN_TEST_RECORD.
void makeRecorder(const QString& path)
{
    // QVERIFY leaves only this helper when it fails; the calling test is marked as failed but runs
    // on. It also needs a function that returns nothing, which is why the helpers that check are
    // void.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The record is written under another name and then renamed. The reader waits only for the
    // final name to appear, so it cannot find a half-written record.
    f.write("#!/bin/sh\n"
            "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
            " > \"$TAVLIN_TEST_RECORD.part\"\n"
            "mv \"$TAVLIN_TEST_RECORD.part\" \"$TAVLIN_TEST_RECORD\"\n");
    // Closed before any start, since Linux refuses to run a file that is still open for writing.
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadOther | QFile::ExeOther));
}

// The recorded command line (program first), or "(not started)".
QStringList recorded(const QString& recordPath)
{
    // The tool that starts the program may return before the program has written anything, so the
    // record is waited for, up to 15 seconds.
    if (!QTest::qWaitFor([&] { return QFile::exists(recordPath); }, 15000)) {
        return {QStringLiteral("(not started)")};
    }
    QFile f(recordPath);
    if (!f.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("(unreadable)")};
    }
    QByteArray data = f.readAll();
    f.close();
    // Removed after reading, so that the next call waits for the next start instead of returning
    // this one again.
    QFile::remove(recordPath);
    // Each part ends with NUL, so splitting as it stands would add an empty last part. Only one is
    // cut off: "p", NUL, NUL becomes "p" and an empty argument, which is then kept.
    if (data.endsWith('\0')) {
        data.chop(1);
    }
    QStringList out;
    for (const QByteArray& part : data.split('\0')) {
        out.append(QString::fromUtf8(part));
    }
    return out;
}

// Returns the first value of a key within one group, as it stands in the file, without undoing
// escapes. The key appears in several groups ("Name", "Exec"), so the group has to match first. A
// missing key gives an empty text.
QString valueOf(const QString& entryText, const QString& group, const QString& key)
{
    bool inGroup = false;
    for (const QString& line : entryText.split(u'\n')) {
        if (line.startsWith(u'[')) {
            // Each heading sets the flag anew, so it also ends the wanted group when another
            // begins.
            inGroup = line == u'[' + group + u']';
        } else if (inGroup && line.startsWith(key + u'=')) {
            // The comparison included the equals sign, so "Name" does not match the line
            // "Name[de]=...".
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

// A file that cannot be opened gives an empty text, so a comparison with the expected content
// fails without a check of its own.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates the folders on the way and replaces what the file held. The content reaches the disk
// when the QFile is destroyed at the end, so callers can read it back at once.
void writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// Every file below a folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files are listed too, so that a leftover with a dot in front of its name is not
    // overlooked.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    // The iterator gives no fixed order, and the callers compare whole lists.
    files.sort();
    return files;
}

// A system data folder (as a package fills <prefix>/share) with the program's entry and,
// unless told otherwise, its file type.
void installSystemEntry(const QString& share, const QString& entry, bool withFileType = true)
{
    writeFile(share + QStringLiteral("/applications/tavlin.desktop"), entry.toUtf8());
    if (withFileType) {
        writeFile(share + QStringLiteral("/mime/packages/tavlin.xml"),
                  DesktopEntry::mimePackage().toUtf8());
    }
}

// What versions before the translated entries wrote at every start.
QString germanOnlyEntry(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tavlin\n"
                          "Comment=Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm.\n"
                          "Icon=tavlin\n"
                          "Exec=%1 %f\n"
                          "Terminal=false\n"
                          "StartupNotify=false\n"
                          "Categories=Utility;\n"
                          "MimeType=application/x-tavlin-export;\n"
                          "Actions=print;\n"
                          "\n"
                          "[Desktop Action print]\n"
                          "Name=Notizen drucken...\n"
                          "Exec=%1 [print] %f\n")
        .arg(program);
}

// The file type that belongs to germanOnlyEntry(): the text without a language is German as well,
// where the present one is English.
constexpr char GermanOnlyMimePackage[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-tavlin-export\">\n"
    "    <comment>Exportierte Tavlin-Notizen</comment>\n"
    "    <comment xml:lang=\"de\">Exportierte Tavlin-Notizen</comment>\n"
    "    <icon name=\"tavlin\"/>\n"
    "    <glob pattern=\"*.tvl\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

} // namespace

// The tests share one data folder, one autostart entry and the process environment. Each may
// change them freely, because cleanup() sets them back after every data row. The temporary folder
// m_dir is not emptied between rows, so files left there can meet those of the next row.
class tst_DesktopIntegration : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Both variables are read when the object is made, before a test can change them. Later code
    // builds on these values and not on the present environment, so changes do not pile up from
    // test to test.
    const QByteArray m_dataDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray m_path = qgetenv("PATH");

    QString dataHome() const { return qEnvironmentVariable("XDG_DATA_HOME"); }

    // The desktop's system data folders: these first, then the machine's.
    void useSystemFolders(const QStringList& shares)
    {
        // Setting the variable replaces the built-in default, so where it was unset the two
        // standard folders are written out. Otherwise the machine's own file types would be
        // missing.
        const QByteArray machine =
            m_dataDirs.isEmpty() ? QByteArray("/usr/local/share:/usr/share") : m_dataDirs;
        // The order decides: where two folders hold an entry of the same name, the earlier one
        // counts. With no folders given, the machine's own stand alone.
        qputenv("XDG_DATA_DIRS",
                shares.isEmpty() ? machine : shares.join(u':').toUtf8() + ':' + machine);
    }

    // Runs one registration to its end, as a start of the program would. The program path is not
    // used here; the registration already holds it.
    void registerAndWait(const QString& program, FileTypeRegistration& registration)
    {
        Q_UNUSED(program);
        QSignalSpy done(&registration, &FileTypeRegistration::finished);
        registration.start();
        // wait() counts only a signal that arrives while it runs. start() must therefore report
        // its end from the event loop, even when there is nothing to do, or this would run into
        // the time limit.
        QVERIFY(done.wait(30000));
        QVERIFY(registration.isFinished());
    }

private slots:
    // Qt Test calls this after each row, also after a failed or skipped one, so a test may return
    // early without tidying up.
    void cleanup()
    {
        // If the variable was unset it is now empty, which the desktop's rules treat the same way.
        qputenv("XDG_DATA_DIRS", m_dataDirs);
        qputenv("PATH", m_path);
        // Deletes whatever XDG_DATA_HOME names. This is the reason main() has the user folders
        // isolated before anything else.
        QDir(dataHome()).removeRecursively();
        QDir().mkpath(dataHome());
        // The autostart entry lies in the configuration folder, so clearing the data folder does
        // not reach it.
        QFile::remove(Autostart::entryPath());
    }

    void autostartEntryStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("launchable");
        QTest::newRow("plain") << QStringLiteral("bin") << true;
        QTest::newRow("spaces and umlauts")
            << QStringLiteral("Meine Programme/Tavlin für Jörg") << true;
        // These characters need quoting or escaping in an Exec line. If one were missed, the entry
        // would name another program or pass extra arguments.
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
        makeRecorder(program);
        Autostart autostart(program);
        QVERIFY(autostart.setEnabled(true));
        QVERIFY(autostart.isEnabled());
        const QString entry = Autostart::entryPath();
        QCOMPARE(entry, qEnvironmentVariable("XDG_CONFIG_HOME") +
                            QStringLiteral("/autostart/tavlin.desktop"));
        QVERIFY(QFile::exists(entry));

        const Run check = runTool(QStringLiteral("desktop-file-validate"), {entry});
        // The validator can print warnings and still end with 0, so its output has to be empty as
        // well.
        QVERIFY2(check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));
        // Read back, the entry names the program it was written for.
        const QString text = readText(entry);
        // TryExec holds the path without the quoting of Exec. Both have to lead back to the same
        // program.
        QCOMPARE(DesktopEntry::value(text, QStringLiteral("TryExec")), program);
        QCOMPARE(DesktopEntry::programOfExec(DesktopEntry::value(text, QStringLiteral("Exec"))),
                 program);

        QFETCH(bool, launchable);
        // The percent row ends here: what the entry says has been checked, and only the start is
        // left out.
        if (!launchable) {
            return;
        }
        if (!haveTool("gio")) {
            QSKIP("gio (Debian libglib2.0-bin) is not installed: the entry is not started.");
        }
        const QString record = m_dir.filePath(QStringLiteral("record"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable reaches the script through gio, which passes its environment on to the
        // program it starts.
        env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);
        const Run launch = runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, env);
        QVERIFY2(launch.exitCode == 0, qPrintable(launch.output));
        // Started as itself, with no arguments: a normal start.
        QCOMPARE(recorded(record), QStringList{program});
    }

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
        // Switching off twice has to report success, since the wanted state is reached.
        QVERIFY(autostart.setEnabled(false)); // off again: nothing to remove
        QVERIFY(!QFile::exists(entry));

        // At start-up the stored flag is taken as it is: the entry is neither written nor removed.
        Autostart restored(QStringLiteral("/usr/bin/tavlin"));
        restored.restoreFlag(true);
        QVERIFY(restored.isEnabled());
        QVERIFY(!QFile::exists(entry));
        QVERIFY(restored.setEnabled(true));
        // Only the flag changes, so the entry written one line before is still there. cleanup()
        // removes it.
        restored.restoreFlag(false);
        QVERIFY(QFile::exists(entry));
    }

    void exportFilesOpenWithTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral("bin") << QStringLiteral("Notizen.tvl");
        // The file name begins with a dash, which could pass for an option, and holds a percent
        // sign, which would be spoilt if the name were decoded once too often on its way through
        // the desktop.
        QTest::newRow("odd names") << QStringLiteral("Meine Programme/$x (1)")
                                   << QStringLiteral("-Notizen für den März & 100%.tvl");
    }

    void exportFilesOpenWithTheProgram()
    {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        // All three tools are needed: two build the databases from the written files, and gio
        // reads them to find the program.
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
        // The two cache files are made by the tools, not by the program, so their presence shows
        // that both tools ran on the right folders.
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
        // gio prints other lines about the file first, so only the end of the output is compared.
        QVERIFY2(filetype.output.endsWith(QLatin1String(DesktopEntry::ExportMimeType)),
                 qPrintable(filetype.output));

        // The desktop's opener starts the program with the file alone: it imports it.
        const QString record = m_dir.filePath(QStringLiteral("record"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);
        const Run open = runTool(QStringLiteral("gio"), {QStringLiteral("open"), file}, env);
        QVERIFY2(open.exitCode == 0, qPrintable(open.output));
        const QStringList started = recorded(record);
        QCOMPARE(started, QStringList({program, file}));
        // The same arguments lead to an import in this process with false, and to handing the file
        // over with true.
        QCOMPARE(decideRun(started.mid(1), false),
                 (RunDecision{RunMode::ImportOnce, QStringList{file}}));
        QCOMPARE(decideRun(started.mid(1), true),
                 (RunDecision{RunMode::HandOver, QStringList{file}}));

        // Several files at once reach one start of the program, which imports them all.
        const QString second = m_dir.filePath(QStringLiteral("Ablage/zweite.tvl"));
        QVERIFY(QFile::copy(file, second));
        // Exec ends with "%F", which takes all files in one start. With "%f" the program would be
        // started once for each file, and the record would hold only one of them.
        const Run launch =
            runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entry, file, second}, env);
        QVERIFY2(launch.exitCode == 0, qPrintable(launch.output));
        const QStringList both = recorded(record);
        QCOMPARE(both, QStringList({program, file, second}));
        QCOMPARE(decideRun(both.mid(1), false),
                 (RunDecision{RunMode::ImportOnce, QStringList({file, second})}));
        // The next row uses the same name in the same folder, and QFile::copy() does not
        // overwrite, so a leftover would make it fail.
        QVERIFY(QFile::remove(second));

        // The print action passes the print marker before the files; it is named in English and
        // German.
        const QString text = readText(entry);
        QCOMPARE(valueOf(text, QStringLiteral("Desktop Action print"), QStringLiteral("Name")),
                 QStringLiteral("Print notes..."));
        QCOMPARE(valueOf(text, QStringLiteral("Desktop Action print"), QStringLiteral("Name[de]")),
                 QStringLiteral("Notizen drucken..."));
        // The print line must be the normal one with the marker put in front of the files:
        // "/x/tavlin %F" becomes "/x/tavlin [print] %F". The quoting of the path thus stays the
        // same in both.
        QCOMPARE(valueOf(text, QStringLiteral("Desktop Action print"), QStringLiteral("Exec")),
                 valueOf(text, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"))
                     .replace(QStringLiteral(" %F"), QStringLiteral(" [print] %F")));
        // Even with true, where plain files are handed over, printing is done by the started
        // process itself.
        QCOMPARE(decideRun({QStringLiteral("[print]"), file, second}, true),
                 (RunDecision{RunMode::PrintOnce, QStringList({file, second})}));
    }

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
        // The file stays empty, so only its name can lead to the type.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without the name of a desktop xdg-mime takes its general way, and the result does not
        // depend on the session the tests run in.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        const Run query = runTool(QStringLiteral("xdg-mime"),
                                  {QStringLiteral("query"), QStringLiteral("filetype"), file}, env);
        QCOMPARE(query.output, QLatin1String(DesktopEntry::ExportMimeType));
        const Run defaultApp = runTool(QStringLiteral("xdg-mime"),
                                       {QStringLiteral("query"), QStringLiteral("default"),
                                        QLatin1String(DesktopEntry::ExportMimeType)},
                                       env);
        QCOMPARE(defaultApp.output, QStringLiteral("tavlin.desktop"));

        const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
        QCOMPARE(type.name(), QLatin1String(DesktopEntry::ExportMimeType));
        QCOMPARE(type.globPatterns(), QStringList{QStringLiteral("*.tvl")});
        // Described in the desktop's language: English, or German.
        const QLocale locale;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const QString english = type.comment();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString german = type.comment();
        // Set back before the comparisons: a failed QCOMPARE leaves the function at once, and the
        // later tests would then run with German as the default.
        QLocale::setDefault(locale);
        QCOMPARE(english, QStringLiteral("Exported Tavlin notes"));
        QCOMPARE(german, QStringLiteral("Exportierte Tavlin-Notizen"));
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
        const QString file = m_dir.filePath(QStringLiteral("Ablage/Notizen vom Mai.tvl"));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        const QString record = m_dir.filePath(QStringLiteral("record"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);
        // With both variables gone xdg-open finds no desktop to hand the file to and looks up the
        // program itself.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":98")); // only looked at, not used
        const Run open = runTool(QStringLiteral("xdg-open"), {file}, env);
        QVERIFY2(open.exitCode == 0, qPrintable(open.output));
        // The file name contains spaces but has to arrive as a single argument.
        QCOMPARE(recorded(record), QStringList({program, file}));
    }

    void withoutTheToolsTheFilesAreStillWritten()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir emptyBin;
        // An empty folder as the whole PATH means that no tool can be found.
        qputenv("PATH", emptyBin.path().toUtf8());
        FileTypeRegistration registration(QStringLiteral("/opt/Tavlin/tavlin"));
        registerAndWait(QStringLiteral("/opt/Tavlin/tavlin"), registration);
        // Set back before the checks, so that a failed one does not leave the test without its
        // PATH. cleanup() would do it too, but only at the end.
        qputenv("PATH", path);
        QVERIFY(registration.filesWritten());
        QVERIFY(QFile::exists(FileTypeRegistration::applicationEntryPath()));
        QVERIFY(QFile::exists(FileTypeRegistration::mimePackagePath()));
        // This file comes only from the tool. Its absence shows that the tools really were out of
        // reach, and that the files written before did not depend on them.
        QVERIFY(!QFile::exists(dataHome() + QStringLiteral("/mime/mime.cache")));
        QCOMPARE(valueOf(readText(FileTypeRegistration::applicationEntryPath()),
                         QStringLiteral("Desktop Entry"), QStringLiteral("Exec")),
                 QStringLiteral("/opt/Tavlin/tavlin %F"));
    }

    void aHangingToolIsEndedAndStartUpGoesOn()
    {
        QTemporaryDir bin;
        for (const char* name : {"update-mime-database", "update-desktop-database"}) {
            QFile tool(bin.filePath(QString::fromLatin1(name)));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            // "exec" puts sleep in the place of the shell, so ending the started process ends the
            // sleep as well and leaves no child behind.
            tool.write("#!/bin/sh\nexec sleep 60\n");
            tool.close();
            QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        // The folder goes in front, so its scripts win over the real tools; the rest of PATH stays
        // because the scripts need to find sleep.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        FileTypeRegistration registration(QStringLiteral("/opt/Tavlin/tavlin"));
        // With 300 ms for a tool the registration ends well within the 30 seconds of
        // registerAndWait(). A full sleep of 60 seconds would fail there.
        registration.setToolTimeout(300);
        registerAndWait(QStringLiteral("/opt/Tavlin/tavlin"), registration);
        qputenv("PATH", path);
        QVERIFY(registration.filesWritten());
    }

    // The desktop's databases are made again only when they do not know what the program
    // wrote: tools that log their runs and make their database as the real ones do.
    void theToolsRunOnlyWhenTheirDatabaseIsOutOfDate_data()
    {
        // The column says what happens between two starts: nothing at all (empty, no earlier
        // start), "start" for an unchanged second one, "move" for another path, and "remove" or
        // "age" followed by the name of a database.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("expected");
        const QString mime = QStringLiteral("update-mime-database");
        const QString desktop = QStringLiteral("update-desktop-database");
        QTest::newRow("first start") << QString() << QStringList({mime, desktop});
        QTest::newRow("nothing changed") << QStringLiteral("start") << QStringList();
        // Only the application entry holds the program's path. The file type stays the same, so
        // its database is still good.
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
            // Each script notes its name and creates its database empty in the folder given as its
            // first argument, which also gives it a fresh time. All three values go into one arg()
            // call, so a percent sign in a path is not taken for a place to fill.
            tool.write(QStringLiteral("#!/bin/sh\necho %1 >> '%2'\n: > \"$1/%3\"\n")
                           .arg(QLatin1String(name), log, QLatin1String(database))
                           .toUtf8());
            tool.close();
            QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        const QString program = QStringLiteral("/opt/Tavlin/tavlin");
        // Returns the names of the tools run since the last call and deletes the log. Without a
        // log the list is empty, which is what a start without tool runs should give.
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
            // Throws away the runs of the first start, so that only those of the second are
            // compared.
            runs();
            if (before == QLatin1String("move")) {
                startedAs = QStringLiteral("/opt/Tavlin-2/tavlin");
            } else if (before.startsWith(QLatin1String("remove "))) {
                // "remove " has seven letters with the space, so mid(7) leaves "mime.cache"; "age
                // " below has four.
                QVERIFY(QFile::remove(dataHome() + QStringLiteral("/mime/") + before.mid(7)));
            } else if (before.startsWith(QLatin1String("age "))) {
                QFile database(dataHome() + QStringLiteral("/applications/") + before.mid(4));
                // The time can be set only on an open file, and this mode does not empty it. A
                // whole day back makes it older than the entry on any file system, however coarse
                // its times are.
                QVERIFY(database.open(QIODevice::ReadWrite));
                QVERIFY(database.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                             QFileDevice::FileModificationTime));
            }
        }
        FileTypeRegistration registration(startedAs);
        registerAndWait(startedAs, registration);
        qputenv("PATH", path);
        QVERIFY(registration.filesWritten());
        // The order counts too: the MIME tool is expected before the desktop one.
        QCOMPARE(runs(), expected);
    }

    // A program the system's own entry names (installed under a prefix the desktop reads) leaves
    // the registration to the system; any other writes its copies into the home.
    void theHomeGetsCopiesOnlyWhereTheSystemDoesNotNameTheProgram_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("namedBySystem");
        QTest::newRow("no system entry") << QStringLiteral("none") << false;
        QTest::newRow("installed") << QStringLiteral("program") << true;
        QTest::newRow("installed, the entry names a link") << QStringLiteral("link") << true;
        QTest::newRow("installed, named on the PATH") << QStringLiteral("path") << true;
        QTest::newRow("another program's entry") << QStringLiteral("other") << false;
        QTest::newRow("TryExec names a program that is gone")
            << QStringLiteral("stale TryExec") << false;
        QTest::newRow("hidden system entry") << QStringLiteral("hidden") << false;
        QTest::newRow("an earlier folder's entry names another program")
            << QStringLiteral("shadowed") << false;
        QTest::newRow("no file type beside the entry") << QStringLiteral("no file type") << false;
    }

    void theHomeGetsCopiesOnlyWhereTheSystemDoesNotNameTheProgram()
    {
        QFETCH(QString, system);
        QFETCH(bool, namedBySystem);
        QTemporaryDir root;
        const QString share = root.filePath(QStringLiteral("usr/share"));
        const QString program = root.filePath(QStringLiteral("usr/lib/tavlin/tavlin"));
        const QString other = root.filePath(QStringLiteral("usr/bin/tavlin-2"));
        makeRecorder(program);
        makeRecorder(other);
        // The plain case, used unchanged by "program": the system's entry names the program by its
        // own path, with the file type beside it. Each branch below alters one thing in it.
        QString entry = DesktopEntry::applicationEntry(program);
        QStringList shares{share};
        bool fileType = true;
        if (system == QLatin1String("none")) {
            // With no folders nothing is installed further down, and only the machine's own
            // folders are searched.
            shares.clear();
        } else if (system == QLatin1String("link")) {
            const QString link = root.filePath(QStringLiteral("usr/bin/tavlin"));
            QVERIFY(QFile::link(program, link));
            // The entry names the link while the program knows its real path, so the two match
            // only when the link is followed.
            entry = DesktopEntry::applicationEntry(link);
        } else if (system == QLatin1String("path")) {
            // A bare name in the entry has to be looked up through PATH, so the program's folder
            // is put in front. cleanup() takes it out again.
            qputenv("PATH", QFileInfo(program).absolutePath().toUtf8() + ':' + m_path);
            entry = DesktopEntry::applicationEntry(QStringLiteral("tavlin"));
        } else if (system == QLatin1String("other")) {
            entry = DesktopEntry::applicationEntry(other);
        } else if (system == QLatin1String("stale TryExec")) {
            // Exec still names the program; only TryExec points to a file that does not exist,
            // which tells a desktop to ignore the entry.
            entry.replace(QStringLiteral("TryExec=") + program,
                          QStringLiteral("TryExec=") + root.filePath(QStringLiteral("gone")));
        } else if (system == QLatin1String("hidden")) {
            // Hidden=true means that the entry counts as deleted, although the file is there.
            entry.replace(QStringLiteral("Terminal=false\n"),
                          QStringLiteral("Terminal=false\nHidden=true\n"));
        } else if (system == QLatin1String("shadowed")) {
            const QString first = root.filePath(QStringLiteral("usr/local/share"));
            // Both folders hold a tavlin.desktop, and the earlier one names the other program. The
            // right entry in the second folder is therefore not seen by the desktop.
            installSystemEntry(first, DesktopEntry::applicationEntry(other));
            shares.prepend(first);
        } else if (system == QLatin1String("no file type")) {
            // The entry alone would start the program, but nothing would tell the desktop what a
            // .tvl file is.
            fileType = false;
        }
        if (!shares.isEmpty()) {
            installSystemEntry(share, entry, fileType);
        }
        useSystemFolders(shares);

        QCOMPARE(FileTypeRegistration::isRegisteredBySystem(program), namedBySystem);
        FileTypeRegistration registration(program);
        registerAndWait(program, registration);
        // True in both cases: leaving the registration to the system counts as success, not as
        // files that could not be written.
        QVERIFY(registration.filesWritten());
        if (namedBySystem) {
            // Not even a database may appear, so the tools must not have run on the home either.
            QCOMPARE(filesBelow(dataHome()), QStringList());
            return;
        }
        QCOMPARE(readText(FileTypeRegistration::applicationEntryPath()),
                 DesktopEntry::applicationEntry(program));
        QCOMPARE(readText(FileTypeRegistration::mimePackagePath()), DesktopEntry::mimePackage());
        const QStringList icons = FileTypeRegistration::iconPaths();
        // One picture for each size and the scalable one, which comes last in the list.
        QCOMPARE(icons.size(), int(DesktopEntry::IconSizes.size()) + 1);
        for (const QString& icon : icons) {
            QVERIFY2(QFile::exists(icon), qPrintable(icon));
        }
        QVERIFY(icons.last().endsWith(QLatin1String("/scalable/apps/tavlin.svg")));
        QCOMPARE(fileBytes(icons.last()), fileBytes(DesktopEntry::scalableIconResource()));
    }

    // What an earlier start left in the home: the program's own copies are replaced (build
    // folder) or removed with the databases made from them (installed); a file the user changed
    // or wrote stays as it is.
    void copiesFromEarlierStarts_data()
    {
        // "installed" says whether a system entry names the program at the second start. The two
        // "kept" columns tell which of the home's files must come through that start byte for
        // byte.
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("entryKept");
        QTest::addColumn<bool>("iconKept");
        const QString copies = QStringLiteral("copies");
        const QString earlier = QStringLiteral("earlier version");
        const QString changed = QStringLiteral("changed entry");
        const QString elsewhere = QStringLiteral("other place");
        const QString own = QStringLiteral("own icon and file type");
        const QString foreign = QStringLiteral("foreign entry");
        QTest::newRow("installed: an earlier start's copies") << true << copies << false << false;
        QTest::newRow("installed: an earlier version's copies")
            << true << earlier << false << false;
        QTest::newRow("installed: an entry the user changed") << true << changed << true << false;
        // With the system's entry in charge, a home entry for another path is not this program's
        // copy and stays. In the build folder case below the same entry is replaced, because there
        // the home has to name the program that was started.
        QTest::newRow("installed: the entry of a start from another place")
            << true << elsewhere << true << false;
        // The entry is still the program's own and goes; only the icon with other content stays.
        QTest::newRow("installed: the user's own icon and file type")
            << true << own << false << true;
        QTest::newRow("build folder: an earlier start's copies")
            << false << copies << false << false;
        QTest::newRow("build folder: copies of a start from another place")
            << false << elsewhere << false << false;
        QTest::newRow("build folder: an earlier version's copies")
            << false << earlier << false << false;
        QTest::newRow("build folder: an entry the user changed")
            << false << changed << true << false;
        QTest::newRow("build folder: an entry the program did not write")
            << false << foreign << true << false;
        QTest::newRow("build folder: the user's own icon and file type")
            << false << own << false << true;
    }

    void copiesFromEarlierStarts()
    {
        QFETCH(bool, installed);
        QFETCH(QString, before);
        QFETCH(bool, entryKept);
        QFETCH(bool, iconKept);
        // The tools are required here because the expected list of files includes the databases
        // they make.
        if (!haveTool("update-mime-database") || !haveTool("update-desktop-database")) {
            QSKIP("Needs update-mime-database and update-desktop-database (Debian "
                  "shared-mime-info, desktop-file-utils).");
        }
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("usr/bin/tavlin"));
        makeRecorder(program);
        // An earlier start from the same place, before the system named the program.
        FileTypeRegistration first(program);
        registerAndWait(program, first);
        QVERIFY(first.filesWritten());

        const QString entryPath = FileTypeRegistration::applicationEntryPath();
        const QString mimePath = FileTypeRegistration::mimePackagePath();
        const QString icon = dataHome() + QStringLiteral("/icons/hicolor/48x48/apps/tavlin.png");
        const QString otherType = dataHome() + QStringLiteral("/mime/packages/notizblock.xml");
        if (before == QLatin1String("earlier version")) {
            writeFile(entryPath, germanOnlyEntry(program).toUtf8());
            writeFile(mimePath, GermanOnlyMimePackage);
        } else if (before == QLatin1String("changed entry")) {
            // As a menu editor leaves it: another name, and out of the menu.
            writeFile(entryPath, DesktopEntry::applicationEntry(program)
                                     .replace(QStringLiteral("Name=Tavlin\n"),
                                              QStringLiteral("Name=Meine Zettel\nNoDisplay=true\n"))
                                     .toUtf8());
        } else if (before == QLatin1String("other place")) {
            const QString build = root.filePath(QStringLiteral("src/build/tavlin"));
            writeFile(entryPath, DesktopEntry::applicationEntry(build).toUtf8());
        } else if (before == QLatin1String("foreign entry")) {
            writeFile(entryPath, "[Desktop Entry]\nType=Application\nName=Tavlin\nExec=" +
                                     program.toUtf8() + " %f\n");
        } else if (before == QLatin1String("own icon and file type")) {
            // The picture of size 22 in the place for 48 is a valid icon, yet differs from what
            // the program writes there, so it stands for one the user chose.
            writeFile(icon, fileBytes(DesktopEntry::iconResource(22)));
            writeFile(
                otherType,
                "<?xml version=\"1.0\"?>\n"
                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                "  <mime-type type=\"application/x-notizblock\"><glob pattern=\"*.nzb\"/>"
                "</mime-type>\n</mime-info>\n");
        }
        // Taken after the changes and before the second start, so that "kept" can be checked byte
        // by byte. The other file type exists in one case only; elsewhere its content is empty.
        const QByteArray entryBefore = fileBytes(entryPath);
        const QByteArray iconBefore = fileBytes(icon);
        const QByteArray otherTypeBefore = fileBytes(otherType);
        if (installed) {
            const QString share = root.filePath(QStringLiteral("usr/share"));
            // Installed only now: had it been there for the first start, no copies would have been
            // written to the home.
            installSystemEntry(share, DesktopEntry::applicationEntry(program));
            useSystemFolders({share});
        }

        FileTypeRegistration registration(program);
        registerAndWait(program, registration);
        QVERIFY(registration.filesWritten());

        // Holds for every row: a file type that belongs to another program is neither changed nor
        // removed, and none is made where there was none.
        QCOMPARE(fileBytes(otherType), otherTypeBefore);
        if (entryKept) {
            QCOMPARE(fileBytes(entryPath), entryBefore);
        } else if (installed) {
            QVERIFY(!QFile::exists(entryPath));
        } else {
            QCOMPARE(readText(entryPath), DesktopEntry::applicationEntry(program));
        }
        if (iconKept) {
            // An installed program's own icon has to be gone instead; the list of remaining files
            // at the end checks that.
            QCOMPARE(fileBytes(icon), iconBefore);
        } else if (!installed) {
            QCOMPARE(fileBytes(icon), fileBytes(DesktopEntry::iconResource(48)));
        }
        if (!installed) {
            QCOMPARE(readText(mimePath), DesktopEntry::mimePackage());
            return;
        }
        // Left: the user's files, the desktop database while an entry stays, and a MIME
        // database only while the user's own file type needs one; none of the databases knows
        // the export files any longer.
        const QString home = dataHome() + u'/';
        QStringList expected;
        if (entryKept) {
            // While an entry stays, the database made from it is needed as well.
            expected << entryPath.mid(home.size()) << QStringLiteral("applications/mimeinfo.cache");
        }
        if (iconKept) {
            expected << icon.mid(home.size());
        }
        if (!otherTypeBefore.isEmpty()) {
            expected << otherType.mid(home.size());
        }
        expected.sort();
        QStringList left;
        for (const QString& file : filesBelow(dataHome())) {
            // Everything under mime/ except the packages is made by the tool. Which files it makes
            // is its own affair, so they are checked by rule and not by name.
            const bool mimeDatabase = file.startsWith(QLatin1String("mime/")) &&
                                      !file.startsWith(QLatin1String("mime/packages/"));
            if (mimeDatabase) {
                QVERIFY2(!otherTypeBefore.isEmpty(), qPrintable(file));
                // A database left from before the removal would still lead .tvl files to the type
                // that is gone.
                QVERIFY2(!fileBytes(home + file).contains("x-tavlin-export"), qPrintable(file));
            } else {
                left.append(file);
            }
        }
        QCOMPARE(left, expected);
    }

    void aProgramPathNoExecLineCanCarryIsNotRegistered()
    {
        // A line break would end the Exec line in the middle of the path, and the rest would be
        // read as a line of its own.
        FileTypeRegistration registration(QStringLiteral("/opt/zwei\nZeilen/tavlin"));
        // The registration must still report its end, or the wait would fail. The empty text does
        // not matter, as the helper ignores it.
        registerAndWait(QString(), registration);
        QVERIFY(!registration.filesWritten());
        QVERIFY(!QFile::exists(FileTypeRegistration::applicationEntryPath()));
        Autostart autostart(QStringLiteral("/opt/zwei\nZeilen/tavlin"));
        // Switching on has to report the failure, so that a caller does not take the program for
        // one that starts by itself.
        QVERIFY(!autostart.setEnabled(true));
        QVERIFY(!QFile::exists(Autostart::entryPath()));
    }
};

int main(int argc, char** argv)
{
    // Comes first because the test object reads the environment when it is made, and cleanup()
    // empties the data folder the environment names.
    TestEnv::isolateUserFolders();
    // An application without windows is enough: the tests need the event loop for processes and
    // signals, but no display.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlin"));
    tst_DesktopIntegration tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_desktopintegration.moc"
