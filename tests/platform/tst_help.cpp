/*
 * Checks how a help page is looked up in a list of candidate folders and handed to the browser.
 * Most cases set that list, ask for a page and compare the path or the error text that comes back.
 * A FakeShell stands in for the desktop and records what would have been opened, so it has to
 * exist before openHelpPage is called. Another case reads the built pages themselves and checks
 * their markup, their links and their match with the sources.
 */
#include "platform/help.h"
#include "support/coretestenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Every page the program opens: the menu item "Hilfe" and the F1 page of each dialog.
const char* const ProgramPages[] = {"index.html",       "ch2_new.html",
                                    "ch2_search.html",  "ch2_backup.html",
                                    "ch3_export.html",  "ch3_import.html",
                                    "ch3_print.html",   "ch4_email.html",
                                    "ch4_network.html", "ch4_networkaddressbook.html"};

// The tests compare this text exactly, so a change of wording, quotes or the \r\n in the program
// has to be made here too.
QString expectedFailureText(const QString& fullPath)
{
    return QStringLiteral("Die Hilfe-Datei ") + fullPath +
           QStringLiteral(" konnte nicht aufgerufen werden.\r\nStellen Sie bitte sicher, dass "
                          "Tavlin korrekt installiert wurde, die Hilfe-Dateien im Unterordner "
                          "\"Hilfe\" vorhanden sind und ein Internet-Browser installiert ist.");
}

// Pages lie in a subfolder "hilfe" of the candidate folder: base "/tmp/a" and page "index.html"
// give "/tmp/a/hilfe/index.html".
void makeHelpFolder(const QString& base, const QString& page)
{
    QDir().mkpath(base + QStringLiteral("/hilfe"));
    QFile f(base + QStringLiteral("/hilfe/") + page);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
}

} // namespace

// Qt Test runs the private slots as cases; a slot ending in _data supplies the rows for the slot
// of the same name.
class tst_Help : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each case and each data row, so a folder list set by one does not carry over into
    // the next.
    void cleanup() { setHelpFolderCandidates({}); }

    void defaultFolders()
    {
        // Beside the executable first (a build tree, a portable copy), then the installed data.
        const QStringList candidates = helpFolderCandidates();
        // The size comes first: a failed QCOMPARE leaves the function, so at(1) is not reached on
        // a shorter list.
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(candidates.at(0), QCoreApplication::applicationDirPath());
        QCOMPARE(candidates.at(1), QStringLiteral(TAVLIN_INSTALL_DATADIR));
    }

    void everyPageIsBuiltBesideTheProgram_data()
    {
        QTest::addColumn<QString>("page");
        for (const char* page : ProgramPages) {
            QTest::newRow(page) << QString::fromLatin1(page);
        }
    }
    void everyPageIsBuiltBesideTheProgram()
    {
        QFETCH(QString, page);
        // The build copies the pages next to the executable, where the program looks first.
        const QString path = QStringLiteral(TAVLIN_BINARY_DIR "/hilfe/") + page;
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        const QString html = QString::fromUtf8(f.readAll());
        QVERIFY(html.contains(QStringLiteral("<html lang=\"de\">")));
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(html.contains(QRegularExpression(QStringLiteral("<title>[^<]+</title>"))));
        // Every link between the pages leads to a page or file that exists.
        const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)\""));
        // The pattern matches no target holding a colon or a hash, so web addresses and jumps to
        // an anchor are not looked up as files.
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            QVERIFY2(QFile::exists(QStringLiteral(TAVLIN_BINARY_DIR "/hilfe/") + target),
                     qPrintable(page + QStringLiteral(" links to missing ") + target));
        }
        // The pages are the sources copied unchanged.
        QFile source(QStringLiteral(TAVLIN_SOURCE_DIR "/resources/hilfe/") + page);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(source.readAll()), html);
    }

    void opensThePageBesideTheProgram()
    {
        setHelpFolderCandidates({QStringLiteral(TAVLIN_BINARY_DIR), QStringLiteral("/nowhere")});
        FakeShell shell;
        QString error;
        QVERIFY(openHelpPage(QStringLiteral("ch2_new.html"), &error));
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(shell.opened.first(),
                 QUrl::fromLocalFile(QStringLiteral(TAVLIN_BINARY_DIR "/hilfe/ch2_new.html")));
        QVERIFY(error.isEmpty());
    }

    void findsTheInstalledPagesWhenNoneBesideTheProgram()
    {
        // This folder stays empty, without even a "hilfe" subfolder, so the search has to go on to
        // the second candidate.
        QTemporaryDir exeFolder;
        QTemporaryDir installed;
        makeHelpFolder(installed.path(), QStringLiteral("index.html"));
        setHelpFolderCandidates({exeFolder.path(), installed.path()});
        FakeShell shell;
        QString error;
        QVERIFY(openHelpPage(QStringLiteral("index.html"), &error));
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(shell.opened.first(),
                 QUrl::fromLocalFile(installed.path() + QStringLiteral("/hilfe/index.html")));
        QVERIFY(error.isEmpty());
    }

    void prefersThePagesBesideTheProgram()
    {
        QTemporaryDir exeFolder;
        QTemporaryDir installed;
        makeHelpFolder(exeFolder.path(), QStringLiteral("index.html"));
        makeHelpFolder(installed.path(), QStringLiteral("index.html"));
        setHelpFolderCandidates({exeFolder.path(), installed.path()});
        QCOMPARE(helpPagePath(QStringLiteral("index.html")),
                 exeFolder.path() + QStringLiteral("/hilfe/index.html"));
    }

    void failureNamesTheFullPath_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("shellSucceeds");
        QTest::newRow("no hilfe folder anywhere") << false << true;
        // Here the folder holds only other.html. In the "no browser" row the page itself is there
        // and the shell fails instead.
        QTest::newRow("page missing from the folder") << true << true;
        QTest::newRow("no browser") << true << false;
    }
    void failureNamesTheFullPath()
    {
        QFETCH(bool, folderExists);
        QFETCH(bool, shellSucceeds);
        QTemporaryDir exeFolder;
        QTemporaryDir installed;
        const QString page = QStringLiteral("ch4_networkaddressbook.html");
        if (folderExists) {
            makeHelpFolder(installed.path(), shellSucceeds ? QStringLiteral("other.html") : page);
        }
        setHelpFolderCandidates({exeFolder.path(), installed.path()});
        FakeShell shell;
        shell.result =
            shellSucceeds ? Platform::OpenResult::Opened : Platform::OpenResult::NoProgram;
        QString error;
        QVERIFY(!openHelpPage(page, &error));
        QCOMPARE(helpFailureTitle(), QStringLiteral("Hilfe-Datei konnte nicht aufgerufen werden"));
        // The installed location is where the pages belong when none are found anywhere.
        QCOMPARE(error, expectedFailureText(installed.path() + QStringLiteral("/hilfe/") + page));
        // A missing file is never handed to the browser (it would report success all the same).
        QCOMPARE(shell.opened.size(), shellSucceeds ? 0 : 1);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_Help)
#include "tst_help.moc"
