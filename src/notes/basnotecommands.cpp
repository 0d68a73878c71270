#include "notes/basnotecommands.h"

#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notewindow/frmnote.h"
#include "notewindow/frmproperties.h"
#include "platform/clock.h"
#include "platform/messagebox.h"

namespace {

QPointer<frmProperties>& editorInstance()
{
    static QPointer<frmProperties> editor;
    return editor;
}

// A second new-note or edit request while the editor is open only brings it to the front: the
// program has one editor, and the request that opened it keeps it.
bool editorBusy()
{
    frmProperties* editor = editorInstance();
    if (editor && editor->isWaiting()) {
        editor->raise();
        editor->activateWindow();
        return true;
    }
    return false;
}

frmProperties* loadEditor()
{
    QPointer<frmProperties>& editor = editorInstance();
    if (!editor) {
        editor = new frmProperties;
    }
    return editor;
}

// Once its wait is over the editor no longer belongs to the program: a request that comes in
// while this command still works with it (a message box runs other handlers) gets a fresh one.
void releaseEditor(frmProperties* editor)
{
    QPointer<frmProperties>& current = editorInstance();
    if (current == editor) {
        current = nullptr;
    }
}

// Every use starts from the designed state, so the editor goes after each command.
void unloadEditor(frmProperties* editor)
{
    releaseEditor(editor);
    if (editor) {
        editor->deleteLater();
    }
}

} // namespace

frmProperties* NoteEditor()
{
    return editorInstance();
}

void ApplyNoteValues(frmNote* note, const NoteData& values)
{
    note->SetFontNoteBold(values.bold);
    note->SetFontNoteItalic(values.italic);
    note->SetFontNoteUnderlined(values.underlined);
    note->SetFontNoteAlignment(values.alignment);
    note->SetFontNoteSize(values.fontSize);
    note->SetText(values.text);
    note->SetColor(values.color);
}

void NewNote()
{
    if (editorBusy()) {
        return;
    }
    QPointer<frmProperties> editor = loadEditor();
    editor->setWindowTitle(frmProperties::NewNoteCaption());
    const int result = editor->showModal();
    releaseEditor(editor);
    if (result == 1 && editor) {
        auto* note = new frmNote;
        ApplyNoteValues(note, editor->ReadBack());
        note->SetCreationTime(Platform::creationTimeText());
        AddNewNote(note); // the next key, appended after every other note
        note->AutoSize();
        // The position is left to the window system, as for any new window.
        note->setAttribute(Qt::WA_Moved, false);
        note->SaveWhenPlaced();
        note->show();
        SaveNotes();
    }
    unloadEditor(editor);
}

void EditNote(frmNote* note)
{
    if (!note || editorBusy()) {
        return;
    }
    // The editor's wait runs other handlers (the tray menu, other notes), which may delete
    // this note: keep a guarded reference and its key to test it afterwards.
    QPointer<frmNote> target(note);
    const QString key = note->tag();
    QPointer<frmProperties> editor = loadEditor();
    editor->setWindowTitle(frmProperties::EditNoteCaption());
    editor->FillFromNote(note->toData());
    const int result = editor->showModal();
    releaseEditor(editor);
    if (result == 1 && editor) {
        if (!target || GetNotes().Item(key) != target.data()) {
            Platform::messageBox(QStringLiteral("Notiz zwischenzeitlich gelöscht"),
                                 QStringLiteral("Die bearbeitete Notiz ist zwischenzeitlich "
                                                "gelöscht worden.\r\nDie Änderungen werden "
                                                "verworfen."),
                                 Platform::MsgIcon::Critical, Platform::MsgButtons::Ok);
        } else {
            ApplyNoteValues(target, editor->ReadBack(target->toData()));
            target->AutoSize();
            SaveNotes();
        }
    }
    unloadEditor(editor);
}

void DeleteNote(QPointer<frmNote>& note)
{
    frmNote* doomed = note.data();
    if (!doomed) {
        return;
    }
    RemoveNote(doomed); // also out of MinimizedByAll, so the undo never brings it back
    note = nullptr;
    SaveNotes();
}

void MinimizeAllNotes()
{
    NoteState& state = noteState();
    state.minimizedByAll = std::make_unique<NoteCollection>();
    for (frmNote* note : GetNotes().Items()) {
        if (!note->Minimized()) {
            note->SetMinimized(true);
            state.minimizedByAll->Add(note, note->tag());
        }
    }
}

void UnMinimizeAllNotes()
{
    if (NoteCollection* hidden = MinimizedByAll()) {
        // Each note leaves MinimizedByAll as it is shown again: walk a copy.
        const QList<frmNote*> items = hidden->Items();
        QList<QPointer<frmNote>> notes(items.begin(), items.end());
        for (const QPointer<frmNote>& note : notes) {
            // Only notes that still exist come back.
            if (note && GetNotes().Item(note->tag()) == note.data()) {
                note->SetMinimized(false);
            }
        }
    }
    noteState().minimizedByAll.reset();
}
