#pragma once

#include "network/recipients.h"

class TransferHub;

// The send command's transfers: an outgoing transfer of the program's hub for each recipient.
class HubRecipientTransferFactory final : public RecipientTransferFactory {
public:
    explicit HubRecipientTransferFactory(TransferHub& hub) : m_hub(hub) {}
    RecipientTransfer* createTransfer() override;

private:
    TransferHub& m_hub;
};
