// The installed program on a real X server, started with the command of its installed menu
// entry: its icon comes up in the notification area, and "Hilfe" in its menu opens the help
// page from the installed place (<prefix>/share/tavlin/hilfe), which is where a package puts it.
// The program is built and installed as in tst_install (see install/installtree.h) and runs in
// a mount namespace with the installed /usr over the machine's.
// Run by scripts/test inside scripts/with-xserver, or by hand:
//   scripts/with-xserver build/test/tests/tst_install_x11
#include "install/installtree.h"
#include "support/coretestenv.h"
#include "support/programhome.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

constexpr int WindowTimeout = 20000;

QString xdo(const QStringList& args)
{
    return InstallTree::run(QStringLiteral("xdotool"), args, 15000).output.trimmed();
}

// The program's tray icon: its small square window.
QString trayIcon()
{
    const QStringList ids = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--classname"), QStringLiteral("^tavlin$")})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString geometry = xdo({QStringLiteral("getwindowgeometry"), id});
        const QString size = geometry.section(QStringLiteral("Geometry: "), 1).trimmed();
        const int w = size.section(u'x', 0, 0).toInt();
        const int h = size.section(u'x', 1, 1).toInt();
        if (w > 0 && w <= 32 && h > 0 && h <= 32) {
            return id;
        }
    }
    return {};
}

int visibleWindows()
{
    return int(xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--classname"), QStringLiteral("^tavlin$")})
                   .split(u'\n', Qt::SkipEmptyParts)
                   .size());
}

} // namespace

class tst_InstallX11 : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_stage;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (DISPLAY); run inside scripts/with-xserver");
        }
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "needs xdotool");
        QVERIFY(m_stage.isValid());
        const QString built = InstallTree::buildReleaseTree();
        QVERIFY2(built.isEmpty(), qPrintable(built));
        const QString install = InstallTree::installInto(m_stage.path());
        QVERIFY2(install.isEmpty(), qPrintable(install));
        const QString why = InstallTree::checkInstalledSystem(m_stage.path());
        if (!why.isEmpty()) {
            const QString cannot = InstallTree::whyNoNamespaceCanBeExpected();
            if (cannot.isEmpty()) {
                QFAIL(qPrintable(why));
            }
            QSKIP(qPrintable(QStringLiteral("needs a mount namespace: %1\n%2").arg(cannot, why)));
        }
    }

    void helpOpensFromTheInstalledPlace()
    {
        // The command of the installed menu entry, without the file argument.
        QFile entry(m_stage.filePath(QStringLiteral("usr/share/applications/tavlin.desktop")));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QString command;
        QString windowClass;
        for (const QByteArray& line : entry.readAll().split('\n')) {
            if (line.startsWith("Exec=") && command.isEmpty()) {
                command = QString::fromUtf8(line.mid(5));
            } else if (line.startsWith("StartupWMClass=")) {
                windowClass = QString::fromUtf8(line.mid(15));
            }
        }
        QVERIFY2(command.endsWith(QLatin1String(" %F")), qPrintable(command));
        command.chop(3);
        QCOMPARE(command, QLatin1String(InstallTree::InstalledProgram));

        ProgramHome home(ProgramHome::Screen::X11);
        QVERIFY(home.dir.isValid());
        // An xdg-open first in the program's path that writes down what it was asked to open.
        const QString bin = home.dir.filePath(QStringLiteral("bin"));
        const QString record = home.dir.filePath(QStringLiteral("opened.txt"));
        QVERIFY(QDir().mkpath(bin));
        {
            QFile opener(bin + QStringLiteral("/xdg-open"));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\n"
                         "printf '%s' \"$1\" > \"$TAVLIN_TEST_RECORD.part\"\n"
                         "mv \"$TAVLIN_TEST_RECORD.part\" \"$TAVLIN_TEST_RECORD\"\n");
            opener.close();
            QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QProcessEnvironment env = home.env();
        env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("TAVLIN_TEST_RECORD"), record);

        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral("unshare"),
                      InstallTree::inInstalledSystem(m_stage.path(), {command}));
        QVERIFY(program.waitForStarted(10000));

        QString icon;
        QVERIFY2(QTest::qWaitFor([&] { return !(icon = trayIcon()).isEmpty(); }, WindowTimeout),
                 "no tray icon");
        // The desktop tells the program's windows by the class its entry names.
        QVERIFY(!windowClass.isEmpty());
        QVERIFY(
            xdo({QStringLiteral("search"), QStringLiteral("--class"), u'^' + windowClass + u'$'})
                .split(u'\n')
                .contains(icon));
        const int before = visibleWindows();
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
             QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("3")});
        QVERIFY2(QTest::qWaitFor([&] { return visibleWindows() > before; }, WindowTimeout),
                 "the menu did not open");
        QTest::qWait(150); // the menu takes the keyboard
        // Up from no chosen item goes to the last: "Beenden", "Info", then "Hilfe".
        xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"),
             QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
             QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), WindowTimeout);
        QFile opened(record);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        const QUrl url = QUrl::fromEncoded(opened.readAll());
        QCOMPARE(url, QUrl::fromLocalFile(QStringLiteral("/usr/share/tavlin/hilfe/index.html")));
        QVERIFY(QFileInfo::exists(
            m_stage.filePath(QStringLiteral("usr/share/tavlin/hilfe/index.html"))));

        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_InstallX11)
#include "tst_install_x11.moc"
