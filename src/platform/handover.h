#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class InstanceLock;
class QLocalServer;
class QLocalSocket;

// The channel between two starts of the program for the same user. A second start hands the
// export files of its command line to the running instance, which imports them, or (where the
// desktop has no notification area, so there is no icon to click) asks it to open its menu.
//
// A local socket beside the instance lock, reachable by this user only: the socket file allows
// only its owner, and both ends check that the process at the other end runs under the same user
// id. One line per message, each answered with one line before the next is sent:
//   IMPORT <path, UTF-8, percent-encoded>   ->  OK | MISSING | REFUSED
//   MENU                                    ->  OK
// A path is percent-encoded so that any file name, even one with a line break, arrives exactly.

// How long a second start tries, in all, to hand its files over (the first instance may still be
// starting, or it may hang).
inline constexpr int HandOverTimeoutMs = 10000;

// How long, at most, a start with files waits for the start that holds the instance lock without
// listening: a one-shot import, which ends once the user has answered its messages.
inline constexpr int LockWaitTimeoutMs = 30000;

// What became of one file handed over.
enum class HandOverResult {
    Delivered,   // the running instance took it and imports it
    FileMissing, // the running instance finds no file at that path: nothing was imported
    NoAnswer,    // no instance answered in time, or it refused the file
};

// The running instance's side. Listens from the moment start-up has the instance lock; what
// arrives before the owner calls setReady() is acknowledged and kept, then handed on.
class HandOverServer : public QObject {
    Q_OBJECT

public:
    explicit HandOverServer(QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens on the name; the caller holds the instance lock, so a socket that a dead instance
    // left behind is replaced. False when the socket cannot be made.
    bool listen(const QString& name = defaultName());
    void close();
    bool isListening() const;
    QString fullServerName() const;

    // From now on what arrives is handed on (first all that waited, in order of arrival).
    void setReady();
    bool isReady() const;

    // The socket beside the instance lock: the user's runtime folder, else the temp folder with
    // the user id in the name.
    static QString defaultName();

signals:
    // Paths in order of arrival, each as the sender gave it (made absolute in the sender's
    // working folder). Emitted from the event loop, never from inside a socket handler. An
    // instance that does not connect to this signal refuses files (the sender reports them).
    void filesReceived(const QStringList& paths);
    // A second start without files asks for the popup menu at the mouse position.
    void menuRequested();

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);
    QByteArray handleLine(const QByteArray& line);
    void scheduleHandOn();
    void handOn();

    QLocalServer* m_server = nullptr;
    bool m_ready = false;
    bool m_handOnScheduled = false;
    QStringList m_waitingFiles;
    bool m_menuWaiting = false;
};

// The second start's side: hands each file to the running instance, in order, each after the
// answer to the one before. Waits for the instance to appear (it may be in its splash phase) and
// for its answers, at most timeoutMs in all; a file that got no answer by then is NoAnswer.
// Relative paths are made absolute in this process's working folder. One result per file.
QList<HandOverResult>
passToRunningInstance(const QStringList& files, int timeoutMs = HandOverTimeoutMs,
                      const QString& serverName = HandOverServer::defaultName());

// What a start with files found while it waited for the start that holds the instance lock.
enum class LockWait {
    LockTaken,       // that start ended: this one holds the lock now and imports its files itself
    InstanceListens, // a running instance listens on the hand-over channel: it takes the files
    TimedOut,        // neither, within the time: the holder does not answer
};

// A start with files that found the instance lock taken waits until it can take the lock (the
// start that held it, a one-shot import that runs no hand-over channel, has ended) or until an
// instance listens on the channel (a normal start that is still in its splash phase), trying
// every 100 ms for at most timeoutMs. It sleeps between tries: it runs before any event loop.
LockWait awaitLockOrHandOver(InstanceLock& lock, int timeoutMs = LockWaitTimeoutMs,
                             const QString& serverName = HandOverServer::defaultName());

// Asks the running instance to open its popup menu; true when it confirmed in time.
bool requestPopupMenu(int timeoutMs = 3000,
                      const QString& serverName = HandOverServer::defaultName());

// The message a second start shows for a file that did not arrive: one box per file, in order.
struct HandOverMessage {
    QString title;
    QString text;
};
HandOverMessage handOverFailureMessage(const QString& item, HandOverResult result);

// The messages for every file that was not delivered (a file without a result got no answer), in
// the order of the files: what the second start tells the user (reportHandOverResults() in
// app/handoverimport.h shows them).
QList<HandOverMessage> handOverFailureMessages(const QStringList& items,
                                               const QList<HandOverResult>& results);
