#pragma once

#include "notes/notedata.h"

#include <QPointer>

class frmNote;
class frmProperties;

// The commands that create, edit and delete notes or minimize all of them and undo that. The
// menu passes the note its popup was opened for (the main window's NoteToWorkFor); a double-click
// on a note passes that note.

// Asks for a new note with the editor; on OK creates it, shows it and saves all notes.
void NewNote();
// Edits the note with the editor; on OK applies the editor to that same note, fits it to its text
// and saves all notes. A note deleted while the editor was open is reported and left alone.
void EditNote(frmNote* note);
// Removes the note from Notes (and from MinimizedByAll), closes its window, clears the
// caller's reference and saves all notes.
void DeleteNote(QPointer<frmNote>& note);
// Minimizes every visible note and remembers them in a new MinimizedByAll.
void MinimizeAllNotes();
// Shows again every note MinimizedByAll holds, then drops it.
void UnMinimizeAllNotes();

// The editor while a command shows it (only one at a time), else nullptr.
frmProperties* NoteEditor();

// Sets a note's editable fields from a value, in the editor's order: bold, italic, underlined,
// alignment, size, text, colour.
void ApplyNoteValues(frmNote* note, const NoteData& values);
