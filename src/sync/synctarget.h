#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// What went wrong with a request to the place the notes are kept in step with.
struct SyncFailure {
    enum class Kind {
        None,
        Offline,              // no network, the host not found, the connection refused or cut
        Timeout,              // no answer in time
        Authentication,       // 401: user name or password wrong
        Forbidden,            // 403
        NotFound,             // 404: the folder (or the file) is not there
        Precondition,         // 412: the file is not the version named (or exists already)
        InsufficientStorage,  // 507: the server is full
        UntrustedCertificate, // TLS: a certificate the system does not trust
        PlainHttp,            // http:// to an address that is not local, not allowed by the user
        Folder,               // a local folder that cannot be read or written
        Server,               // any other answer of the server
    };
    Kind kind = Kind::None;
    // The HTTP status, 0 where there was none.
    int status = 0;
    // What happened, for the log and the message's details (never a password).
    QString detail;
    // For an untrusted certificate: the SHA-256 fingerprint of the server's certificate
    // (raw bytes) and what the user is shown of it (subject, issuer, validity).
    QByteArray certificateFingerprint;
    QString certificateDescription;

    bool failed() const { return kind != Kind::None; }
};

// A note file on the target as a listing shows it: its name (e.g. "<id>.json") and its version
// (the ETag as the server gave it, weak ones with their "W/"; in a folder the modification time
// and size). A version changes whenever the file does.
struct SyncFile {
    QString name;
    QString version;
    bool operator==(const SyncFile&) const = default;
};

struct SyncListing {
    QList<SyncFile> files;
    SyncFailure failure;
};

struct SyncFetch {
    QByteArray body;
    QString version;
    SyncFailure failure;
};

struct SyncWrite {
    // The file's version after the write; empty where the target did not say (the next listing
    // tells it).
    QString version;
    SyncFailure failure;
};

// The place the notes are kept in step with: a WebDAV folder or a local folder that a sync tool
// keeps in step. Every request answers through its callback, always later from the event loop,
// never from inside the call; a request under way when the target is destroyed or abort() is
// called never answers.
class SyncTarget : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The target as the user named it (address or folder), never with a password.
    virtual QString description() const = 0;

    // Every file directly in the target folder.
    virtual void list(std::function<void(const SyncListing&)> done) = 0;
    // One file's bytes and version.
    virtual void fetch(const QString& name, std::function<void(const SyncFetch&)> done) = 0;
    // Writes a file whole (never half written for a reader). With ifMatch the write is made only
    // while the file still has that version, with an empty ifMatch only when no file of the name
    // exists; otherwise it fails with Kind::Precondition and changes nothing.
    virtual void store(const QString& name, const QByteArray& body, const QString& ifMatch,
                       std::function<void(const SyncWrite&)> done) = 0;
    // Removes a file, only while it still has the version ifMatch (else Kind::Precondition).
    // A file that is already gone answers Kind::NotFound.
    virtual void remove(const QString& name, const QString& ifMatch,
                        std::function<void(const SyncWrite&)> done) = 0;
    // Ends every request under way; none of them answers.
    virtual void abort() = 0;
};
