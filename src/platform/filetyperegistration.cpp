/*
 * Makes the program's file type known to the desktop by keeping a MIME package, an application
 * entry and icon copies in the user's data folder, or removes those copies when a system folder
 * already registers this same program. start() does the file work at once and queues the database
 * tools whose output is out of date. The tools then run one at a time in a single QProcess:
 * runNextTool() starts one, toolEnded() leads back to it through the event loop, and finished() is
 * emitted when the queue is empty. Files whose content is not recognised as the program's own are
 * neither overwritten nor removed.
 */
#include "platform/filetyperegistration.h"

#include "platform/desktopentry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <functional>

namespace {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// A file's content, and whether there is a file to read.
struct Existing {
    // A file that is there but not readable makes both writeOwn() and removeOwn() report a
    // failure, since nobody can tell whose it is.
    bool there = false;
    bool readable = false;
    QByteArray content;
};

Existing read(const QString& path)
{
    Existing existing;
    existing.there = QFileInfo::exists(path);
    QFile file(path);
    if (existing.there && file.open(QIODevice::ReadOnly)) {
        existing.readable = true;
        existing.content = file.readAll();
    }
    return existing;
}

// Whether a file's text is the program's own copy (which it may replace or remove).
using IsOwn = std::function<bool(const QByteArray&)>;

// Compares whole contents byte for byte, so a copy the user edited by a single character no longer
// counts as the program's own.
bool isOneOf(const QByteArray& content, const QStringList& texts)
{
    for (const QString& text : texts) {
        if (content == text.toUtf8()) {
            return true;
        }
    }
    return false;
}

// An application entry the program wrote, for whichever place it was started from then.
bool isOwnApplicationEntry(const QByteArray& content)
{
    const QString text = QString::fromUtf8(content);
    // The program path is taken from the entry itself, and the texts for that path are then
    // compared with the whole file. An entry written when the program lay in another folder is
    // thus still recognised; one without a usable Exec value is not.
    const QString program =
        DesktopEntry::programOfExec(DesktopEntry::value(text, QStringLiteral("Exec")));
    return !program.isEmpty() && isOneOf(content, DesktopEntry::applicationEntries(program));
}

bool isOwnMimePackage(const QByteArray& content)
{
    return isOneOf(content, DesktopEntry::mimePackages());
}

// Below the first folder of the data home (applications, mime, icons), the folders a removal
// leaves empty go too.
void removeEmptyFolders(const QString& removedFile)
{
    const QString home = QDir::cleanPath(dataHome());
    const QString relative = QDir(home).relativeFilePath(QFileInfo(removedFile).absolutePath());
    QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    // rmdir() refuses a folder that still holds something, which ends the climb. For a file in
    // icons/hicolor/scalable/apps the loop tries apps, scalable and hicolor; icons stays because
    // one part must remain.
    while (parts.size() > 1 && QDir(home).rmdir(parts.join(u'/'))) {
        parts.removeLast();
    }
}

// LeftAlone is no failure: a foreign file in the way is respected, and the caller's result stays
// ok.
enum class Write { Unchanged, Written, LeftAlone, Failed };

// Writes only what differs, so a start with nothing changed touches no file; a file that is not
// the program's own stays.
Write writeOwn(const QString& path, const QByteArray& content, const IsOwn& isOwn)
{
    const Existing existing = read(path);
    if (existing.there && !existing.readable) {
        return Write::Failed;
    }
    if (existing.there && existing.content == content) {
        return Write::Unchanged;
    }
    if (existing.there && !isOwn(existing.content)) {
        return Write::LeftAlone;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Write::Failed;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure leaves
    // the earlier file whole. commit() also reports an error of the write() before it, which is
    // why that result is not looked at.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Write::Failed;
    }
    file.write(content);
    return file.commit() ? Write::Written : Write::Failed;
}

enum class Remove { NotThere, Removed, LeftAlone, Failed };

// Mirrors writeOwn(): ownership is decided from the content just read, and a file that is not
// there is no failure.
Remove removeOwn(const QString& path, const IsOwn& isOwn)
{
    const Existing existing = read(path);
    if (!existing.there) {
        return Remove::NotThere;
    }
    if (!existing.readable) {
        return Remove::Failed;
    }
    if (!isOwn(existing.content)) {
        return Remove::LeftAlone;
    }
    if (!QFile::remove(path)) {
        return Remove::Failed;
    }
    removeEmptyFolders(path);
    return Remove::Removed;
}

// A desktop database made from `source` must be made again when it is missing or older.
bool isOutOfDate(const QString& database, const QString& source)
{
    const QFileInfo db(database);
    // Equal times count as up to date.
    return !db.exists() || db.lastModified() < QFileInfo(source).lastModified();
}

// The program icon's copies in the data home and what each holds (an image of the resources).
QList<std::pair<QString, QString>> iconCopies()
{
    const QString apps = QStringLiteral("/apps/%1").arg(QLatin1String(DesktopEntry::IconName));
    QList<std::pair<QString, QString>> copies;
    for (int size : DesktopEntry::IconSizes) {
        // One arg() call fills both places of %1x%1: a size of 48 gives 48x48.
        copies.append({dataHome() + QStringLiteral("/icons/hicolor/%1x%1").arg(size) + apps +
                           QStringLiteral(".png"),
                       DesktopEntry::iconResource(size)});
    }
    copies.append(
        {dataHome() + QStringLiteral("/icons/hicolor/scalable") + apps + QStringLiteral(".svg"),
         DesktopEntry::scalableIconResource()});
    return copies;
}

QByteArray resource(const QString& path)
{
    QFile file(path);
    // Empty when the resource cannot be opened; writeFiles() then skips the icon, and
    // removeEarlierCopies() leaves the file at its path alone.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether an Exec or TryExec value names this program (found on $PATH when it is a bare name).
bool namesProgram(const QString& program, const QString& canonicalProgram)
{
    // A relative path with a slash, such as bin/tavlin, fits neither case and leaves the path
    // empty, so it names no program.
    QString path;
    if (program.startsWith(u'/')) {
        path = program;
    } else if (!program.isEmpty() && !program.contains(u'/')) {
        path = QStandardPaths::findExecutable(program);
    }
    // canonicalFilePath() resolves symbolic links, so an entry that starts the program through a
    // link still matches.
    return !path.isEmpty() && QFileInfo(path).canonicalFilePath() == canonicalProgram;
}

// What update-mime-database makes of its packages (besides a file per type).
const char* const MimeDatabaseFiles[] = {
    "XMLnamespaces", "aliases",    "generic-icons", "globs",     "globs2", "icons",
    "magic",         "mime.cache", "subclasses",    "treemagic", "types",  "version"};

} // namespace

FileTypeRegistration::FileTypeRegistration(QString programPath, QObject* parent)
    : QObject(parent), m_programPath(std::move(programPath))
{
}

FileTypeRegistration::~FileTypeRegistration()
{
    if (m_process) {
        // Disconnected first, so that the end of the killed process does not call toolEnded() on
        // an object being destroyed. The wait gives the process up to a second to go before
        // QProcess itself is destroyed.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

QString FileTypeRegistration::mimePackagePath()
{
    return dataHome() + QStringLiteral("/mime/packages/tavlin.xml");
}

QString FileTypeRegistration::applicationEntryPath()
{
    return dataHome() + QStringLiteral("/applications/tavlin.desktop");
}

QStringList FileTypeRegistration::iconPaths()
{
    QStringList paths;
    for (const auto& [path, image] : iconCopies()) {
        paths.append(path);
    }
    return paths;
}

// Walks the data folders in the order Qt lists them and judges the first system folder that has
// the entry; later folders are not asked, even when that one fails the test.
bool FileTypeRegistration::isRegisteredBySystem(const QString& programPath)
{
    const QString self = QFileInfo(programPath).canonicalFilePath();
    // The canonical path is empty when the program file does not exist.
    if (self.isEmpty()) {
        return false;
    }
    const QString home = QDir::cleanPath(dataHome());
    const QString id =
        QStringLiteral("/applications/%1.desktop").arg(QLatin1String(DesktopEntry::IconName));
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // The user's own data folder is passed over: the copies there are the ones start() writes
        // or removes, so they must not count as a system registration.
        if (QDir::cleanPath(folder) == home || !QFileInfo::exists(folder + id)) {
            continue;
        }
        // The desktop takes the first entry of an id it finds: that one decides.
        QFile file(folder + id);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QString text = QString::fromUtf8(file.readAll());
        const QString tryExec = DesktopEntry::value(text, QStringLiteral("TryExec"));
        // All of it must hold: the entry is not hidden, Exec leads to this program, TryExec does
        // too where it is given, and the MIME package lies in the same data folder.
        return DesktopEntry::value(text, QStringLiteral("Hidden")) != QLatin1String("true") &&
               namesProgram(
                   DesktopEntry::programOfExec(DesktopEntry::value(text, QStringLiteral("Exec"))),
                   self) &&
               (tryExec.isEmpty() || namesProgram(tryExec, self)) &&
               QFileInfo::exists(folder + QStringLiteral("/mime/packages/tavlin.xml"));
    }
    return false;
}

// Brings the user's copies up to date. The flags in the result are set only for files really
// written, which is how start() knows that a database must be made again; ok turns false only on a
// failure.
FileTypeRegistration::Changes FileTypeRegistration::writeFiles()
{
    Changes changes;
    // Checked before any file is touched, so a path the entry could not start leaves no half-made
    // registration.
    if (!DesktopEntry::canStart(m_programPath)) {
        changes.ok = false;
        return changes;
    }
    const Write mime =
        writeOwn(mimePackagePath(), DesktopEntry::mimePackage().toUtf8(), isOwnMimePackage);
    const Write entry =
        writeOwn(applicationEntryPath(), DesktopEntry::applicationEntry(m_programPath).toUtf8(),
                 isOwnApplicationEntry);
    changes.mimePackage = mime == Write::Written;
    changes.applicationEntry = entry == Write::Written;
    bool ok = mime != Write::Failed && entry != Write::Failed;
    // Icons have no flag of their own in the result. Each write comes before the && with ok, so
    // one failed icon does not keep the rest from being tried.
    for (const auto& [path, image] : iconCopies()) {
        const QByteArray content = resource(image);
        if (!content.isEmpty()) {
            // An image that differs is someone else's (or the user's own icon).
            ok =
                writeOwn(path, content, [](const QByteArray&) { return false; }) != Write::Failed &&
                ok;
        }
    }
    changes.ok = ok;
    return changes;
}

FileTypeRegistration::Changes FileTypeRegistration::removeEarlierCopies()
{
    Changes changes;
    // Narrower than isOwnApplicationEntry(): only an entry written for this program path is
    // removed, while one that starts the program from another place stays.
    const QStringList entries = DesktopEntry::applicationEntries(m_programPath);
    const Remove mime = removeOwn(mimePackagePath(), isOwnMimePackage);
    const Remove entry = removeOwn(applicationEntryPath(), [&entries](const QByteArray& content) {
        return isOneOf(content, entries);
    });
    changes.mimePackage = mime == Remove::Removed;
    changes.applicationEntry = entry == Remove::Removed;
    bool ok = mime != Remove::Failed && entry != Remove::Failed;
    for (const auto& [path, image] : iconCopies()) {
        const QByteArray content = resource(image);
        ok = removeOwn(path,
                       [&content](const QByteArray& existing) {
                           // An empty image means the resource could not be read; without this
                           // test an empty file at that path would pass as the program's copy.
                           return !content.isEmpty() && existing == content;
                       }) != Remove::Failed &&
             ok;
    }
    changes.ok = ok;
    return changes;
}

// A tool that is not installed is left out silently and does not count as a failure. Each queued
// item is the tool's path followed by its one argument, the form runNextTool() takes apart.
void FileTypeRegistration::addTool(const QString& toolName, const QString& folder)
{
    const QString tool = QStandardPaths::findExecutable(toolName);
    if (!tool.isEmpty()) {
        m_tools.append({tool, folder});
    }
}

// The file work happens before this returns; the tools and finished() come later from the event
// loop.
void FileTypeRegistration::start()
{
    m_finished = false;
    m_tools.clear();
    const QString mimeFolder = dataHome() + QStringLiteral("/mime");
    const QString applications = dataHome() + QStringLiteral("/applications");
    if (isRegisteredBySystem(m_programPath)) {
        const Changes removed = removeEarlierCopies();
        m_filesWritten = removed.ok;
        // A database that knew only the removed copies is of no more use; one that knows other
        // files is made again without them.
        if (removed.mimePackage) {
            // With no package left, a missing packages folder included, the generated files are
            // deleted directly instead of running the tool over nothing.
            if (QDir(mimeFolder + QStringLiteral("/packages"))
                    .entryList({QStringLiteral("*.xml")}, QDir::Files)
                    .isEmpty()) {
                // Besides the files with fixed names, the database holds one XML file for the
                // program's own type.
                QStringList generated{mimeFolder + QStringLiteral("/") +
                                      QLatin1String(DesktopEntry::ExportMimeType) +
                                      QStringLiteral(".xml")};
                for (const char* name : MimeDatabaseFiles) {
                    generated.append(mimeFolder + u'/' + QLatin1String(name));
                }
                for (const QString& file : generated) {
                    if (QFile::remove(file)) {
                        // Called after each deletion, so the type's folder goes as soon as its
                        // last file is gone, while the mime folder itself remains.
                        removeEmptyFolders(file);
                    }
                }
            } else {
                addTool(QStringLiteral("update-mime-database"), mimeFolder);
            }
        }
        if (removed.applicationEntry) {
            // Subfolders are searched as well, because entries may lie there; hasNext() is enough,
            // as one entry left already means the cache is still needed.
            const bool othersLeft = QDirIterator(applications, {QStringLiteral("*.desktop")},
                                                 QDir::Files, QDirIterator::Subdirectories)
                                        .hasNext();
            const QString cache = applications + QStringLiteral("/mimeinfo.cache");
            if (othersLeft) {
                addTool(QStringLiteral("update-desktop-database"), applications);
            } else if (QFile::remove(cache)) {
                removeEmptyFolders(cache);
            }
        }
    } else {
        const Changes written = writeFiles();
        m_filesWritten = written.ok;
        // A tool runs only when its database does not yet know what was written: at most starts
        // nothing changed, no tool is looked for and no process is made.
        if (written.mimePackage ||
            isOutOfDate(mimeFolder + QStringLiteral("/mime.cache"), mimePackagePath())) {
            addTool(QStringLiteral("update-mime-database"), mimeFolder);
        }
        if (written.applicationEntry ||
            isOutOfDate(applications + QStringLiteral("/mimeinfo.cache"), applicationEntryPath())) {
            addTool(QStringLiteral("update-desktop-database"), applications);
        }
    }
    // Made once and kept: another start() reuses the process, so its signals are not connected
    // twice. With an empty queue neither the process nor the timer is created.
    if (!m_process && !m_tools.isEmpty()) {
        m_process = new QProcess(this);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
        m_timeout = new QTimer(this);
        m_timeout->setSingleShot(true);
        // A killed tool still reports finished(), so one that hangs is ended and the queue moves
        // on to the next.
        connect(m_timeout, &QTimer::timeout, m_process, &QProcess::kill);
        connect(m_process, &QProcess::finished, this, &FileTypeRegistration::toolEnded);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            // Other errors, such as the crash reported after a kill, are followed by finished();
            // handling them here too would call toolEnded() twice for one tool.
            if (e == QProcess::FailedToStart) {
                toolEnded(); // no finished() follows
            }
        });
    }
    // From the event loop, so that finished() never comes before the caller has connected.
    QTimer::singleShot(0, this, &FileTypeRegistration::runNextTool);
}

void FileTypeRegistration::runNextTool()
{
    // Also the way out when no tool was queued. It must stay ahead of the lines below, since
    // m_process and m_timeout may still be null then.
    if (m_tools.isEmpty()) {
        m_finished = true;
        emit finished();
        return;
    }
    const QStringList tool = m_tools.takeFirst();
    // The time limit starts afresh for each tool, so a slow one takes nothing from the next.
    m_timeout->start(m_toolTimeoutMs);
    m_process->start(tool.first(), tool.mid(1));
}

void FileTypeRegistration::toolEnded()
{
    // Stopped at once, or a timeout left from this tool could kill the one started after it. The
    // next start waits for the event loop, so the process is not started again from inside its own
    // signal.
    m_timeout->stop();
    QTimer::singleShot(0, this, &FileTypeRegistration::runNextTool);
}

// The object deletes itself once finished() has been emitted, so a caller must not use the
// returned pointer after that. A parent destroyed earlier takes the registration and a running
// tool with it.
FileTypeRegistration* registerFileType(const QString& programPath, QObject* parent)
{
    auto* registration = new FileTypeRegistration(programPath, parent);
    QObject::connect(registration, &FileTypeRegistration::finished, registration,
                     &QObject::deleteLater);
    registration->start();
    return registration;
}
