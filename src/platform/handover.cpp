#include "platform/handover.h"

#include "platform/instancelock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QByteArray ImportCommand = QByteArrayLiteral("IMPORT ");
const QByteArray MenuCommand = QByteArrayLiteral("MENU");
const QByteArray ReplyOk = QByteArrayLiteral("OK");
const QByteArray ReplyMissing = QByteArrayLiteral("MISSING");
const QByteArray ReplyRefused = QByteArrayLiteral("REFUSED");

// A percent-encoded path of the longest length Linux allows takes 12 KiB; anything much longer
// is not a message of ours.
constexpr qint64 MaxLineBytes = 64 * 1024;
// How soon a second start tries again while the first one has not opened its socket yet.
constexpr int RetryIntervalMs = 100;

// True for a folder that only this user may enter (the user's runtime folder): nobody else can
// reach a socket in it, whatever the socket file's own permissions.
bool isPrivateFolder(const QString& path)
{
#ifdef Q_OS_LINUX
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// The process at the other end of a local socket runs under this user's id. The socket already
// admits nobody else (by its own permissions, or by those of the private folder it lies in); this
// holds even where both let others in.
bool peerIsThisUser(QLocalSocket& socket)
{
#ifdef Q_OS_LINUX
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        return false;
    }
    return cred.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

// Sends lines one after the other over one connection, each after the reply to the one before,
// within one deadline for all. Connects (again) as long as the deadline allows: the first
// instance may not listen yet.
class Conversation {
public:
    Conversation(const QString& serverName, int timeoutMs)
        : m_serverName(serverName), m_timeoutMs(timeoutMs)
    {
    }

    // One reply per line; an empty reply where none came.
    QList<QByteArray> run(const QList<QByteArray>& lines)
    {
        m_lines = lines;
        m_replies = QList<QByteArray>(lines.size());
        if (lines.isEmpty()) {
            return m_replies;
        }
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        m_retry.setSingleShot(true);
        QObject::connect(&m_retry, &QTimer::timeout, &m_loop, [this] { connectNow(); });
        QObject::connect(&m_socket, &QLocalSocket::connected, &m_loop, [this] { onConnected(); });
        QObject::connect(&m_socket, &QLocalSocket::readyRead, &m_loop, [this] { onReadyRead(); });
        QObject::connect(&m_socket, &QLocalSocket::errorOccurred, &m_loop,
                         [this] { onConnectionLost(); });
        QObject::connect(&m_socket, &QLocalSocket::disconnected, &m_loop,
                         [this] { onConnectionLost(); });
        deadline.start(m_timeoutMs);
        // Connecting may fail at once; the handlers only arm timers, so the loop starts either way.
        m_retry.start(0);
        m_loop.exec();
        m_retry.stop();
        m_socket.abort();
        return m_replies;
    }

private:
    void connectNow()
    {
        if (m_next >= m_lines.size()) {
            m_loop.quit();
            return;
        }
        m_socket.abort();
        m_buffer.clear();
        m_awaitingReply = false;
        m_socket.connectToServer(m_serverName);
    }

    void onConnected()
    {
        if (!peerIsThisUser(m_socket)) {
            // Somebody else's socket: tell it nothing.
            m_socket.abort();
            m_loop.quit();
            return;
        }
        sendCurrent();
    }

    void sendCurrent()
    {
        m_awaitingReply = true;
        m_socket.write(m_lines.at(m_next) + '\n');
        m_socket.flush();
    }

    void onReadyRead()
    {
        if (!m_awaitingReply) {
            m_socket.readAll();
            return;
        }
        m_buffer += m_socket.readAll();
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0) {
            if (m_buffer.size() > 64) {
                m_socket.abort(); // no reply of ours
            }
            return;
        }
        m_replies[m_next] = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        m_awaitingReply = false;
        ++m_next;
        if (m_next >= m_lines.size()) {
            m_loop.quit();
            return;
        }
        sendCurrent();
    }

    void onConnectionLost()
    {
        if (m_awaitingReply) {
            // The line may or may not have been taken: it counts as not answered and is not sent
            // again, so that nothing is imported twice.
            m_awaitingReply = false;
            ++m_next;
        }
        if (m_next >= m_lines.size()) {
            m_loop.quit();
            return;
        }
        if (!m_retry.isActive() && m_socket.state() != QLocalSocket::ConnectedState) {
            m_retry.start(RetryIntervalMs);
        }
    }

    QString m_serverName;
    int m_timeoutMs;
    QEventLoop m_loop;
    QTimer m_retry;
    QLocalSocket m_socket;
    QList<QByteArray> m_lines;
    QList<QByteArray> m_replies;
    QByteArray m_buffer;
    qsizetype m_next = 0;
    bool m_awaitingReply = false;
};

// True when an instance of this user accepts connections on the channel now.
bool handOverListens(const QString& serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    const bool listens = socket.waitForConnected(RetryIntervalMs) && peerIsThisUser(socket);
    socket.abort();
    return listens;
}

QString absoluteInSenderFolder(const QString& path)
{
    if (path.isEmpty() || !QDir::isRelativePath(path)) {
        return path;
    }
    return QDir::current().absoluteFilePath(path);
}

} // namespace

HandOverServer::HandOverServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::acceptConnections);
}

HandOverServer::~HandOverServer() = default;

QString HandOverServer::defaultName()
{
    QString path = InstanceLock::lockPath();
    if (path.endsWith(QStringLiteral(".lock"))) {
        path.chop(5);
    }
    return path + QStringLiteral(".socket");
}

bool HandOverServer::listen(const QString& name)
{
    if (m_server->isListening()) {
        m_server->close();
    }
    // Anywhere but in a private folder the socket is made for this user alone, in a folder of its
    // own first and then moved into place, so that it is never open to others for a moment.
    m_server->setSocketOptions(isPrivateFolder(QFileInfo(name).absolutePath())
                                   ? QLocalServer::NoOptions
                                   : QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void HandOverServer::close()
{
    m_server->close();
}

bool HandOverServer::isListening() const
{
    return m_server->isListening();
}

QString HandOverServer::fullServerName() const
{
    return m_server->fullServerName();
}

void HandOverServer::setReady()
{
    m_ready = true;
    if (!m_waitingFiles.isEmpty() || m_menuWaiting) {
        scheduleHandOn();
    }
}

bool HandOverServer::isReady() const
{
    return m_ready;
}

void HandOverServer::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void HandOverServer::readFrom(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(MaxLineBytes + 2);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        line.chop(1);
        const QByteArray reply = handleLine(line);
        if (reply.isEmpty()) {
            socket->abort(); // not a message of ours
            return;
        }
        socket->write(reply + '\n');
        socket->flush();
    }
    if (socket->bytesAvailable() > MaxLineBytes) {
        socket->abort();
    }
}

QByteArray HandOverServer::handleLine(const QByteArray& line)
{
    if (line == MenuCommand) {
        m_menuWaiting = true;
        scheduleHandOn();
        return ReplyOk;
    }
    if (!line.startsWith(ImportCommand)) {
        return {};
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&HandOverServer::filesReceived))) {
        return ReplyRefused; // nobody here imports: the sender reports the file
    }
    const QString path =
        QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(ImportCommand.size())));
    if (path.isEmpty()) {
        return ReplyOk; // an empty item names no file: nothing to import
    }
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        return ReplyMissing;
    }
    m_waitingFiles.append(path);
    scheduleHandOn();
    return ReplyOk;
}

void HandOverServer::scheduleHandOn()
{
    if (!m_ready || m_handOnScheduled) {
        return;
    }
    m_handOnScheduled = true;
    QTimer::singleShot(0, this, &HandOverServer::handOn);
}

void HandOverServer::handOn()
{
    m_handOnScheduled = false;
    const QStringList files = std::exchange(m_waitingFiles, {});
    const bool menu = std::exchange(m_menuWaiting, false);
    // The receivers import, save and show, or open a menu: they may wait for the user, and this
    // object may be gone when they return.
    QPointer<HandOverServer> self(this);
    if (!files.isEmpty()) {
        emit filesReceived(files);
    }
    if (self && menu) {
        emit menuRequested();
    }
}

QList<HandOverResult> passToRunningInstance(const QStringList& files, int timeoutMs,
                                            const QString& serverName)
{
    QList<QByteArray> lines;
    lines.reserve(files.size());
    for (const QString& file : files) {
        lines.append(ImportCommand + QUrl::toPercentEncoding(absoluteInSenderFolder(file)));
    }
    const QList<QByteArray> replies = Conversation(serverName, timeoutMs).run(lines);
    QList<HandOverResult> results;
    results.reserve(replies.size());
    for (const QByteArray& reply : replies) {
        if (reply == ReplyOk) {
            results.append(HandOverResult::Delivered);
        } else if (reply == ReplyMissing) {
            results.append(HandOverResult::FileMissing);
        } else {
            results.append(HandOverResult::NoAnswer);
        }
    }
    return results;
}

LockWait awaitLockOrHandOver(InstanceLock& lock, int timeoutMs, const QString& serverName)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (lock.tryLock()) {
            return LockWait::LockTaken;
        }
        if (handOverListens(serverName)) {
            return LockWait::InstanceListens;
        }
        if (deadline.hasExpired()) {
            return LockWait::TimedOut;
        }
        QThread::msleep(
            static_cast<unsigned long>(qMin<qint64>(RetryIntervalMs, deadline.remainingTime())));
    }
}

bool requestPopupMenu(int timeoutMs, const QString& serverName)
{
    return Conversation(serverName, timeoutMs).run({MenuCommand}).value(0) == ReplyOk;
}

HandOverMessage handOverFailureMessage(const QString& item, HandOverResult result)
{
    switch (result) {
    case HandOverResult::Delivered:
        break;
    case HandOverResult::FileMissing:
        return {QCoreApplication::translate("HandOver", "Fehler beim Importieren"),
                QCoreApplication::translate(
                    "HandOver", "Beim Importieren der Notizen aus %1 ist ein Fehler aufgetreten.")
                    .arg(item)};
    case HandOverResult::NoAnswer:
        return {QCoreApplication::translate("HandOver", "Fehler"),
                QCoreApplication::translate(
                    "HandOver", "Die Datei %1 konnte nicht importiert werden.\r\nTavlin reagiert "
                                "nicht.")
                    .arg(item)};
    }
    return {};
}

QList<HandOverMessage> handOverFailureMessages(const QStringList& items,
                                               const QList<HandOverResult>& results)
{
    QList<HandOverMessage> messages;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const HandOverResult result = results.value(i, HandOverResult::NoAnswer);
        if (result != HandOverResult::Delivered) {
            messages.append(handOverFailureMessage(items.at(i), result));
        }
    }
    return messages;
}
