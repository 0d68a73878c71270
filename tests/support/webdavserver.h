#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A real WebDAV server for tests: Apache httpd with mod_dav and mod_dav_fs, Basic authentication
// and TLS with a self-signed certificate made for the run, in a private server root (a temporary
// folder: configuration, document root, lock database, logs, pid file) on free ports of
// 127.0.0.1. One port speaks HTTPS, one plain HTTP; both serve the same folders and ask for the
// same user and password.
//
// A suite asks missingReason() first and skips with it where no Apache is installed.
class WebDavServer {
public:
    WebDavServer();
    ~WebDavServer();
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    // Why no server can run here (an empty text: it can).
    static QString missingReason();

    // Starts the server (the first time also making its certificate, password file and
    // configuration) and waits until its ports answer. Restarting keeps the ports, the
    // certificate and the files.
    bool start(QString* error = nullptr);
    void stop();
    bool restart(QString* error = nullptr);
    bool isRunning() const;

    // A folder of the document root (created with makeFolder(); "notes" exists from the start)
    // over HTTPS and over plain HTTP, with a trailing slash.
    QUrl url(const QString& folder = QStringLiteral("notes")) const;
    QUrl plainUrl(const QString& folder = QStringLiteral("notes")) const;
    quint16 httpsPort() const { return m_httpsPort; }

    QString user() const { return QStringLiteral("anna"); }
    // With a space and a colon: both must survive Basic authentication.
    QString password() const { return QStringLiteral("Sommer 2026:ja"); }
    // SHA-256 of the server's certificate (raw bytes), as WebDavTarget compares it.
    QByteArray fingerprint() const { return m_fingerprint; }

    // The folder on disk behind url(folder).
    QString folderPath(const QString& folder = QStringLiteral("notes")) const;
    // A new empty folder the server may write to; false if it exists or cannot be made.
    bool makeFolder(const QString& folder);
    // Writes a file into a folder directly on disk, as another program on the server would.
    bool writeFile(const QString& folder, const QString& name, const QByteArray& bytes);
    // The server's error log (for a failing test's message).
    QString errorLog() const;
    // Every request the server answered so far, one "METHOD /path status" a line.
    QStringList answeredRequests() const;
    QString certificatePath() const;

private:
    bool prepare(QString* error);
    bool giveToServer(const QString& path) const;

    QTemporaryDir m_root;
    QProcess m_process;
    bool m_prepared = false;
    quint16 m_httpsPort = 0;
    quint16 m_httpPort = 0;
    QByteArray m_fingerprint;
};
