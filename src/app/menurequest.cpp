#include "app/menurequest.h"

#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <unistd.h>

namespace {

const QByteArray Request = QByteArrayLiteral("MENU\n");
const QByteArray Reply = QByteArrayLiteral("OK\n");

} // namespace

QString MenuRequestServer::serverName()
{
    // Beside the instance lock: the user's runtime folder, else the temp folder with the user id.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime + QStringLiteral("/tavlin-menu");
    }
    return QDir::tempPath() + QStringLiteral("/tavlin-menu-") + QString::number(getuid());
}

MenuRequestServer::MenuRequestServer(std::function<void()> open, QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_open(std::move(open))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName());
    m_server->listen(serverName());
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() > Request.size() * 4) {
                    socket->abort(); // not ours: nothing to read at length
                    return;
                }
                if (!socket->canReadLine()) {
                    return;
                }
                const QByteArray line = socket->readLine();
                if (line == Request) {
                    socket->write(Reply);
                    socket->flush();
                    // The menu waits for the user; answer first.
                    QPointer<MenuRequestServer> self(this);
                    QTimer::singleShot(0, this, [self] {
                        if (self && self->m_open) {
                            self->m_open();
                        }
                    });
                }
                socket->disconnectFromServer();
            });
        }
    });
}

MenuRequestServer::~MenuRequestServer() = default;

bool MenuRequestServer::isListening() const
{
    return m_server->isListening();
}

bool RequestPopupMenu(int timeoutMs)
{
    QLocalSocket socket;
    QEventLoop loop;
    QByteArray answer;
    bool done = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] { socket.write(Request); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        if (answer.contains('\n')) {
            done = true;
            loop.quit();
        }
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    socket.connectToServer(MenuRequestServer::serverName());
    timer.start(timeoutMs);
    if (socket.state() != QLocalSocket::UnconnectedState) {
        loop.exec();
    }
    return done && answer == Reply;
}
