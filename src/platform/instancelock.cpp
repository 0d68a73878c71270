#include "platform/instancelock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <unistd.h>

InstanceLock::InstanceLock() : m_lock(std::make_unique<QLockFile>(lockPath()))
{
    m_lock->setStaleLockTime(0); // only a dead owner makes a lock stale, never its age
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::lockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime + QStringLiteral("/tavlin.lock");
    }
    return QDir::tempPath() + QStringLiteral("/tavlin-") + QString::number(getuid()) +
           QStringLiteral(".lock");
}

bool InstanceLock::tryLock()
{
    if (m_lock->isLocked()) {
        return true;
    }
    if (m_lock->tryLock(0)) {
        return true;
    }
    if (m_lock->error() == QLockFile::LockFailedError && m_lock->removeStaleLockFile()) {
        return m_lock->tryLock(0);
    }
    return false;
}

bool InstanceLock::otherInstanceRunning()
{
    if (m_lock->isLocked()) {
        return false;
    }
    QLockFile probe(lockPath());
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    if (probe.error() == QLockFile::LockFailedError && probe.removeStaleLockFile() &&
        probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}
