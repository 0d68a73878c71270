#pragma once

#include "notes/notedata.h"

class NoteBoard;

// Where received notes go until the transfers get their board in their constructor.
void setReceivingBoard(NoteBoard* board);
bool AddReceivedNote(const NoteData& data);
