#pragma once

#include <QObject>
#include <QString>
#include <functional>

class HandOverServer;

// Where the desktop has no notification area, the program has no icon to click: a second start
// then asks the running instance to open its popup menu at the mouse position. The request is
// one of the two messages of the hand-over channel (platform/handover.h); this class serves the
// menu request alone, for a start-up that does not take files over that channel. A start-up that
// owns a HandOverServer connects its menuRequested() signal instead and needs no MenuRequestServer.
class MenuRequestServer : public QObject {
    Q_OBJECT

public:
    // Listens for requests; each one runs `open` once control is back in the event loop. The
    // caller holds the instance lock, so a socket left behind by a dead instance is replaced.
    // Files handed over to this server are refused, so the sender reports them.
    explicit MenuRequestServer(std::function<void()> open, QObject* parent = nullptr);
    ~MenuRequestServer() override;
    bool isListening() const;

    // The socket for this user (a path): the one of the hand-over channel.
    static QString serverName();

private:
    HandOverServer* m_server = nullptr;
    std::function<void()> m_open;
};

// Asks the running instance to open its menu; true when it confirmed in time.
bool RequestPopupMenu(int timeoutMs = 3000);
