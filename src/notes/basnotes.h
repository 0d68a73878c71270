#pragma once

#include "notes/notecollection.h"

#include <QtGlobal>
#include <memory>

class frmNote;

// The program-wide notes: the collection, the last key number handed out, and the notes that
// "Alle Notizen minimieren" hid (only between that command and its undo).
struct NoteState {
    NoteCollection notes;
    qint32 noteCounter = 0;
    std::unique_ptr<NoteCollection> minimizedByAll;
};

NoteState& noteState();
// Closes every note window and starts with an empty state (program start, tests).
void ResetNoteState();

NoteCollection& GetNotes();
qint32& NoteCounter();
int CountNotes();
int CountVisibleNotes();
int CountMinimizedByAll();
NoteCollection* MinimizedByAll();

// Gives a new note the next key (NoteCounter + 1) and appends it to Notes.
void AddNewNote(frmNote* note);
// Appends a note under the key number given (loading).
void AddNoteWithNumber(frmNote* note, qint32 number);
// Removes the note from Notes and from MinimizedByAll, then closes its window.
void RemoveNote(frmNote* note);
// Removes every note from Notes and closes its window, in collection order.
void UnloadAllNotes();
// Closes a note window once control returns to the event loop: a handler of the note may still
// be running further down the stack.
void CloseNoteWindow(frmNote* note);

struct NoteData;
// A note received over the network becomes a regular note: the next key, the window fitted to
// its text and shown at once, then Notes and the whole store written. Returns the new window.
frmNote* AddReceivedNote(const NoteData& data);
