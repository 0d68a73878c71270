#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class StoreDatabase;

// What keeping the notes in step remembers, in the store file outside the program's branch
// (which every save rewrites), below "HKCU\Software\Tavlin\Sync":
// - the settings: "Target" (the address or folder), "User", "Enabled" (number),
//   "LastSuccess" (ISO 8601 UTC), "TrustedCertificates" (hex SHA-256 fingerprints, one a line),
//   "PlainHttpAllowed" (the target address plain http was allowed for); never a password;
// - "KeptFor": the target the kept versions below belong to;
// - one sub-key per sync id with "Version" (the file's version on the target at the last pass)
//   and "Hash" (the note's content hash then);
// - the sub-keys "Conflict copies" and "Unreadable files" (names no sync id takes), whose values
//   name a file on the target and hold its version: a sync tool's conflict copy whose note was
//   taken in, and a file that was named as unreadable.
//
// Nothing is held in memory: every read asks the store, every write is one transaction (or
// joins the caller's, see StoreTransaction).
class SyncState {
public:
    explicit SyncState(StoreDatabase& store);

    StoreDatabase& store() { return m_store; }

    // The settings. A setter returns false when the store refused the write.
    QString target() const;
    bool setTarget(const QString& target);
    QString user() const;
    bool setUser(const QString& user);
    bool isEnabled() const;
    bool setEnabled(bool enabled);
    // Invalid: no good pass with the kept target yet.
    QDateTime lastSuccess() const;
    bool setLastSuccess(const QDateTime& when);
    // Raw SHA-256 fingerprints of the certificates the user accepted.
    QList<QByteArray> trustedCertificates() const;
    bool setTrustedCertificates(const QList<QByteArray>& fingerprints);
    bool addTrustedCertificate(const QByteArray& fingerprint);
    QString plainHttpAllowed() const;
    bool setPlainHttpAllowed(const QString& target);

    // The target (its description) the kept versions belong to.
    QString keptFor() const;
    // Forgets every kept version, hash, conflict copy and unreadable file and the last success,
    // and keeps them from now on for this target.
    bool startAfresh(const QString& target);

    struct Record {
        QString version;
        QByteArray hash;
        bool operator==(const Record&) const = default;
    };
    // Every kept record by sync id, read at once.
    QHash<QString, Record> records() const;
    // Writes records (none: forgets that id's), all in one transaction.
    bool writeRecords(const QHash<QString, std::optional<Record>>& changes);

    // The files (name and version) kept in the sub-key "Conflict copies" or "Unreadable files".
    enum class FileList { ConflictCopies, Unreadable };
    QHash<QString, QString> files(FileList list) const;
    // Keeps (with a version) or forgets (none) files of the list, in one transaction.
    bool writeFiles(FileList list, const QHash<QString, std::optional<QString>>& changes);

private:
    std::optional<qint64> key(bool create) const;
    QString text(const char* name) const;
    bool setText(const char* name, const QString& value);

    StoreDatabase& m_store;
};
