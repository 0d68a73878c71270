/*
 * Passes menu requests that reach a HandOverServer on to a callback fixed at construction, and
 * wraps the sending side for a second start.
 */
#include "app/menurequest.h"

#include "platform/handover.h"

MenuRequestServer::MenuRequestServer(std::function<void()> open, QObject* parent)
    : QObject(parent), m_server(new HandOverServer(this)), m_open(std::move(open))
{
    connect(m_server, &HandOverServer::menuRequested, this, [this] {
        if (m_open) {
            m_open();
        }
    });
    // Listening starts after the connection above, so no request is signalled without a receiver.
    m_server->listen();
    m_server->setReady();
}

MenuRequestServer::~MenuRequestServer() = default;

bool MenuRequestServer::isListening() const
{
    return m_server->isListening();
}

QString MenuRequestServer::serverName()
{
    return HandOverServer::defaultName();
}

bool RequestPopupMenu(int timeoutMs)
{
    return requestPopupMenu(timeoutMs);
}
