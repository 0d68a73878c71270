/*
 * Keeps the program's notes in one shared state: the live notes by key, the counter behind those
 * keys, and the set hidden by "minimize all". A note's tag is its key, so adding sets the tag
 * first and removal looks the note up by it in both collections.
 */
#include "notes/basnotes.h"

#include "notes/basstore.h"
#include "notewindow/frmnote.h"

NoteState& noteState()
{
    static NoteState state;
    return state;
}

void ResetNoteState()
{
    // Goes first, because unloading still finds the notes through the state emptied below.
    UnloadAllNotes();
    NoteState& s = noteState();
    s.notes.Clear();
    s.noteCounter = 0;
    s.minimizedByAll.reset();
}

NoteCollection& GetNotes()
{
    return noteState().notes;
}

qint32& NoteCounter()
{
    return noteState().noteCounter;
}

int CountNotes()
{
    return GetNotes().Count();
}

int CountVisibleNotes()
{
    int n = 0;
    for (frmNote* note : GetNotes().Items()) {
        if (!note->Minimized()) {
            ++n;
        }
    }
    return n;
}

NoteCollection* MinimizedByAll()
{
    return noteState().minimizedByAll.get();
}

int CountMinimizedByAll()
{
    const NoteCollection* m = MinimizedByAll();
    return m ? m->Count() : 0;
}

void AddNewNote(frmNote* note)
{
    qint32& counter = NoteCounter();
    // Raised before use, and removal never lowers it: after a reset the first note gets "1", and
    // deleting it makes the next one "2".
    ++counter;
    note->setTag(QString::number(counter));
    GetNotes().Add(note, note->tag());
}

void AddNoteWithNumber(frmNote* note, qint32 number)
{
    note->setTag(QString::number(number));
    GetNotes().Add(note, note->tag());
    // Numbering goes on from here: after number 4, AddNewNote hands out "5".
    NoteCounter() = number;
}

void CloseNoteWindow(frmNote* note)
{
    if (!note) {
        return;
    }
    note->hide();
    // Deferred, so handlers still running on this note can finish first.
    note->deleteLater();
}

void RemoveNote(frmNote* note)
{
    if (!note) {
        return;
    }
    GetNotes().Remove(note->tag());
    // A deleted note must never come back through the undo of "minimize all".
    if (NoteCollection* hidden = MinimizedByAll()) {
        hidden->Remove(note->tag());
    }
    CloseNoteWindow(note);
}

void UnloadAllNotes()
{
    NoteCollection& notes = GetNotes();
    for (frmNote* note : notes.Items()) {
        notes.Remove(note->tag());
        if (NoteCollection* hidden = MinimizedByAll()) {
            hidden->Remove(note->tag());
        }
        CloseNoteWindow(note);
    }
    notes.Clear();
}

frmNote* AddReceivedNote(const NoteData& data)
{
    auto* note = new frmNote;
    note->fromData(data);
    AddNewNote(note);
    note->AutoSize();
    note->show();
    SaveNotes();
    return note;
}
