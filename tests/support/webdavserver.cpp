/*
 * Runs a private Apache httpd with WebDAV as a child process for tests. The first start goes
 * through prepare, which fills the temporary root with folders, certificate, password file, two
 * chosen ports and the httpd.conf built from them; later starts reuse all of it. Start then
 * launches Apache on that file and polls both ports until they accept a connection or the process
 * ends. The addresses, the fingerprint and the files on disk depend on what prepare has set up, so
 * start must succeed before tests use them. Every path handed to Apache's worker user passes
 * through giveToServer.
 */
#include "support/webdavserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString apacheBinary = QStringLiteral("/usr/sbin/apache2");
const QString moduleFolder = QStringLiteral("/usr/lib/apache2/modules");
// Names without the mod_ prefix and the .so ending: missingReason looks for each file and prepare
// writes a LoadModule line for each, so a module added here is both checked and loaded.
const QStringList modules = {
    QStringLiteral("mpm_event"),  QStringLiteral("authz_core"), QStringLiteral("authn_core"),
    QStringLiteral("authn_file"), QStringLiteral("auth_basic"), QStringLiteral("authz_user"),
    QStringLiteral("dav"),        QStringLiteral("dav_fs"),     QStringLiteral("ssl"),
};

// Apache refuses to serve as root: started as root it switches its workers to this user, which
// then must be able to write the document root and the lock database. Started as anyone else
// it stays that user and owns everything already.
struct ServerAccount {
    // While this is false the other fields keep their defaults and nobody reads them: no chown
    // happens and no User or Group line is written.
    bool switches = false;
    uid_t uid = 0;
    gid_t gid = 0;
    QString user;
    QString group;
};

// Only root gets a switching account; the first of the two names that exists in the user database
// is taken. With neither present, switches stays false.
ServerAccount serverAccount()
{
    ServerAccount account;
    if (::geteuid() != 0) {
        return account;
    }
    for (const char* name : {"www-data", "nobody"}) {
        if (const passwd* pw = ::getpwnam(name)) {
            account.switches = true;
            account.uid = pw->pw_uid;
            account.gid = pw->pw_gid;
            account.user = QString::fromLocal8Bit(name);
            const group* gr = ::getgrgid(pw->pw_gid);
            account.group = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(pw->pw_gid);
            break;
        }
    }
    return account;
}

// Listening on port 0 makes the system pick an unused port. The probe closes on return, which lets
// Apache bind the number later, but also means two calls can give the same one. 0 stands for
// failure.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Runs a helper program to its end; its output on failure goes to *error.
bool runTool(const QString& program, const QStringList& args, QByteArray* output, QString* error)
{
    QProcess process;
    process.start(program, args);
    // waitForFinished is false for a program that could not start as well as for one still running
    // after 30 s, so this one condition covers both, besides a crash and a non-zero exit code.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("%1 failed: %2")
                         .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
        }
        return false;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return true;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as failure, as does the -1 that write returns on an error.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

WebDavServer::WebDavServer()
{
    // Apache's complaints on stderr arrive in the same stream as its stdout, so the single readAll
    // in start reports both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies leaves no server behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Apache is ended while the temporary folder still exists; the folder is removed only afterwards,
// when the members are destroyed.
WebDavServer::~WebDavServer()
{
    stop();
}

// Checks the Apache binary, then each module file, then openssl, and names only the first one
// missing. It needs no server object, and prepare asks it again before making anything.
QString WebDavServer::missingReason()
{
    if (!QFileInfo(apacheBinary).isExecutable()) {
        return QStringLiteral("Apache httpd (%1) is not installed (Debian: apache2)")
            .arg(apacheBinary);
    }
    for (const QString& module : modules) {
        const QString path = QStringLiteral("%1/mod_%2.so").arg(moduleFolder, module);
        if (!QFileInfo::exists(path)) {
            return QStringLiteral("the Apache module %1 is missing").arg(path);
        }
    }
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        return QStringLiteral("openssl is not installed (needed for the test certificate)");
    }
    return {};
}

QString WebDavServer::folderPath(const QString& folder) const
{
    return m_root.filePath(QStringLiteral("htdocs/") + folder);
}

// Succeeds without touching the file when the server keeps the user of this process; otherwise the
// result is that of chown.
bool WebDavServer::giveToServer(const QString& path) const
{
    const ServerAccount account = serverAccount();
    return !account.switches ||
           ::chown(QFile::encodeName(path).constData(), account.uid, account.gid) == 0;
}

// mkdir makes one level only, so htdocs must exist already; prepare calls this after creating it.
bool WebDavServer::makeFolder(const QString& folder)
{
    const QString path = folderPath(folder);
    return QDir().mkdir(path) && giveToServer(path);
}

// The folder must exist; a file of the same name is replaced. Handing the file over lets the
// server's user change it later.
bool WebDavServer::writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folderPath(folder)).filePath(name);
    return writeText(path, bytes) && giveToServer(path);
}

QString WebDavServer::errorLog() const
{
    QFile file(m_root.filePath(QStringLiteral("logs/error.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// Reads the log written by the CustomLog line in prepare, for example "PUT /notes/a.txt 201".
// Skipping empty parts drops the piece after the last newline. Without a log the list is empty.
QStringList WebDavServer::answeredRequests() const
{
    QFile file(m_root.filePath(QStringLiteral("logs/access.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString WebDavServer::certificatePath() const
{
    return m_root.filePath(QStringLiteral("certificate.pem"));
}

bool WebDavServer::prepare(QString* error)
{
    // Keeps ports, certificate and files the same over a restart, and keeps the mkdir calls below
    // from meeting folders that exist.
    if (m_prepared) {
        return true;
    }
    // Stores the reason if the caller wants one and returns false, so each failing step is a
    // single return.
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (const QString missing = missingReason(); !missing.isEmpty()) {
        return fail(missing);
    }
    if (!m_root.isValid()) {
        return fail(QStringLiteral("no temporary folder: %1").arg(m_root.errorString()));
    }
    const QDir root(m_root.path());
    // The temporary folder is the owner's alone; a server that switched its user must reach
    // into it (the private key stays readable by the owner only: Apache reads it before it
    // switches).
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    for (const char* sub : {"htdocs", "lock", "logs", "run"}) {
        if (!root.mkdir(QString::fromLatin1(sub))) {
            return fail(
                QStringLiteral("cannot make %1").arg(root.filePath(QString::fromLatin1(sub))));
        }
    }
    // Only the document root and the lock folder change owner: the workers write there, while
    // Apache opens its logs and pid file before it switches users.
    if (!giveToServer(root.filePath(QStringLiteral("htdocs"))) ||
        !giveToServer(root.filePath(QStringLiteral("lock"))) ||
        !makeFolder(QStringLiteral("notes"))) {
        return fail(QStringLiteral("cannot give the document root to the server's user"));
    }

    const QString key = root.filePath(QStringLiteral("key.pem"));
    const QString certificate = certificatePath();
    // -nodes leaves the key without a passphrase, so Apache can start with nobody there to type
    // one. The alternative names cover the loopback address that url() uses as its host.
    if (!runTool(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                  QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                  QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=localhost/O=Tavlin Test"), QStringLiteral("-addext"),
                  QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                  QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:FALSE")},
                 nullptr, error)) {
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
    if (certificates.isEmpty()) {
        return fail(QStringLiteral("the test certificate cannot be read"));
    }
    m_fingerprint = certificates.first().digest(QCryptographicHash::Sha256);

    QByteArray hash;
    // The password goes in as one argument, so its space needs no quoting. openssl ends the hash
    // with a newline, which trimmed() removes below to keep the "user:hash" entry on one line.
    if (!runTool(QStringLiteral("openssl"),
                 {QStringLiteral("passwd"), QStringLiteral("-apr1"), password()}, &hash, error)) {
        return false;
    }
    const QString passwords = root.filePath(QStringLiteral("htpasswd"));
    if (!writeText(passwords, user().toUtf8() + ':' + hash.trimmed() + '\n')) {
        return fail(QStringLiteral("cannot write %1").arg(passwords));
    }
    // The workers read the password file.
    ::chmod(QFile::encodeName(passwords).constData(), 0644);

    m_httpsPort = freePort();
    m_httpPort = freePort();
    // The second probe may be given the port the first has just released: if both are 40001, the
    // HTTP port is drawn again. A failed probe gives 0, which ends the loop and is reported below.
    while (m_httpPort == m_httpsPort && m_httpPort != 0) {
        m_httpPort = freePort();
    }
    if (m_httpsPort == 0 || m_httpPort == 0) {
        return fail(QStringLiteral("no free port on 127.0.0.1"));
    }

    QByteArray conf;
    const auto line = [&conf](const QString& text) { conf += text.toUtf8() + '\n'; };
    line(QStringLiteral("ServerRoot \"%1\"").arg(root.path()));
    line(QStringLiteral("DefaultRuntimeDir \"%1\"").arg(root.filePath(QStringLiteral("run"))));
    line(QStringLiteral("PidFile \"%1\"").arg(root.filePath(QStringLiteral("run/httpd.pid"))));
    line(QStringLiteral("ServerName localhost"));
    const ServerAccount account = serverAccount();
    if (account.switches) {
        line(QStringLiteral("User %1").arg(account.user));
        line(QStringLiteral("Group %1").arg(account.group));
    }
    for (const QString& module : modules) {
        // arg() replaces both places marked %1: dav_fs gives dav_fs_module and mod_dav_fs.so.
        line(QStringLiteral("LoadModule %1_module \"%2/mod_%1.so\"").arg(module, moduleFolder));
    }
    line(QStringLiteral("StartServers 1"));
    line(QStringLiteral("ErrorLog \"%1\"").arg(root.filePath(QStringLiteral("logs/error.log"))));
    line(QStringLiteral("LogLevel warn"));
    // mod_log_config is built into Apache; its log is written as each request ends.
    line(QStringLiteral("CustomLog \"%1\" \"%m %U %>s\"")
             .arg(root.filePath(QStringLiteral("logs/access.log"))));
    line(QStringLiteral("Listen 127.0.0.1:%1").arg(QString::number(m_httpsPort)));
    line(QStringLiteral("Listen 127.0.0.1:%1").arg(QString::number(m_httpPort)));
    line(QStringLiteral("DocumentRoot \"%1\"").arg(root.filePath(QStringLiteral("htdocs"))));
    line(QStringLiteral("DavLockDB \"%1\"").arg(root.filePath(QStringLiteral("lock/DavLock"))));
    // Standing outside the virtual host, this block applies to both ports, so each serves the same
    // folders and asks for the same password.
    line(QStringLiteral("<Directory \"%1\">").arg(root.filePath(QStringLiteral("htdocs"))));
    line(QStringLiteral("  Dav On"));
    line(QStringLiteral("  AuthType Basic"));
    line(QStringLiteral("  AuthName \"Tavlin test\""));
    line(QStringLiteral("  AuthUserFile \"%1\"").arg(passwords));
    line(QStringLiteral("  Require valid-user"));
    line(QStringLiteral("</Directory>"));
    // Only the HTTPS port has a virtual host with TLS; requests on the other port fall to the main
    // server and stay plain.
    line(QStringLiteral("<VirtualHost 127.0.0.1:%1>").arg(QString::number(m_httpsPort)));
    line(QStringLiteral("  SSLEngine on"));
    line(QStringLiteral("  SSLCertificateFile \"%1\"").arg(certificate));
    line(QStringLiteral("  SSLCertificateKeyFile \"%1\"").arg(key));
    line(QStringLiteral("</VirtualHost>"));
    if (!writeText(root.filePath(QStringLiteral("httpd.conf")), conf)) {
        return fail(QStringLiteral("cannot write the server's configuration"));
    }
    // Set last, so only a preparation that ran to its end is reused.
    m_prepared = true;
    return true;
}

bool WebDavServer::start(QString* error)
{
    if (isRunning()) {
        return true;
    }
    if (!prepare(error)) {
        return false;
    }
    // With FOREGROUND Apache does not detach, so m_process is the Apache parent itself: its state
    // shows whether the server lives, and terminate() reaches it.
    m_process.start(apacheBinary,
                    {QStringLiteral("-f"), m_root.filePath(QStringLiteral("httpd.conf")),
                     QStringLiteral("-DFOREGROUND")});
    if (!m_process.waitForStarted(10000)) {
        if (error) {
            *error = QStringLiteral("Apache does not start: %1").arg(m_process.errorString());
        }
        return false;
    }
    // Up once both ports take a connection; the attempts follow each other through the event
    // loop, a failed one is made again.
    QTcpSocket https;
    QTcpSocket http;
    // Called again on each poll: a connected socket counts as up, an idle or failed one starts a
    // new attempt, and one still connecting is left alone.
    const auto connected = [this](QTcpSocket& socket, quint16 port) {
        if (socket.state() == QAbstractSocket::ConnectedState) {
            return true;
        }
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            socket.connectToHost(QHostAddress::LocalHost, port);
        }
        return false;
    };
    const bool up = QTest::qWaitFor(
        [&] {
            const bool a = connected(https, m_httpsPort);
            const bool b = connected(http, m_httpPort);
            // An Apache that has exited also ends the wait, instead of using up the 15 s; the
            // check below tells this case from success.
            return (a && b) || m_process.state() == QProcess::NotRunning;
        },
        15000);
    if (!up || m_process.state() == QProcess::NotRunning) {
        if (error) {
            *error = QStringLiteral("Apache did not come up: %1\n%2")
                         .arg(QString::fromLocal8Bit(m_process.readAll()), errorLog());
        }
        // Comes after the message is built, and does nothing if Apache has already ended. A
        // process that hangs is stopped here, so a failed start leaves none running.
        stop();
        return false;
    }
    return true;
}

// Waits until the process is gone, up to 15 s after SIGTERM and 5 s more after a kill, so that
// restart can bind the same ports again.
void WebDavServer::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // SIGTERM: the parent ends its workers and then itself.
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool WebDavServer::restart(QString* error)
{
    stop();
    return start(error);
}

// A process that is still starting counts as running too.
bool WebDavServer::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

// The port is 0 until prepare has chosen one, so ask after start. The folder "notes" gives the
// path "/notes/".
QUrl WebDavServer::url(const QString& folder) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_httpsPort);
    url.setPath(QLatin1Char('/') + folder + QLatin1Char('/'));
    return url;
}

// Built from url(), so the two differ in scheme and port only.
QUrl WebDavServer::plainUrl(const QString& folder) const
{
    QUrl url = this->url(folder);
    url.setScheme(QStringLiteral("http"));
    url.setPort(m_httpPort);
    return url;
}
