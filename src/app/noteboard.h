#pragma once

#include "notes/notedata.h"
#include "notes/notesource.h"
#include "notewindow/noteeditordialog.h"
#include "rescue/placement.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class NoteCollection;
class NoteWindow;

// The windows of all notes: one NoteWindow per key of the note collection, following its changes,
// and the note commands that need windows and dialogs: the editor for new and changed notes,
// deleting, the foreground and the stacking of all notes, "minimize all", the windows of received
// notes with their placement, bringing notes onto the screens and to the front.
//
// The collection holds the values: every change goes there first (and is stored at once), and
// the window is then given the new value. A window reports what the user did with the new
// value; nothing is ever read back from a window to be stored.
class NoteBoard : public QObject, public NoteSink {
    Q_OBJECT

public:
    explicit NoteBoard(NoteCollection& notes, QObject* parent = nullptr);
    // Closes every note window; the collection keeps its notes.
    ~NoteBoard() override;

    NoteCollection& collection() { return m_notes; }
    const NoteCollection& collection() const { return m_notes; }

    // How long after the window system last moved or resized a note its new place is stored at
    // the latest: the place is stored within this time of the first change, and again for
    // changes after that, but never more often (no save at every step of a drag).
    static constexpr int GeometrySaveDelayMs = 400;
    void setGeometrySaveDelay(int ms) { m_geometrySave.setInterval(ms); }

    NoteWindow* window(const QString& key) const;
    // The key of a note window of this board, empty for any other window.
    QString keyOf(const NoteWindow* window) const;
    // The windows in collection order (received notes still waiting have none).
    QList<NoteWindow*> windows() const;

    // NoteSink: each note under the next key, in order, with its place and size as given (beside
    // the notes shown when an arrival area is set) and its foreground flag only; one save, then
    // the stacking of all notes, which shows them.
    void addNotes(const QList<NoteData>& notes) override;

    // Reads the store into the collection: every note gets a window, not shown yet. A note
    // larger than every screen could not be handled: it is made as large as the largest screen's
    // free area.
    void load();
    // The stacking of all notes: every note not in the foreground, then every note in the
    // foreground, each in collection order, so later notes end up above earlier ones. Every window
    // is shown, those of notes in the tray included (their tray icons stay).
    void applyForegroundOrder();
    // Every note leaves the collection and its window closes, with its tray icon, in collection
    // order.
    void unloadAll();

    // The window of a received note (NoteCollection::addReceived), fitted to its text and placed
    // beside the notes shown, follows once no further note has come for ArrivalQuietMs, at the
    // latest ArrivalMaxDelayMs after the first one still waiting: a sender of many notes does not
    // wait for a window after each of them, and the notes of one burst are placed and stored
    // together. A long delivery piles up no more waiting notes than their windows can be made
    // for in about ArrivalBacklogMs (judged by what the windows made before took): their windows
    // then follow at once, so the last ones come soon after the last note, however many came.
    // The windows of the notes waiting are made a few at a time (about ArrivalSliceMs of work)
    // each time the event loop comes round, so that the connections still delivering are not
    // held up; their places are stored once they are all there.
    static constexpr int ArrivalQuietMs = 40;
    static constexpr int ArrivalMaxDelayMs = 1000;
    static constexpr int ArrivalBacklogMs = 200;
    static constexpr int ArrivalSliceMs = 80;
    void setArrivalDelays(int quietMs, int maxDelayMs);
    void setArrivalSliceMs(int ms) { m_arrivalSliceMs = ms; }
    // The windows of the received notes still waiting made and shown now (every command that
    // works on windows does this first).
    void showArrivedNotes();

    // The note commands.
    // Asks for a new note with the editor; on OK creates it, shows it and saves.
    void newNote();
    // Edits the note with the editor; on OK applies the editor to that same note, fits it to its
    // text and saves. A note deleted while the editor was open is reported and left alone.
    void editNote(const QString& key);
    // Takes the note out of the collection (and out of the notes "minimize all" hid), closes its
    // window and saves.
    void deleteNote(const QString& key);
    // Sets the foreground flag, saves and applies the stacking of all notes, also when the flag
    // does not change.
    void setForeground(const QString& key, bool foreground);
    // Puts every note on the desktop into the tray and remembers them for the undo.
    void minimizeAll();
    // Brings back every note "minimize all" put into the tray that still exists, then forgets them.
    void unMinimizeAll();

    // The editor while a command shows it (only one at a time), else none.
    NoteEditorDialog* editor() const { return m_editor; }

    // Where notes that come in (received, imported) are placed: beside the notes shown, from the
    // top left of this area (pixels), so that none hides another. Without it they keep the
    // place they bring along.
    void setArrivalArea(std::function<QRect()> area) { m_arrivalArea = std::move(area); }

    // A deleted note back under the next key at its former place in the collection (clamped),
    // with its geometry, saved, then shown with the stacking of all notes.
    void restoreNote(const NoteData& note, int position);
    // Brings notes onto the free areas of the screens (pixels: the available geometries, without
    // panels and docks) and saves once when any moved. For the user's command (userCommand true,
    // "Alle Notizen auf den Bildschirm holen") every note not wholly within the free area of its
    // nearest screen moves into it, and every note on the desktop comes to the front. Otherwise
    // (start-up, a change of screens) only notes of which too little can be reached move, onto
    // the nearest screen. Returns how many moved.
    int bringNotesOnScreen(const QList<QRect>& screens, bool userCommand);
    // Brings a note to the front, out of the tray if it is there.
    void bringToFront(const QString& key);

Q_SIGNALS:
    // A right-button release on the note, or its menu key (byKeyboard): open the menu for it at
    // `at` (global pixels).
    void menuRequested(const QString& key, const QPoint& at, bool byKeyboard);
    // The note is about to leave the collection by "Notiz löschen", from this place in it.
    void noteDeleted(const NoteData& note, int position);

private:
    // The collection's announcements.
    void onNoteAdded(const QString& key);
    void onNoteChanged(const QString& key);
    void onNoteRemoved(const QString& key);
    void onTrayChanged(const QString& key);
    void onReset();

    NoteWindow* makeWindow(const NoteData& data) const;
    // The window shows the note of this key from now on and reports to the board.
    void attach(const QString& key, NoteWindow* window);
    void closeWindow(NoteWindow* window);
    void closeAllWindows();
    void arrivalQueued();
    // The next few windows of the notes still arriving; the rest follow on the next pass of the
    // event loop.
    void showArrivedSlice();
    // When the windows of the notes waiting are made, by the delays above.
    void scheduleArrivals();
    // Windows for these received notes, placed together (and their places stored, with
    // `store`), then shown.
    void makeArrivedWindows(const QStringList& keys, bool store);

    // A second new-note or edit request while the editor is open only brings it to the front.
    bool editorBusy();
    NoteEditorDialog* loadEditor();
    void releaseEditor(NoteEditorDialog* editor);
    void unloadEditor(NoteEditorDialog* editor);

    NoteCollection& m_notes;
    QHash<QString, QPointer<NoteWindow>> m_windows;
    // The window newNote made for the note it is adding: the collection's announcement adopts it.
    NoteWindow* m_adopting = nullptr;
    QString m_adoptingKey;
    QPointer<NoteEditorDialog> m_editor;
    std::function<QRect()> m_arrivalArea;
    // The free area the last new notes were placed in, with the windows it knows: it serves the
    // next ones as long as the shown notes are those windows, where it knows them.
    std::optional<Placement::FreeArea> m_arrivalFree;
    // Runs from the first geometry change not yet stored to the save that stores it.
    QTimer m_geometrySave;
    QTimer m_arrivalTimer;
    QElapsedTimer m_firstArrival;
    int m_arrivalQuietMs = ArrivalQuietMs;
    int m_arrivalMaxDelayMs = ArrivalMaxDelayMs;
    int m_arrivalSliceMs = ArrivalSliceMs;
    // How many windows of the notes waiting are still to be made, slice by slice.
    qsizetype m_arrivalBatch = 0;
    // Places of such slices not stored yet.
    bool m_arrivalPlacesUnsaved = false;
    // What making the window of a received note took lately, in milliseconds (placing and
    // storing included), as a mean that follows the recent windows.
    double m_arrivalWindowMs = 1;

    // New notes placed beside the notes shown (those with a window, not in the tray), when an
    // arrival area is set.
    QList<NoteData> placedOnArrival(const QList<NoteData>& notes,
                                    const QStringList& except = QStringList());
};
