#pragma once

#include "sync/synctarget.h"

#include <QString>

// A local folder that a sync tool (Syncthing, the Nextcloud client, ...) keeps in step between
// computers. A file's version is its modification time in milliseconds, its size and its inode
// ("<ms>-<size>-<inode>"): a whole write (a temporary file renamed into place, as this target
// and the sync tools write) makes a new inode even where the clock's step is too coarse to tell
// two writes apart. Stores are whole: QSaveFile writes a temporary file and renames it.
//
// Every request is carried out and answered later from the event loop, never inside the call;
// abort() and the target's end drop the requests not yet answered.
class FolderTarget : public SyncTarget {
    Q_OBJECT

public:
    explicit FolderTarget(const QString& path, QObject* parent = nullptr);

    QString path() const { return m_path; }
    // The version of the file at `filePath` as a listing names it; empty when there is none.
    static QString versionOf(const QString& filePath);

    QString description() const override;
    void list(std::function<void(const SyncListing&)> done) override;
    void fetch(const QString& name, std::function<void(const SyncFetch&)> done) override;
    void store(const QString& name, const QByteArray& body, const QString& ifMatch,
               std::function<void(const SyncWrite&)> done) override;
    void remove(const QString& name, const QString& ifMatch,
                std::function<void(const SyncWrite&)> done) override;
    void abort() override;

private:
    // Runs the work from the event loop unless the request was aborted meanwhile.
    void later(std::function<void()> work);
    // The folder's failure when it cannot be used (missing: NotFound; else Folder), or none.
    SyncFailure folderFailure() const;
    // A file name that stays inside the folder (no separators, not "." or "..").
    static bool isPlainName(const QString& name);

    QString m_path;
    quint64 m_generation = 0;
};
