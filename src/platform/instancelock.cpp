#include "platform/instancelock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openLockFile(const QString& path)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                    0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// True when `fd` still is the file at `path`: a lock taken on a file that its owner removed
// while ending would lock nothing anybody else can find.
bool isFileAt(int fd, const QString& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A real folder (no link to one), owned by this user, that nobody else may enter or read.
bool isOwnPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Makes the folder with mode 0700 unless it exists; true when it is then this user's own
// private folder (one that somebody else made first, or that others may enter, is not).
bool makeOwnPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return isOwnPrivateFolder(name);
}

bool lockNow(int fd)
{
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

} // namespace

InstanceLock::InstanceLock() : m_path(lockPath(&m_error)) {}

InstanceLock::~InstanceLock()
{
    release();
}

QString InstanceLock::lockPath(QString* error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime + QStringLiteral("/tavlin.lock");
    }
    const QString shared =
        QDir::tempPath() + QStringLiteral("/tavlin-") + QString::number(::geteuid());
    if (makeOwnPrivateFolder(shared)) {
        return shared + QStringLiteral("/tavlin.lock");
    }
    // Somebody else holds that name (or it is no private folder): the user's cache folder is
    // the user's alone.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = cache + QStringLiteral("/tavlin-") + QString::number(::geteuid());
    if (!cache.isEmpty() && QDir().mkpath(cache) && makeOwnPrivateFolder(own)) {
        return own + QStringLiteral("/tavlin.lock");
    }
    if (error) {
        *error = QCoreApplication::translate(
                     "InstanceLock",
                     "Tavlin findet keinen eigenen Ordner für seine Sperrdatei: %1 und %2 "
                     "gehören einem anderen Benutzer, sind keine Ordner oder sind auch für andere "
                     "Benutzer zugänglich.\r\nSetzen Sie XDG_RUNTIME_DIR oder entfernen Sie "
                     "diese Ordner.")
                     .arg(QDir::toNativeSeparators(shared), QDir::toNativeSeparators(own));
    }
    return {};
}

bool InstanceLock::tryLock()
{
    if (m_fd >= 0) {
        return true;
    }
    // A few rounds at most: each lost one means an owner removed the file just then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = openLockFile(m_path);
        if (fd < 0) {
            return false;
        }
        if (!lockNow(fd)) {
            ::close(fd);
            return false;
        }
        if (!isFileAt(fd, m_path)) {
            ::close(fd);
            continue;
        }
        // The owner's process id, for whoever wants to know who runs. The lock does not depend
        // on it, so it is not forced onto the disk.
        const QByteArray owner = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
        const bool noted = ::ftruncate(fd, 0) == 0 &&
                           ::pwrite(fd, owner.constData(), owner.size(), 0) == owner.size();
        Q_UNUSED(noted) // the lock holds without the note of its owner
        m_fd = fd;
        return true;
    }
    return false;
}

bool InstanceLock::otherInstanceRunning()
{
    if (m_fd >= 0) {
        return false;
    }
    const int fd = openLockFile(m_path);
    if (fd < 0) {
        return false;
    }
    const bool held = !lockNow(fd) && (errno == EWOULDBLOCK || errno == EAGAIN);
    ::close(fd); // drops the probe's own lock with the file
    return held;
}

void InstanceLock::release()
{
    if (m_fd < 0) {
        return;
    }
    // Removed while still locked, so that nobody takes a lock on a file about to go.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}
