/*
 * Carries out the send command's transfer by passing calls on to a TransferHub or to the one
 * OutgoingTransfer created with the object. Connecting, closing and cancelling a connect go
 * through the hub; sending, aborting and the figures go straight to the transfer. The hub is held
 * by reference, so it must outlive every use of it here.
 */
#include "network/recipienttransfer.h"

#include "network/outgoingtransfer.h"
#include "network/transferhub.h"

#include <QTcpSocket>

HubRecipientTransfer::HubRecipientTransfer(TransferHub& hub)
    : m_hub(hub), m_transfer(std::make_shared<OutgoingTransfer>(&hub))
{
}

HubRecipientTransfer::~HubRecipientTransfer() = default;

bool HubRecipientTransfer::connectToRecipient(const QString& host)
{
    m_host = host;
    m_hub.openConnection(m_transfer, host);
    return m_transfer->isConnected();
}

void HubRecipientTransfer::send(const QList<NoteData>& notes)
{
    m_transfer->send(notes);
}

void HubRecipientTransfer::close()
{
    // The peer address has to be read before the hub closes the connection: a QTcpSocket reports
    // it only while connected, and remoteAddress() needs it afterwards.
    if (const QTcpSocket* s = m_transfer->socket()) {
        m_lastAddress = s->peerAddress().toString();
    }
    m_hub.closeConnection(m_transfer);
}

void HubRecipientTransfer::abort()
{
    m_transfer->abort();
}

void HubRecipientTransfer::cancelPendingConnect()
{
    m_hub.cancelPendingWait();
}

bool HubRecipientTransfer::isConnected() const
{
    return m_transfer->isConnected();
}

QString HubRecipientTransfer::remoteAddress() const
{
    // The address the connection reached; while it is being made, the name as typed.
    if (const QTcpSocket* s = m_transfer->socket();
        s && s->state() == QAbstractSocket::ConnectedState) {
        return s->peerAddress().toString();
    }
    // m_lastAddress is empty until close() has run, and stays so if no peer was connected then.
    return m_lastAddress.isEmpty() ? m_host : m_lastAddress;
}

QString HubRecipientTransfer::remoteProgramVersion() const
{
    return m_transfer->remoteProgramVersion();
}

int HubRecipientTransfer::notesToSend() const
{
    return static_cast<int>(m_transfer->notesToSend().size());
}

int HubRecipientTransfer::notesSent() const
{
    return m_transfer->sentNoteCount();
}

std::shared_ptr<RecipientTransfer> HubRecipientTransferFactory::createTransfer()
{
    return std::make_shared<HubRecipientTransfer>(m_hub);
}
