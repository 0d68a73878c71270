#pragma once

#include <QString>

// One normal run per user holds this lock; a second start finds it taken. The lock is the
// system's lock on the open lock file: it ends with the process however the process ends, so the
// file left behind by a process that died is simply taken over. The file holds the owner's
// process id on its first line.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock; false when another live instance holds it (or the file cannot be made).
    bool tryLock();
    // True when another live instance holds the lock (without taking it).
    bool otherInstanceRunning();
    static QString lockPath();

private:
    void release();

    QString m_path;
    int m_fd = -1;
};
