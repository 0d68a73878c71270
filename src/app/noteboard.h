#pragma once

#include "notes/notedata.h"
#include "notes/notesource.h"
#include "notewindow/noteeditordialog.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class NoteStore;
class NoteWindow;

// All notes of the running program: their values in collection order, each under its key (the
// decimal text of a note number), with the window that shows it; the last key number handed out;
// the notes that "Alle Notizen minimieren" put into the tray (only until its undo); and the
// commands that create, edit, delete, minimize and restack notes. Every change is stored at once
// through the note store.
//
// The values are the truth: a window shows its note and reports what the user did; the board
// takes the window's value back after every change it makes or hears of.
class NoteBoard : public QObject, public NoteSource, public NoteSink {
    Q_OBJECT

public:
    explicit NoteBoard(NoteStore& store, QObject* parent = nullptr);
    // Closes every note window.
    ~NoteBoard() override;

    NoteStore& store() { return m_store; }

    // How long after the window system last moved or resized a note its new place is stored at
    // the latest: the place is stored within this time of the first change, and again for
    // changes after that, but never more often (no save at every step of a drag).
    static constexpr int GeometrySaveDelayMs = 400;
    void setGeometrySaveDelay(int ms) { m_geometrySave.setInterval(ms); }

    int count() const { return static_cast<int>(m_notes.size()); }
    // Notes not in the tray.
    int visibleCount() const;
    // Notes that "Alle Notizen minimieren" put into the tray and its undo would bring back;
    // whether that undo is pending at all.
    int minimizedByAllCount() const { return m_minimizedByAll ? int(m_minimizedByAll->size()) : 0; }
    bool isMinimizeAllPending() const { return m_minimizedByAll.has_value(); }
    QStringList minimizedByAll() const { return m_minimizedByAll.value_or(QStringList()); }
    // The last key number handed out: a new note gets the next one.
    qint32 lastKeyNumber() const { return m_lastKeyNumber; }

    QStringList keys() const;
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    NoteWindow* window(const QString& key) const;
    // The key of a note window of this board, empty for any other window.
    QString keyOf(const NoteWindow* window) const;
    QList<NoteWindow*> windows() const;

    // NoteSource
    QList<NoteEntry> noteEntries() const override;
    std::optional<NoteData> note(const QString& key) const override;
    // NoteSink: each note under the next key, in order, with its place and size as given and its
    // foreground flag only; then one save and the stacking of all notes, which shows them.
    void addNotes(const QList<NoteData>& notes) override;

    // Reads the store: every note gets a window, not shown yet, under its position in the store
    // as its key.
    void load();
    // Writes every note and the settings in one transaction; false when the store refused.
    bool save();
    // The stacking of all notes: every note not in the foreground, then every note in the
    // foreground, each in collection order, so later notes end up above earlier ones. Every window
    // is shown, those of notes in the tray included (their tray icons stay).
    void applyForegroundOrder();
    // Every note leaves the board and its window closes, with its tray icon, in collection order.
    void unloadAll();

    // A note that came over the network: the next key and the store written at once, so that
    // the sender's "OK" only ever follows a stored note. Returns whether the store took it. Its
    // window, fitted to its text and placed beside the notes shown, follows once no further note
    // has come for ArrivalQuietMs, at the latest ArrivalMaxDelayMs after the first one still
    // waiting: a sender of many notes does not wait for a window after each of them, and the
    // notes of one burst are placed and stored together.
    bool addReceivedNote(const NoteData& data);
    static constexpr int ArrivalQuietMs = 40;
    static constexpr int ArrivalMaxDelayMs = 300;
    void setArrivalDelays(int quietMs, int maxDelayMs);
    // Received notes still without a window: how many, and their windows made and shown now
    // (every command that works on windows does this first).
    int arrivingCount() const { return static_cast<int>(m_arrivals.size()); }
    void showArrivedNotes();

    // The note commands.
    // Asks for a new note with the editor; on OK creates it, shows it and saves.
    void newNote();
    // Edits the note with the editor; on OK applies the editor to that same note, fits it to its
    // text and saves. A note deleted while the editor was open is reported and left alone.
    void editNote(const QString& key);
    // Takes the note off the board (and out of the notes "minimize all" hid), closes its window
    // and saves.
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
    // with its geometry, shown with the stacking of all notes, then saved.
    void restoreNote(const NoteData& note, int position);
    // Moves every note of which too little can be reached on the screens (pixels) onto the
    // nearest one and saves once when any moved. With raise, every note on the desktop comes to
    // the front too. Returns how many moved.
    int bringNotesOnScreen(const QList<QRect>& screens, bool raise);
    // Brings a note to the front, out of the tray if it is there.
    void bringToFront(const QString& key);

Q_SIGNALS:
    // A right-button release on the note: open the menu for it.
    void menuRequested(const QString& key);
    // The note is about to leave the board by "Notiz löschen", from this place in the collection.
    void noteDeleted(const NoteData& note, int position);

private:
    struct Entry {
        QString key;
        NoteData data;
        QPointer<NoteWindow> window;
    };

    qsizetype indexOf(const QString& key) const;
    qsizetype indexOf(const NoteWindow* window) const;
    NoteWindow* createWindow(const NoteData& data);
    QString add(NoteWindow* window, const QString& key);
    QString addWithNextKey(NoteWindow* window);
    // The value back from the window, after the window changed or was changed.
    void takeValue(NoteWindow* window);
    void remove(const QString& key);
    void closeWindow(NoteWindow* window);

    // A second new-note or edit request while the editor is open only brings it to the front.
    bool editorBusy();
    NoteEditorDialog* loadEditor();
    void releaseEditor(NoteEditorDialog* editor);
    void unloadEditor(NoteEditorDialog* editor);

    NoteStore& m_store;
    QList<Entry> m_notes;
    qint32 m_lastKeyNumber = 0;
    std::optional<QStringList> m_minimizedByAll;
    QPointer<NoteEditorDialog> m_editor;
    std::function<QRect()> m_arrivalArea;
    // Runs from the first geometry change not yet stored to the save that stores it.
    QTimer m_geometrySave;
    // The keys of received notes whose windows are still to be made, in the order they came.
    QStringList m_arrivals;
    QTimer m_arrivalTimer;
    QElapsedTimer m_firstArrival;
    int m_arrivalQuietMs = ArrivalQuietMs;
    int m_arrivalMaxDelayMs = ArrivalMaxDelayMs;

    // New notes placed beside the notes shown, when an arrival area is set.
    QList<NoteData> placedOnArrival(const QList<NoteData>& notes) const;
};
