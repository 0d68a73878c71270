#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One normal run per user holds this lock; a second start finds it taken. The lock of a process
// that died is taken over.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    // Takes the lock; false when another live instance holds it.
    bool tryLock();
    // True when another live instance holds the lock (without taking it).
    bool otherInstanceRunning();
    static QString lockPath();

private:
    std::unique_ptr<QLockFile> m_lock;
};
