/*
 * Passes a received note to the registered board and returns false while none is registered.
 */
#include "app/noteboard.h"
#include "notes/basnotes.h"

namespace {
NoteBoard* receivingBoard = nullptr;
}

void setReceivingBoard(NoteBoard* board)
{
    receivingBoard = board;
}

bool AddReceivedNote(const NoteData& data)
{
    return receivingBoard && receivingBoard->addReceivedNote(data);
}
