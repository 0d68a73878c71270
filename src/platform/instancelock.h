#pragma once

#include <QString>

// One normal run per user holds this lock; a second start finds it taken. The lock is the
// system's lock on the open lock file: it ends with the process however the process ends, so the
// file left behind by a process that died is simply taken over. The file holds the owner's
// process id on its first line.
//
// The lock (and the hand-over socket beside it) lies in the user's runtime folder. Without one, it
// lies in a folder of the user's own below the temp folder, made with mode 0700 and used only
// while it is a real folder of this user that nobody else may enter: a name in the shared temp
// folder is one anybody can predict and take first. Should that folder belong to someone else,
// a private folder in the user's cache folder is used instead.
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
    // The lock file's path; empty when no private folder could be had (error: why, in German).
    static QString lockPath(QString* error = nullptr);
    // Why this lock has no file (lockPath() failed), else empty.
    QString error() const { return m_error; }

private:
    void release();

    QString m_error;
    QString m_path;
    int m_fd = -1;
};
