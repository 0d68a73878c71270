/*
 * Carries out sync requests on a local folder with ordinary, blocking file calls. list(), fetch(),
 * store() and remove() hand their work to later(), which queues it on the event loop and drops it
 * if abort() has raised m_generation meanwhile. The queued work first takes folderFailure(), then
 * goes on only while no failure is set, comparing versions from versionOf() where a file's state
 * matters. It ends with one call of `done`, whose result tells success or the first failure found.
 */
#include "sync/foldertarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <sys/stat.h>

namespace {

SyncFailure failure(SyncFailure::Kind kind, const QString& detail)
{
    SyncFailure f;
    f.kind = kind;
    f.detail = detail;
    return f;
}

} // namespace

// cleanPath() brings different spellings of one folder to one form: "/a/b/" and "/a/./b" both
// become "/a/b".
FolderTarget::FolderTarget(const QString& path, QObject* parent)
    : SyncTarget(parent), m_path(QDir::cleanPath(path))
{
}

QString FolderTarget::description() const
{
    return QDir::toNativeSeparators(m_path);
}

QString FolderTarget::versionOf(const QString& filePath)
{
    struct stat st {};
    // stat() follows symbolic links, so a link to a regular file counts with its target's data,
    // while a folder or a dangling link has no version.
    if (::stat(QFile::encodeName(filePath).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return QString();
    }
    // Widened to 64 bits before the multiplication. 12 s and 345678901 ns give 12345 ms; with size
    // 10 and inode 7 the version is "12345-10-7".
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return QStringLiteral("%1-%2-%3")
        .arg(QString::number(ms), QString::number(qint64(st.st_size)),
             QString::number(quint64(st.st_ino)));
}

// A slash could lead out of the folder, and a null character would end the path early in the
// stat() call of versionOf().
bool FolderTarget::isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

void FolderTarget::later(std::function<void()> work)
{
    // The number is taken at the call and compared when the work runs. A request made under 3 is
    // dropped once abort() has set 4, and its `done` is then never called.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, work = std::move(work)] {
        if (generation == m_generation) {
            work();
        }
    });
}

void FolderTarget::abort()
{
    // One step voids every queued request at once; requests made afterwards carry the new number
    // and run as usual.
    ++m_generation;
}

SyncFailure FolderTarget::folderFailure() const
{
    const QFileInfo folder(m_path);
    // Existence is tested first because isDir() is false for a missing path too, and the two cases
    // have different kinds. Writing is not tested here: a read-only folder shows up when store()
    // opens its file.
    if (!folder.exists()) {
        return failure(SyncFailure::Kind::NotFound,
                       QStringLiteral("folder %1 does not exist").arg(description()));
    }
    if (!folder.isDir() || !folder.isReadable()) {
        return failure(SyncFailure::Kind::Folder,
                       QStringLiteral("folder %1 cannot be read").arg(description()));
    }
    return {};
}

void FolderTarget::list(std::function<void(const SyncListing&)> done)
{
    later([this, done = std::move(done)] {
        SyncListing listing;
        listing.failure = folderFailure();
        if (!listing.failure.failed()) {
            const QDir dir(m_path);
            for (const QString& name :
                 dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
                const QString version = versionOf(dir.filePath(name));
                // A file that disappeared after entryList() read the folder has no version any
                // more and is left out.
                if (!version.isEmpty()) {
                    listing.files.append({name, version});
                }
            }
        }
        // An unusable folder also gives an empty file list, so the receiver must look at the
        // failure before taking the folder for empty.
        done(listing);
    });
}

void FolderTarget::fetch(const QString& name, std::function<void(const SyncFetch&)> done)
{
    later([this, name, done = std::move(done)] {
        SyncFetch result;
        result.failure = folderFailure();
        const QString filePath = QDir(m_path).filePath(name);
        // A failure of the folder itself comes first and is not overwritten by the complaint about
        // the name.
        if (!result.failure.failed() && !isPlainName(name)) {
            result.failure = failure(SyncFailure::Kind::NotFound, name);
        }
        if (!result.failure.failed()) {
            QFile file(filePath);
            // The version before and after the read must agree: else a writer was at work and
            // the bytes may belong to neither version.
            const QString before = versionOf(filePath);
            if (before.isEmpty() || !file.exists()) {
                result.failure =
                    failure(SyncFailure::Kind::NotFound, QStringLiteral("%1 is gone").arg(name));
            } else if (!file.open(QIODevice::ReadOnly)) {
                result.failure = failure(SyncFailure::Kind::Folder,
                                         QStringLiteral("%1: %2").arg(name, file.errorString()));
            } else {
                result.body = file.readAll();
                result.version = versionOf(filePath);
                // On a mismatch body and version stay filled, so only the failure tells that they
                // must not be used.
                if (result.version != before) {
                    result.failure =
                        failure(SyncFailure::Kind::Precondition,
                                QStringLiteral("%1 changed while it was read").arg(name));
                }
            }
        }
        done(result);
    });
}

void FolderTarget::store(const QString& name, const QByteArray& body, const QString& ifMatch,
                         std::function<void(const SyncWrite&)> done)
{
    later([this, name, body, ifMatch, done = std::move(done)] {
        SyncWrite result;
        result.failure = folderFailure();
        if (!result.failure.failed() && !isPlainName(name)) {
            result.failure =
                failure(SyncFailure::Kind::Folder, QStringLiteral("%1 is no file name").arg(name));
        }
        const QString filePath = QDir(m_path).filePath(name);
        if (!result.failure.failed()) {
            const QString current = versionOf(filePath);
            // Something without a version, such as a folder of that name, still occupies the name
            // and must stop a create.
            const bool exists = !current.isEmpty() || QFileInfo::exists(filePath);
            // An empty ifMatch asks for a new file and fails if the name is taken. Otherwise the
            // file must still have that version; a file deleted meanwhile has an empty one, so it
            // fails here as well.
            if (ifMatch.isEmpty() ? exists : current != ifMatch) {
                result.failure = failure(
                    SyncFailure::Kind::Precondition,
                    ifMatch.isEmpty() ? QStringLiteral("%1 exists already").arg(name)
                                      : QStringLiteral("%1 is not version %2").arg(name, ifMatch));
            }
        }
        if (!result.failure.failed()) {
            QSaveFile file(filePath);
            // The order matters: after a failed open or a short write commit() is not reached, the
            // temporary file is discarded and the old file stays as it was.
            if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() ||
                !file.commit()) {
                result.failure = failure(SyncFailure::Kind::Folder,
                                         QStringLiteral("%1: %2").arg(name, file.errorString()));
            } else {
                // Read after the commit, because the rename gives the file a new inode. This is
                // the version the next store() or remove() has to name.
                result.version = versionOf(filePath);
            }
        }
        done(result);
    });
}

void FolderTarget::remove(const QString& name, const QString& ifMatch,
                          std::function<void(const SyncWrite&)> done)
{
    later([this, name, ifMatch, done = std::move(done)] {
        SyncWrite result;
        result.failure = folderFailure();
        const QString filePath = QDir(m_path).filePath(name);
        if (!result.failure.failed()) {
            // An unsuitable name is treated like a missing file and never reaches stat() or the
            // removal.
            const QString current = isPlainName(name) ? versionOf(filePath) : QString();
            if (current.isEmpty()) {
                result.failure =
                    failure(SyncFailure::Kind::NotFound, QStringLiteral("%1 is gone").arg(name));
            } else if (current != ifMatch) {
                // The current version is not empty here, so an empty ifMatch never matches:
                // removal needs the exact version.
                result.failure = failure(SyncFailure::Kind::Precondition,
                                         QStringLiteral("%1 is not version %2").arg(name, ifMatch));
            } else if (!QFile::remove(filePath)) {
                result.failure = failure(SyncFailure::Kind::Folder,
                                         QStringLiteral("%1 cannot be removed").arg(name));
            }
        }
        done(result);
    });
}
