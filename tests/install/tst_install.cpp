// What `cmake --install` and the Debian package put on a machine: every file in its place and in
// the form the desktop's own checkers accept (desktop-file-validate, appstreamcli, groff,
// update-mime-database), agreeing with what the program writes for the user at every start; the
// installed program starting from there; and the package made by `cpack -G DEB`, listed with
// dpkg-deb. The program is built as the package is built (see install/installtree.h); the first
// run of this suite compiles it once.
#include "install/installtree.h"
#include "platform/desktopentry.h"
#include "support/coretestenv.h"
#include "support/programhome.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using InstallTree::describe;
using InstallTree::Run;
using InstallTree::run;

namespace {

// The sizes of the program icon drawn by scripts/make-images: resources/images/tavlin-<n>.png.
QList<int> iconSizes()
{
    // The size is cut out of the file name: "tavlin-48.png" gives "48.png" after the first dash,
    // then "48" before the dot. A name with no number there would give 0.
    QList<int> sizes;
    const QStringList images = QDir(QStringLiteral(TAVLIN_SOURCE_DIR "/resources/images"))
                                   .entryList({QStringLiteral("tavlin-*.png")}, QDir::Files);
    for (const QString& name : images) {
        sizes.append(name.section(u'-', 1).section(u'.', 0, 0).toInt());
    }
    // The folder listing is ordered by name, which puts 128 before 16. Sorting the numbers gives
    // the test rows in order of size.
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// Read from the source folder, so a page added there is expected in the installation and in the
// package without a change in this suite. Subfolders are not entered.
QStringList helpPages()
{
    return QDir(QStringLiteral(TAVLIN_SOURCE_DIR "/resources/hilfe")).entryList(QDir::Files);
}

// Width and height from a PNG file's header chunk.
QSize pngSize(const QByteArray& png)
{
    // A PNG starts with 8 signature bytes, then the first chunk's length (4), its type at 12, the
    // width at 16 and the height at 20, so 24 bytes must be there before any is read. Otherwise
    // the result is an invalid QSize, which equals no real icon size.
    if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR") {
        return {};
    }
    // PNG numbers have the highest byte first: 00 00 01 00 is 256. Each byte goes through uchar
    // because a plain char may be signed, and a byte from 0x80 up would then fill the higher bits
    // with ones.
    auto be32 = [&](int at) {
        return (uchar(png[at]) << 24) | (uchar(png[at + 1]) << 16) | (uchar(png[at + 2]) << 8) |
               uchar(png[at + 3]);
    };
    return QSize(int(be32(16)), int(be32(20)));
}

// The environment variables the program's sources read or set by name.
QStringList environmentVariablesOfTheProgram()
{
    static const QRegularExpression call(QStringLiteral(
        R"re((?:qEnvironmentVariable\w*|qgetenv|qputenv|getenv)\(\s*"([A-Z_][A-Z0-9_]*)")re"));
    QSet<QString> names;
    QDirIterator it(QStringLiteral(TAVLIN_SOURCE_DIR "/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = QString::fromUtf8(fileBytes(it.next()));
        for (const QRegularExpressionMatch& m : call.globalMatch(text)) {
            names.insert(m.captured(1));
        }
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

} // namespace

class tst_Install : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_stage;   // DESTDIR of the installation
    QTemporaryDir m_package; // what cpack made
    // Path of the package, set by packageContents once cpack has made exactly one. Empty until
    // then, which packageControlFields takes as a reason to skip.
    QString m_deb;

    // Takes a path relative to the prefix, in the form expectedFiles uses: "bin/tavlin" becomes
    // usr/bin/tavlin below the stage.
    QString installed(const QString& path) const
    {
        return m_stage.filePath(QStringLiteral("usr/") + path);
    }

    // Everything the installation is to hold, relative to the prefix.
    static QStringList expectedFiles()
    {
        QStringList files{
            QStringLiteral("bin/tavlin"),
            QStringLiteral("share/applications/tavlin.desktop"),
            QStringLiteral("share/mime/packages/tavlin.xml"),
            QStringLiteral("share/metainfo/org.example.tavlin.metainfo.xml"),
            QStringLiteral("share/man/man1/tavlin.1.gz"),
            QStringLiteral("share/man/de/man1/tavlin.1.gz"),
            QStringLiteral("share/doc/tavlin/copyright"),
            QStringLiteral("share/doc/tavlin/changelog.gz"),
        };
        for (const QString& page : helpPages()) {
            files.append(QStringLiteral("share/tavlin/hilfe/") + page);
        }
        for (int size : iconSizes()) {
            files.append(QStringLiteral("share/icons/hicolor/%1x%1/apps/tavlin.png").arg(size));
        }
        if (QFileInfo::exists(QStringLiteral(TAVLIN_SOURCE_DIR "/resources/images/tavlin.svg"))) {
            files.append(QStringLiteral("share/icons/hicolor/scalable/apps/tavlin.svg"));
        }
        files.sort();
        return files;
    }

private slots:
    void initTestCase()
    {
        for (const char* tool :
             {"cmake", "ninja", "desktop-file-validate", "appstreamcli", "update-mime-database",
              "groff", "gzip", "cpack", "dpkg-deb", "dpkg-shlibdeps", "readelf", "unshare",
              "lintian", "dpkg-parsechangelog", "setpriv"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing (scripts/common.sh installs it)")
                                    .arg(QLatin1String(tool))));
        }
        QVERIFY(m_stage.isValid());
        QVERIFY(m_package.isValid());
        const QString built = InstallTree::buildReleaseTree();
        QVERIFY2(built.isEmpty(), qPrintable(built));
        const QString install = InstallTree::installInto(m_stage.path());
        QVERIFY2(install.isEmpty(), qPrintable(install));
    }

    // Exactly these files, nothing missing and nothing else (no test, no build leftovers).
    void installsEveryFileAndNothingElse()
    {
        // The expected list is made from these two folders. If one were found empty, its files
        // would drop out of the expectation unnoticed, and an installation lacking them too would
        // still pass.
        QVERIFY(!helpPages().isEmpty());
        QVERIFY(!iconSizes().isEmpty());
        QCOMPARE(InstallTree::filesBelow(m_stage.filePath(QStringLiteral("usr"))), expectedFiles());
        // The comparison above looks below usr only. Counting the whole stage catches a file
        // installed elsewhere, say below etc/.
        QCOMPARE(InstallTree::filesBelow(m_stage.path()).size(), expectedFiles().size());
        // The lists compare names, not permissions, so the executable bit is looked at separately.
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/tavlin"))).isExecutable());
    }

    // The changelog is one Debian's tools read, compressed reproducibly, and its newest entry is
    // this version.
    void changelogNamesThisVersion()
    {
        const QString changelog = installed(QStringLiteral("share/doc/tavlin/changelog.gz"));
        const QByteArray packed = fileBytes(changelog);
        QVERIFY(packed.startsWith("\x1f\x8b"));
        QCOMPARE(packed.mid(4, 4), QByteArray(4, '\0')); // no time stamp (gzip -n)
        QCOMPARE(packed.at(3) & 0x08, 0);                // no file name
        QTemporaryDir dir;
        const Run unpacked = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), changelog});
        QCOMPARE(unpacked.exitCode, 0);
        const QString plain = dir.filePath(QStringLiteral("changelog"));
        {
            QFile f(plain);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(unpacked.output.toUtf8());
        }
        auto field = [&](const char* name) {
            return run(QStringLiteral("dpkg-parsechangelog"),
                       {QStringLiteral("-l"), plain, QStringLiteral("-S"), QLatin1String(name)})
                .output.trimmed();
        };
        QCOMPARE(field("Source"), QStringLiteral("tavlin"));
        QCOMPARE(field("Version"), QStringLiteral(TAVLIN_VERSION));
        QVERIFY(!field("Changes").isEmpty());
    }

    // The installed program is built hardened: a position-independent executable whose
    // relocations are read-only before main() (RELRO with BIND_NOW), with checked buffer
    // functions and a stack protector.
    void programIsHardened()
    {
        const QString program = installed(QStringLiteral("bin/tavlin"));
        const Run header = run(QStringLiteral("readelf"), {QStringLiteral("-hld"), program});
        QCOMPARE(header.exitCode, 0);
        QVERIFY2(header.output.contains(QLatin1String("DYN (Position-Independent Executable")) ||
                     header.output.contains(QLatin1String("DYN (Shared object")),
                 "not position-independent");
        QVERIFY2(header.output.contains(QLatin1String("GNU_RELRO")), "no RELRO segment");
        static const QRegularExpression bindNow(QStringLiteral(R"(\(FLAGS(_1)?\).*\bNOW\b)"));
        QVERIFY2(bindNow.match(header.output).hasMatch(), "not linked with -z now");
        static const QRegularExpression pie(QStringLiteral(R"(\(FLAGS_1\).*\bPIE\b)"));
        QVERIFY2(pie.match(header.output).hasMatch(), "not linked as PIE");

        const Run symbols = run(QStringLiteral("readelf"),
                                {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), program});
        QCOMPARE(symbols.exitCode, 0);
        QVERIFY2(symbols.output.contains(QLatin1String("__stack_chk_fail")), "no stack protector");
        static const QRegularExpression checked(QStringLiteral(R"(__\w+_chk\b)"));
        QStringList checkedFunctions;
        for (const QRegularExpressionMatch& m : checked.globalMatch(symbols.output)) {
            if (m.captured() != QLatin1String("__stack_chk_fail")) {
                checkedFunctions.append(m.captured());
            }
        }
        QVERIFY2(!checkedFunctions.isEmpty(), "no checked buffer functions (_FORTIFY_SOURCE)");
    }

    void iconInEverySize_data()
    {
        QTest::addColumn<int>("size");
        for (int size : iconSizes()) {
            QTest::newRow(qPrintable(QString::number(size))) << size;
        }
    }
    // The drawn image, under the theme's folder of its size.
    void iconInEverySize()
    {
        QFETCH(int, size);
        const QByteArray icon = fileBytes(
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/tavlin.png").arg(size)));
        QCOMPARE(pngSize(icon), QSize(size, size));
        QCOMPARE(
            icon,
            fileBytes(
                QStringLiteral(TAVLIN_SOURCE_DIR "/resources/images/tavlin-%1.png").arg(size)));
    }

    // The installed menu entry is the one the program writes for the user from its installed
    // place, so that the user's copy (which the desktop prefers) and the system's agree. It
    // passes the desktop's checker and becomes the opener of export files.
    void desktopEntryIsTheProgramsOwnAndValid()
    {
        const QString entry = installed(QStringLiteral("share/applications/tavlin.desktop"));
        QCOMPARE(QString::fromUtf8(fileBytes(entry)),
                 DesktopEntry::applicationEntry(QLatin1String(InstallTree::InstalledProgram)));
        const Run validate = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty() &&
                     validate.errors.trimmed().isEmpty(),
                 qPrintable(describe(QStringLiteral("desktop-file-validate"), validate)));

        QTemporaryDir applications;
        QVERIFY(QFile::copy(entry, applications.filePath(QStringLiteral("tavlin.desktop"))));
        const Run database = run(QStringLiteral("update-desktop-database"), {applications.path()});
        QVERIFY2(database.exitCode == 0,
                 qPrintable(describe(QStringLiteral("update-desktop-database"), database)));
        QVERIFY(fileBytes(applications.filePath(QStringLiteral("mimeinfo.cache")))
                    .contains("application/x-tavlin-export=tavlin.desktop;"));
    }

    // The file type is the program's own, and shared-mime-info reads it: *.tvl is an export file.
    void mimePackageIsTheProgramsOwn()
    {
        const QString package = installed(QStringLiteral("share/mime/packages/tavlin.xml"));
        QCOMPARE(QString::fromUtf8(fileBytes(package)), DesktopEntry::mimePackage());

        QTemporaryDir mime;
        QVERIFY(QDir().mkpath(mime.filePath(QStringLiteral("packages"))));
        QVERIFY(QFile::copy(package, mime.filePath(QStringLiteral("packages/tavlin.xml"))));
        const Run update = run(QStringLiteral("update-mime-database"), {mime.path()});
        QVERIFY2(update.exitCode == 0,
                 qPrintable(describe(QStringLiteral("update-mime-database"), update)));
        QVERIFY(fileBytes(mime.filePath(QStringLiteral("globs2")))
                    .contains(":application/x-tavlin-export:*.tvl\n"));
        QVERIFY(fileBytes(mime.filePath(QStringLiteral("application/x-tavlin-export.xml")))
                    .contains("Exportierte Tavlin-Notizen"));
    }

    // The description for software centres passes appstreamcli and names what was installed:
    // the menu entry, the program, the file type, this version; summary and description in
    // English and German; a screenshot and a content rating.
    void metainfoValidatesAndMatchesTheInstallation()
    {
        const QString metainfo =
            installed(QStringLiteral("share/metainfo/org.example.tavlin.metainfo.xml"));
        // With --no-net the checker leaves web addresses alone, so the result does not depend on a
        // network connection.
        const Run validate = run(QStringLiteral("appstreamcli"),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                  QStringLiteral("--pedantic"), metainfo});
        QVERIFY2(validate.exitCode == 0,
                 qPrintable(describe(QStringLiteral("appstreamcli validate"), validate)));

        QFile file(metainfo);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString id, launchable, binary, mediatype, release;
        QSet<QString> summaries, descriptions;
        bool screenshot = false, rating = false;
        // Names of the elements now open, outermost first: pushed at a start tag, popped at an end
        // tag. Joined, they give paths such as component/provides/binary, so an element counts
        // only at its proper place; a p inside a release's own description, for instance, is not
        // taken for one of the component's.
        QStringList path;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement()) {
                path.removeLast();
                continue;
            }
            if (!xml.isStartElement()) {
                continue;
            }
            path.append(xml.name().toString());
            const QString at = path.join(u'/');
            // Text without xml:lang is the untranslated one and is counted as English below.
            const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
            if (at == QLatin1String("component/id")) {
                // readElementText reads on past the end tag, so the loop won't see that tag and
                // the name has to be popped here. Without this the next sibling would appear as
                // component/id/launchable and match nothing. The same goes for the other branches
                // that read text.
                id = xml.readElementText();
                path.removeLast();
            } else if (at == QLatin1String("component/launchable")) {
                launchable = xml.readElementText();
                path.removeLast();
            } else if (at == QLatin1String("component/provides/binary")) {
                binary = xml.readElementText();
                path.removeLast();
            } else if (at == QLatin1String("component/provides/mediatype")) {
                mediatype = xml.readElementText();
                path.removeLast();
            } else if (at == QLatin1String("component/summary")) {
                // The text is not read here, so the end tag comes round in the loop and pops the
                // name there. The same holds for the branches that look at attributes only.
                summaries.insert(lang.isEmpty() ? QStringLiteral("en") : lang);
            } else if (at == QLatin1String("component/description/p")) {
                descriptions.insert(lang.isEmpty() ? QStringLiteral("en") : lang);
            } else if (at == QLatin1String("component/screenshots/screenshot/image")) {
                screenshot = !xml.readElementText().isEmpty();
                path.removeLast();
            } else if (at == QLatin1String("component/content_rating")) {
                rating = xml.attributes().value(QStringLiteral("type")).startsWith(u"oars-");
            } else if (at == QLatin1String("component/releases/release") && release.isEmpty()) {
                // Taken from the first release that has a version; once it is set, the condition
                // passes over the later ones.
                release = xml.attributes().value(QStringLiteral("version")).toString();
            }
        }
        // The loop ends on a parse error as well as at the end of the document. This tells the two
        // apart before the values are compared.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The file has to be named after the component: the id org.example.tavlin goes with
        // org.example.tavlin.metainfo.xml.
        QCOMPARE(QFileInfo(metainfo).fileName(), id + QStringLiteral(".metainfo.xml"));
        QCOMPARE(launchable, QStringLiteral("tavlin.desktop"));
        QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/applications/") + launchable)));
        QCOMPARE(binary, QStringLiteral("tavlin"));
        QCOMPARE(mediatype, QLatin1String(DesktopEntry::ExportMimeType));
        QCOMPARE(release, QStringLiteral(TAVLIN_VERSION)); // the newest release comes first
        // Sets, because a description may have several paragraphs in each language. What counts is
        // that both languages occur and no other does.
        QCOMPARE(summaries, QSet<QString>({QStringLiteral("en"), QStringLiteral("de")}));
        QCOMPARE(descriptions, QSet<QString>({QStringLiteral("en"), QStringLiteral("de")}));
        QVERIFY(screenshot);
        QVERIFY(rating);
    }

    void manualPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("heading"); // proves the umlauts come out as letters
        QTest::newRow("de") << QStringLiteral("share/man/de/man1/tavlin.1.gz")
                            << QStringLiteral("ÜBERSICHT");
        QTest::newRow("en") << QStringLiteral("share/man/man1/tavlin.1.gz")
                            << QStringLiteral("SYNOPSIS");
    }
    // tavlin(1) reads without a warning from groff, and documents the command line, the
    // installed help pages, the store and every environment variable the program looks at.
    void manualPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, heading);
        // -dc unpacks to standard output and leaves the installed file as it is. run() decodes
        // that output as UTF-8.
        const Run unpacked = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(page)});
        QCOMPARE(unpacked.exitCode, 0);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("tavlin.1"));
        {
            // The inner block closes the file at its end, which writes out the buffered text
            // before groff opens it by name.
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(unpacked.output.toUtf8());
        }
        // The two encodings agree for ASCII alone: ü is the single byte FC in Latin-1 but C3 BC in
        // UTF-8, and a character Latin-1 lacks becomes one question mark against several bytes.
        QVERIFY2(unpacked.output.toLatin1() == unpacked.output.toUtf8(),
                 "the page is to be plain ASCII (umlauts as groff characters)");

        // -ww turns on all warnings and -z suppresses the formatted page. groff can exit with 0
        // despite warnings, so the error output must be empty too.
        const Run check =
            run(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                          QStringLiteral("-ww"), QStringLiteral("-z"), source});
        QVERIFY2(check.exitCode == 0 && check.errors.isEmpty(),
                 qPrintable(describe(QStringLiteral("groff -ww"), check)));
        // Plain text on long lines, so that no word is cut.
        const Run render = run(QStringLiteral("groff"),
                               {QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                QStringLiteral("-rLL=400n"), QStringLiteral("-P-cbou"), source});
        QCOMPARE(render.exitCode, 0);
        // The words are looked for as plain substrings. Colour codes, or letters struck twice for
        // bold, would split them up, which is why the page is rendered with those switched off.
        const QString text = render.output;
        QVERIFY2(text.contains(heading), qPrintable(text));
        // groff's named characters begin with \( in the source, so this sequence in the result
        // would be one that stayed unresolved.
        QVERIFY2(!text.contains(QLatin1String("\\(")), "an escape was not understood");

        QStringList mustName{QStringLiteral("TAVLIN(1)"),
                             QStringLiteral("Tavlin " TAVLIN_VERSION),
                             QStringLiteral("[print]"),
                             QStringLiteral("--print"),
                             QStringLiteral("5998"),
                             QStringLiteral("store.sqlite"),
                             QStringLiteral("/usr/share/tavlin/hilfe/"),
                             QStringLiteral("/usr/share/applications/tavlin.desktop"),
                             QLatin1String(DesktopEntry::ExportMimeType),
                             QStringLiteral("XDG_DATA_HOME"),
                             QStringLiteral("XDG_CONFIG_HOME")};
        const QStringList variables = environmentVariablesOfTheProgram();
        // A variable the sources are known to read, as a check on the scan itself: if it found
        // nothing, the loop below would pass without having looked for any variable.
        QVERIFY2(variables.contains(QStringLiteral("TAVLIN_PORT")),
                 qPrintable(variables.join(u' ')));
        // Taking the names from the sources means that a variable newly read there fails this test
        // until the manual names it.
        mustName += variables;
        for (const QString& word : mustName) {
            QVERIFY2(text.contains(word),
                     qPrintable(QStringLiteral("%1 does not name %2").arg(page, word)));
        }
    }

    // The installed program starts from its installed place (offscreen). The system's entry
    // names it, so it writes nothing of its own into the user's data folder: no menu entry,
    // file type or icon there shadows the installed ones or outlives the package.
    // SIGTERM ends it as "Beenden" does, with the store written.
    void installedProgramStarts()
    {
        const QString why = InstallTree::checkInstalledSystem(m_stage.path());
        if (!why.isEmpty()) {
            const QString cannot = InstallTree::whyNoNamespaceCanBeExpected();
            if (cannot.isEmpty()) {
                QFAIL(qPrintable(why));
            }
            QSKIP(qPrintable(QStringLiteral("needs a mount namespace: %1\n%2").arg(cannot, why)));
        }
        ProgramHome home;
        QVERIFY(home.dir.isValid());
        QProcess program;
        program.setProcessEnvironment(home.env());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral("unshare"),
                      InstallTree::inInstalledSystem(
                          m_stage.path(), {QLatin1String(InstallTree::InstalledProgram)}));
        QVERIFY(program.waitForStarted(10000));

        // The hand-over channel opens once start-up is past the registration.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(home.dir.filePath(QStringLiteral("tavlin.socket"))) &&
                QFileInfo::exists(home.storePath()),
            30000);
        const QString data = home.dir.filePath(QStringLiteral("data"));
        for (const QString& file : InstallTree::filesBelow(data)) {
            QVERIFY2(file.startsWith(QLatin1String("Tavlin/")), qPrintable(file));
        }
        QCOMPARE(program.state(), QProcess::Running);

        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The package holds exactly what `cmake --install` installs, below /usr, owned by root.
    void packageContents()
    {
        // The package is made from the release tree's own configuration. -B sends it to m_package,
        // so that a package from an earlier run can't be picked up.
        const Run pack =
            run(QStringLiteral("cpack"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 InstallTree::releaseTree() + QStringLiteral("/CPackConfig.cmake"),
                 QStringLiteral("-B"), m_package.path()},
                180000);
        QVERIFY2(pack.exitCode == 0, qPrintable(describe(QStringLiteral("cpack -G DEB"), pack)));
        const QStringList debs =
            QDir(m_package.path()).entryList({QStringLiteral("tavlin_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        // Set only once there is exactly one package; after a failure further up it stays empty
        // and packageControlFields is skipped.
        m_deb = m_package.filePath(debs.first());

        const Run list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
        QVERIFY2(list.exitCode == 0, qPrintable(describe(QStringLiteral("dpkg-deb -c"), list)));
        QStringList files;
        for (const QString& line : list.output.split(u'\n', Qt::SkipEmptyParts)) {
            // Each line has mode, owner, size, date, time and path. The size column is padded with
            // spaces; simplified() reduces those to one, so that the path is at index 5.
            const QStringList columns = line.simplified().split(u' ');
            QVERIFY2(columns.size() >= 6, qPrintable(line));
            QCOMPARE(columns.at(1), QStringLiteral("root/root"));
            const QString path = columns.at(5);
            // Folders are held to the same owner and place as files. Only lines starting with a
            // dash, the regular files, go into the list and have their mode checked.
            QVERIFY2(path.startsWith(QLatin1String("./usr/")), qPrintable(path));
            if (line.startsWith(u'-')) {
                files.append(path.mid(QStringLiteral("./usr/").size()));
                const bool program = path == QLatin1String("./usr/bin/tavlin");
                QCOMPARE(columns.at(0),
                         program ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"));
            }
        }
        files.sort();
        QCOMPARE(files, expectedFiles());
    }

    // lintian, Debian's package checker, finds no error and no warning. What it reports and is
    // right for this package (see resources/desktop/lintian-overrides) is overridden there, with
    // the reason.
    void lintianFindsNothing()
    {
        if (m_deb.isEmpty()) {
            QSKIP("packageContents made no package");
        }
        const Run check = run(QStringLiteral("lintian"),
                              {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                               QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb},
                              300000);
        QStringList findings;
        for (const QString& line : (check.output + check.errors).split(u'\n')) {
            if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: "))) {
                findings.append(line);
            }
        }
        QVERIFY2(check.exitCode == 0 && findings.isEmpty(),
                 qPrintable(describe(QStringLiteral("lintian"), check)));
    }

    // The package on a machine, from dpkg -i to dpkg --purge (install/packagecycle.sh, in a mount
    // namespace whose changes to /usr, /etc and /var are thrown away): the installed program
    // starts for a user who never ran it and ends on SIGTERM; after the purge no file of the
    // package is left, nothing in the system names it, and the user's home holds only the user's
    // own notes.
    void packageInstallsRunsAndGoesWithoutATrace()
    {
        if (m_deb.isEmpty()) {
            QSKIP("packageContents made no package");
        }
        const QString cannot = InstallTree::whyNoNamespaceCanBeExpected();
        if (!cannot.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("dpkg -i needs root in a mount namespace: ") + cannot));
        }
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const Run cycle =
            run(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                 QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                 QStringLiteral(TAVLIN_SOURCE_DIR "/tests/install/packagecycle.sh"), m_deb,
                 work.path()},
                300000);
        QVERIFY2(cycle.exitCode == 0,
                 qPrintable(describe(QStringLiteral("packagecycle.sh"), cycle)));
        QStringList left, home;
        QString exit;
        for (const QString& line : cycle.output.split(u'\n', Qt::SkipEmptyParts)) {
            const QString what = line.section(u' ', 0, 0);
            const QString rest = line.section(u' ', 1);
            if (what == QLatin1String("LEFT")) {
                left.append(rest);
            } else if (what == QLatin1String("HOME")) {
                home.append(rest);
            } else if (what == QLatin1String("EXIT")) {
                exit = rest;
            }
        }
        QCOMPARE(exit, QStringLiteral("0"));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n') + u'\n' + cycle.errors));
        // The notes stay with the user (store, its write-ahead files, the daily copies).
        QVERIFY2(home.contains(QStringLiteral(".local/share/Tavlin/store.sqlite")),
                 qPrintable(home.join(u'\n')));
        QStringList others;
        for (const QString& file : home) {
            if (!file.startsWith(QLatin1String(".local/share/Tavlin/"))) {
                others.append(file);
            }
        }
        QVERIFY2(others.isEmpty(), qPrintable(others.join(u'\n')));
    }

    // The control fields: name, version, architecture of this machine, and a dependency on the
    // package of every library the program links (with the least version dpkg-shlibdeps found),
    // none on a sanitizer runtime; fonts and German Qt texts recommended, GNOME's extension for
    // tray icons suggested.
    void packageControlFields()
    {
        if (m_deb.isEmpty()) {
            QSKIP("packageContents made no package");
        }
        auto field = [&](const char* name) {
            return run(QStringLiteral("dpkg-deb"),
                       {QStringLiteral("-f"), m_deb, QLatin1String(name)})
                .output.trimmed();
        };
        QCOMPARE(field("Package"), QStringLiteral("tavlin"));
        QCOMPARE(field("Version"), QStringLiteral(TAVLIN_VERSION));
        QCOMPARE(
            field("Architecture"),
            run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).output.trimmed());
        QVERIFY(!field("Description").isEmpty());
        QVERIFY(!field("Maintainer").isEmpty());

        QMap<QString, QString> depends; // package -> version constraint
        for (const QString& item : field("Depends").split(u',', Qt::SkipEmptyParts)) {
            const QString d = item.trimmed();
            depends.insert(d.section(u' ', 0, 0), d.section(u' ', 1));
        }
        // The packages of the libraries the installed program links, found on this machine.
        const Run linked = run(QStringLiteral("ldd"), {installed(QStringLiteral("bin/tavlin"))});
        QCOMPARE(linked.exitCode, 0);
        static const QRegularExpression resolved(QStringLiteral(R"(=>\s+(\S+)\s+\()"));
        QStringList needed;
        const Run dynamic = run(QStringLiteral("readelf"),
                                {QStringLiteral("-d"), installed(QStringLiteral("bin/tavlin"))});
        static const QRegularExpression neededEntry(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
        for (const QRegularExpressionMatch& m : neededEntry.globalMatch(dynamic.output)) {
            needed.append(m.captured(1));
        }
        QVERIFY2(needed.size() >= 5, qPrintable(dynamic.output));
        for (const QString& library : needed) {
            QVERIFY2(!library.contains(QLatin1String("asan")) &&
                         !library.contains(QLatin1String("ubsan")),
                     qPrintable(library));
            // "libc.so.6 => /lib/.../libc.so.6 (0x...)", or the loader as "/lib64/ld-... (0x...)".
            QString path;
            for (const QString& line : linked.output.split(u'\n')) {
                const QString item = line.trimmed();
                const QRegularExpressionMatch m = resolved.match(item);
                if (item.startsWith(library) && m.hasMatch()) {
                    path = m.captured(1);
                } else if (item.section(u' ', 0, 0).endsWith(u'/' + library)) {
                    path = QFileInfo(item.section(u' ', 0, 0)).canonicalFilePath();
                }
            }
            QVERIFY2(!path.isEmpty(), qPrintable(library + QStringLiteral(" not found by ldd")));
            Run owner = run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), path});
            if (owner.exitCode != 0) { // merged /usr: dpkg knows one of the two paths
                const QString other = path.startsWith(QLatin1String("/usr/"))
                                          ? path.mid(4)
                                          : QStringLiteral("/usr") + path;
                owner = run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), other});
            }
            QVERIFY2(owner.exitCode == 0,
                     qPrintable(describe(QStringLiteral("dpkg-query -S ") + path, owner)));
            const QString package = owner.output.section(u':', 0, 0).trimmed();
            QVERIFY2(depends.contains(package),
                     qPrintable(QStringLiteral("%1 (of %2) missing in Depends: %3")
                                    .arg(package, library, field("Depends"))));
            QVERIFY2(depends.value(package).startsWith(QLatin1String("(>= ")),
                     qPrintable(package + u' ' + depends.value(package)));
        }
        const QString recommends = field("Recommends");
        for (const char* p : {"qt6-translations-l10n", "fonts-noto-color-emoji",
                              "fonts-dejavu-core", "xdg-utils"}) {
            QVERIFY2(recommends.contains(QLatin1String(p)), qPrintable(recommends));
        }
        // GNOME shows the icons only with its AppIndicator extension.
        QCOMPARE(field("Suggests"), QStringLiteral("gnome-shell-extension-appindicator"));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_Install)
#include "tst_install.moc"
