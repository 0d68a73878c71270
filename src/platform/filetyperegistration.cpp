/*
 * Writes the type description, desktop entry and icons, then refreshes the databases built from
 * them. start does the writing synchronously, queues a tool for each outdated database and leaves
 * the rest to the event loop. There runNextTool launches one process at a time and toolEnded
 * schedules the next call, until the queue is empty and finished is emitted. The tools share one
 * process object and one timer, so they can't overlap.
 */
#include "platform/filetyperegistration.h"

#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Unchanged and Written both mean success; they are kept apart because only a real write forces a
// database tool to run.
enum class Write { Unchanged, Written, Failed };

// Writes only what differs, so a start with nothing changed touches no file.
Write writeIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) {
        return Write::Unchanged;
    }
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Write::Failed;
    }
    // The content goes to a temporary file that replaces the old one on commit, so a reader never
    // sees half a file. An earlier write error makes commit fail too, which is why the result of
    // write is not tested.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Write::Failed;
    }
    file.write(content);
    return file.commit() ? Write::Written : Write::Failed;
}

// A desktop database made from `source` must be made again when it is missing or older.
bool isOutOfDate(const QString& database, const QString& source)
{
    const QFileInfo db(database);
    // Equal times count as up to date: a database from 10:00 is rebuilt for a source from 10:01,
    // but not for one from 10:00.
    return !db.exists() || db.lastModified() < QFileInfo(source).lastModified();
}

} // namespace

FileTypeRegistration::FileTypeRegistration(QString programPath, QObject* parent)
    : QObject(parent), m_programPath(std::move(programPath))
{
}

FileTypeRegistration::~FileTypeRegistration()
{
    if (m_process) {
        // Cut the connections first, or the kill below would call toolEnded on an object already
        // being destroyed.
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

FileTypeRegistration::Written FileTypeRegistration::writeFiles()
{
    Written written;
    // A program path that cannot be started leaves all files as they are. Both written flags stay
    // false, so start then goes by the file times alone.
    if (!DesktopEntry::canStart(m_programPath)) {
        written.ok = false;
        return written;
    }
    const Write mime = writeIfChanged(mimePackagePath(), DesktopEntry::mimePackage().toUtf8());
    const Write entry = writeIfChanged(applicationEntryPath(),
                                       DesktopEntry::applicationEntry(m_programPath).toUtf8());
    written.mimePackage = mime == Write::Written;
    written.applicationEntry = entry == Write::Written;
    bool ok = mime != Write::Failed && entry != Write::Failed;
    for (int size : DesktopEntry::IconSizes) {
        QFile image(DesktopEntry::iconResource(size));
        // An icon missing from the resources is skipped and does not count as a failure.
        if (!image.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The write stands before "&& ok" so that an earlier failure does not keep later icons
        // from being written. Both %1 take the size: 48 would give the folder 48x48.
        ok = writeIfChanged(dataHome() + QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png")
                                             .arg(size)
                                             .arg(QLatin1String(DesktopEntry::IconName)),
                            image.readAll()) != Write::Failed &&
             ok;
    }
    written.ok = ok;
    return written;
}

void FileTypeRegistration::start()
{
    m_finished = false;
    const Written written = writeFiles();
    m_filesWritten = written.ok;
    m_tools.clear();
    // A tool runs only when its database does not yet know what was written: at most starts
    // nothing changed, no tool is looked for and no process is made.
    auto addToolIfOutOfDate = [this](bool written, const QString& folder, const QString& cache,
                                     const QString& source, const QString& toolName) {
        // The flag is needed beside the time check, since a file just written may carry the same
        // time stamp as the database.
        if (written || isOutOfDate(folder + cache, source)) {
            const QString tool = QStandardPaths::findExecutable(toolName);
            if (!tool.isEmpty()) {
                // The first element is the program, the rest its arguments; runNextTool splits
                // them that way.
                m_tools.append({tool, folder});
            }
        }
    };
    addToolIfOutOfDate(written.mimePackage, dataHome() + QStringLiteral("/mime"),
                       QStringLiteral("/mime.cache"), mimePackagePath(),
                       QStringLiteral("update-mime-database"));
    addToolIfOutOfDate(written.applicationEntry, dataHome() + QStringLiteral("/applications"),
                       QStringLiteral("/mimeinfo.cache"), applicationEntryPath(),
                       QStringLiteral("update-desktop-database"));
    // Made once and kept, so another start does not connect the signals twice. With no tool to
    // run, neither process nor timer exists.
    if (!m_process && !m_tools.isEmpty()) {
        m_process = new QProcess(this);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
        m_timeout = new QTimer(this);
        m_timeout->setSingleShot(true);
        // A killed tool still emits finished, so a time-out leads on to the next tool through
        // toolEnded.
        connect(m_timeout, &QTimer::timeout, m_process, &QProcess::kill);
        connect(m_process, &QProcess::finished, this, &FileTypeRegistration::toolEnded);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            // Other errors, such as a crash, are followed by finished; handling them here as well
            // would advance the queue twice.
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
    if (m_tools.isEmpty()) {
        m_finished = true;
        emit finished();
        return;
    }
    const QStringList tool = m_tools.takeFirst();
    // Armed before the process starts, so that toolEnded can stop the timer even if the start
    // fails at once.
    m_timeout->start(m_toolTimeoutMs);
    m_process->start(tool.first(), tool.mid(1));
}

void FileTypeRegistration::toolEnded()
{
    m_timeout->stop();
    // Goes through the event loop so that the process is not started again from inside its own
    // signal.
    QTimer::singleShot(0, this, &FileTypeRegistration::runNextTool);
}

FileTypeRegistration* registerFileType(const QString& programPath, QObject* parent)
{
    // The returned pointer is valid only until the deletion that follows finished, or until the
    // parent is destroyed if that comes first.
    auto* registration = new FileTypeRegistration(programPath, parent);
    QObject::connect(registration, &FileTypeRegistration::finished, registration,
                     &QObject::deleteLater);
    registration->start();
    return registration;
}
