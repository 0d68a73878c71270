/*
 * Passes each request for a recipient's transfer on to the hub.
 */
#include "network/recipienttransfer.h"

#include "network/outgoingtransfer.h"
#include "network/transferhub.h"

RecipientTransfer* HubRecipientTransferFactory::createTransfer()
{
    return m_hub.createOutgoingTransfer();
}
