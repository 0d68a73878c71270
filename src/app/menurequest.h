#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// Where the desktop has no notification area, the program has no icon to click: a second start
// then asks the running instance to open its popup menu at the mouse position. The request
// travels over a local socket that only this user can reach.
class MenuRequestServer : public QObject {
    Q_OBJECT

public:
    // Listens for requests; each one runs `open` once control is back in the event loop. The
    // caller holds the instance lock, so a socket left behind by a dead instance is replaced.
    explicit MenuRequestServer(std::function<void()> open, QObject* parent = nullptr);
    ~MenuRequestServer() override;
    bool isListening() const;

    // The socket for this user (a path).
    static QString serverName();

private:
    QLocalServer* m_server = nullptr;
    std::function<void()> m_open;
};

// Asks the running instance to open its menu; true when it confirmed within a few seconds.
bool RequestPopupMenu(int timeoutMs = 3000);
