#pragma once

#include "network/recipients.h"

#include <memory>

class OutgoingTransfer;
class TransferHub;

// The send command's transfer to one recipient, on an outgoing transfer of the program's hub.
class HubRecipientTransfer final : public RecipientTransfer {
public:
    explicit HubRecipientTransfer(TransferHub& hub);
    ~HubRecipientTransfer() override;

    bool connectToRecipient(const QString& host) override;
    void send(const QList<NoteData>& notes) override;
    void close() override;
    void abort() override;
    void cancelPendingConnect() override;
    bool isConnected() const override;
    QString remoteAddress() const override;
    QString remoteProgramVersion() const override;
    int notesToSend() const override;
    int notesSent() const override;

private:
    TransferHub& m_hub;
    std::shared_ptr<OutgoingTransfer> m_transfer;
    QString m_host;
    QString m_lastAddress;
};

// Makes a transfer of the hub for each recipient.
class HubRecipientTransferFactory final : public RecipientTransferFactory {
public:
    explicit HubRecipientTransferFactory(TransferHub& hub) : m_hub(hub) {}
    std::shared_ptr<RecipientTransfer> createTransfer() override;

private:
    TransferHub& m_hub;
};
