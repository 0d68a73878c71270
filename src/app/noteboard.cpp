#include "app/noteboard.h"

#include "notes/notestore.h"
#include "notewindow/noteeditordialog.h"
#include "notewindow/notelayout.h"
#include "notewindow/notewindow.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/screen.h"
#include "rescue/placement.h"
#include "tray/trayicon.h"

#include <QGuiApplication>
#include <QScreen>

NoteBoard::NoteBoard(NoteStore& store, QObject* parent) : QObject(parent), m_store(store)
{
    // What the window system did to a note is stored even when no gesture of ours ends: some
    // window managers report the final place only after the button went up, others move or
    // resize notes by themselves.
    m_geometrySave.setSingleShot(true);
    m_geometrySave.setInterval(GeometrySaveDelayMs);
    connect(&m_geometrySave, &QTimer::timeout, this, [this] { save(); });
    m_arrivalTimer.setSingleShot(true);
    connect(&m_arrivalTimer, &QTimer::timeout, this, &NoteBoard::showArrivedNotes);
}

NoteBoard::~NoteBoard()
{
    unloadAll();
    if (m_editor) {
        m_editor->deleteLater();
    }
}

qsizetype NoteBoard::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        if (m_notes.at(i).key == key) {
            return i;
        }
    }
    return -1;
}

qsizetype NoteBoard::indexOf(const NoteWindow* window) const
{
    if (!window) {
        return -1;
    }
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        if (m_notes.at(i).window == window) {
            return i;
        }
    }
    return -1;
}

int NoteBoard::visibleCount() const
{
    int n = 0;
    for (const Entry& e : m_notes) {
        // A received note still without its window comes onto the desktop.
        if (!e.window || !e.window->isInTray()) {
            ++n;
        }
    }
    return n;
}

QStringList NoteBoard::keys() const
{
    QStringList out;
    out.reserve(m_notes.size());
    for (const Entry& e : m_notes) {
        out.append(e.key);
    }
    return out;
}

NoteWindow* NoteBoard::window(const QString& key) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : m_notes.at(i).window.data();
}

QString NoteBoard::keyOf(const NoteWindow* window) const
{
    const qsizetype i = indexOf(window);
    return i < 0 ? QString() : m_notes.at(i).key;
}

QList<NoteWindow*> NoteBoard::windows() const
{
    QList<NoteWindow*> out;
    out.reserve(m_notes.size());
    for (const Entry& e : m_notes) {
        if (e.window) {
            out.append(e.window.data());
        }
    }
    return out;
}

QList<NoteEntry> NoteBoard::noteEntries() const
{
    QList<NoteEntry> out;
    out.reserve(m_notes.size());
    for (const Entry& e : m_notes) {
        out.append({e.key, e.data});
    }
    return out;
}

std::optional<NoteData> NoteBoard::note(const QString& key) const
{
    const qsizetype i = indexOf(key);
    if (i < 0) {
        return std::nullopt;
    }
    return m_notes.at(i).data;
}

NoteWindow* NoteBoard::createWindow(const NoteData& data)
{
    auto* window = new NoteWindow(data);
    // What the user does to the note comes back here. A window that has left the board is
    // closed; what it still reports is no longer heard (keyOf finds nothing).
    connect(window, &NoteWindow::geometryChanged, this, [this, window] {
        if (indexOf(window) >= 0) {
            takeValue(window);
            if (!m_geometrySave.isActive()) {
                m_geometrySave.start();
            }
        }
    });
    connect(window, &NoteWindow::saveRequested, this, [this, window] {
        if (indexOf(window) >= 0) {
            takeValue(window);
            save();
        }
    });
    connect(window, &NoteWindow::foregroundToggled, this, [this, window](bool on) {
        const QString key = keyOf(window);
        if (!key.isEmpty()) {
            setForeground(key, on);
        }
    });
    connect(window, &NoteWindow::restoredFromTray, this, [this, window] {
        const QString key = keyOf(window);
        if (m_minimizedByAll) {
            m_minimizedByAll->removeAll(key);
        }
    });
    connect(window, &NoteWindow::editRequested, this, [this, window] {
        const QString key = keyOf(window);
        if (!key.isEmpty()) {
            editNote(key);
        }
    });
    connect(window, &NoteWindow::menuRequested, this, [this, window] {
        const QString key = keyOf(window);
        if (!key.isEmpty()) {
            Q_EMIT menuRequested(key);
        }
    });
    return window;
}

QString NoteBoard::add(NoteWindow* window, const QString& key)
{
    m_notes.append({key, window->data(), window});
    return key;
}

QString NoteBoard::addWithNextKey(NoteWindow* window)
{
    ++m_lastKeyNumber;
    return add(window, QString::number(m_lastKeyNumber));
}

void NoteBoard::takeValue(NoteWindow* window)
{
    const qsizetype i = indexOf(window);
    if (i >= 0) {
        m_notes[i].data = window->data();
    }
}

void NoteBoard::closeWindow(NoteWindow* window)
{
    if (!window) {
        return;
    }
    // A handler of the window may still be running further down the stack: it goes once
    // control is back in the event loop. Its tray icon goes now: until then a message box may
    // wait, and a double-click on the icon would bring the closed note back onto the desktop.
    window->disconnect(this);
    window->trayIcon()->hideIcon();
    window->hide();
    window->deleteLater();
}

void NoteBoard::remove(const QString& key)
{
    const qsizetype i = indexOf(key);
    if (i < 0) {
        return;
    }
    NoteWindow* window = m_notes.at(i).window;
    m_notes.removeAt(i);
    // A deleted note must never come back through the undo of "minimize all".
    if (m_minimizedByAll) {
        m_minimizedByAll->removeAll(key);
    }
    closeWindow(window);
}

void NoteBoard::load()
{
    // A note larger than every screen could not be handled: it is made as large as the largest
    // screen's free area.
    QSize largest;
    for (const QScreen* screen : QGuiApplication::screens()) {
        largest = largest.expandedTo(screen->availableGeometry().size());
    }
    for (const NoteEntry& stored : m_store.load()) {
        NoteData data = stored.data;
        if (!largest.isEmpty()) {
            data.width = qMin(data.width, largest.width() * Platform::twipsPerPixelX());
            data.height = qMin(data.height, largest.height() * Platform::twipsPerPixelY());
        }
        add(createWindow(data), stored.key);
        m_lastKeyNumber = stored.key.toInt();
    }
}

bool NoteBoard::save()
{
    m_geometrySave.stop(); // this save stores every place there is

    QList<NoteData> values;
    values.reserve(m_notes.size());
    for (const Entry& e : std::as_const(m_notes)) {
        values.append(e.data);
    }
    return m_store.save(values);
}

void NoteBoard::applyForegroundOrder()
{
    showArrivedNotes();
    for (const StackingStep& step : planForegroundOrder(windows())) {
        step.note->applyStacking(step.topmost);
    }
}

void NoteBoard::unloadAll()
{
    m_geometrySave.stop();
    // Received notes still without a window are stored already; no window is made for them now.
    m_arrivalTimer.stop();
    m_arrivals.clear();
    const QList<Entry> notes = std::exchange(m_notes, {});
    for (const Entry& e : notes) {
        if (m_minimizedByAll) {
            m_minimizedByAll->removeAll(e.key);
        }
        if (e.window) {
            // The tray icon goes now, not only when the closed window is deleted later.
            e.window->trayIcon()->hideIcon();
            closeWindow(e.window);
        }
    }
}

QList<NoteData> NoteBoard::placedOnArrival(const QList<NoteData>& notes) const
{
    if (!m_arrivalArea) {
        return notes;
    }
    QList<NoteData> shown;
    for (const Entry& e : m_notes) {
        if (e.window && !e.window->isInTray()) {
            shown.append(e.data);
        }
    }
    return Placement::placedBeside(notes, shown, m_arrivalArea(), Platform::twipsPerPixelX(),
                                   Platform::twipsPerPixelY());
}

void NoteBoard::addNotes(const QList<NoteData>& notes)
{
    showArrivedNotes();
    for (const NoteData& data : placedOnArrival(notes)) {
        addWithNextKey(createWindow(data));
    }
    save();
    applyForegroundOrder();
}

bool NoteBoard::addReceivedNote(const NoteData& data)
{
    ++m_lastKeyNumber;
    const QString key = QString::number(m_lastKeyNumber);
    m_notes.append({key, data, nullptr});
    if (m_arrivals.isEmpty()) {
        m_firstArrival.start();
    }
    m_arrivals.append(key);
    const qint64 left = m_arrivalMaxDelayMs - m_firstArrival.elapsed();
    m_arrivalTimer.start(static_cast<int>(qBound(qint64(0), left, qint64(m_arrivalQuietMs))));
    return save();
}

void NoteBoard::setArrivalDelays(int quietMs, int maxDelayMs)
{
    m_arrivalQuietMs = quietMs;
    m_arrivalMaxDelayMs = maxDelayMs;
}

void NoteBoard::showArrivedNotes()
{
    m_arrivalTimer.stop();
    // Where each note stands in the collection: nothing below adds or removes a note.
    QList<qsizetype> positions;
    QList<NoteWindow*> made;
    QList<NoteData> fitted;
    for (const QString& key : std::exchange(m_arrivals, {})) {
        const qsizetype i = indexOf(key);
        if (i < 0 || m_notes.at(i).window) {
            continue; // deleted meanwhile
        }
        NoteWindow* window = createWindow(m_notes.at(i).data);
        window->fitHeightToText();
        positions.append(i);
        made.append(window);
        fitted.append(window->data());
    }
    if (made.isEmpty()) {
        return;
    }
    // Placed once their heights fit their texts, beside the notes already shown and each other.
    const QList<NoteData> placed = placedOnArrival(fitted);
    for (qsizetype n = 0; n < made.size(); ++n) {
        NoteWindow* window = made.at(n);
        if (m_arrivalArea) {
            const QRectF g = window->geometryTwips();
            window->setGeometryTwips(placed.at(n).left, placed.at(n).top, g.width(), g.height());
        }
        m_notes[positions.at(n)].window = window;
        window->show();
        takeValue(window);
    }
    save();
}

bool NoteBoard::editorBusy()
{
    if (m_editor && m_editor->isWaiting()) {
        m_editor->raise();
        m_editor->activateWindow();
        return true;
    }
    return false;
}

NoteEditorDialog* NoteBoard::loadEditor()
{
    if (!m_editor) {
        m_editor = new NoteEditorDialog;
    }
    return m_editor;
}

// Once its wait is over the editor no longer belongs to the board: a request that comes in while
// the command still works with it (a message box runs other handlers) gets a fresh one.
void NoteBoard::releaseEditor(NoteEditorDialog* editor)
{
    if (m_editor == editor) {
        m_editor = nullptr;
    }
}

// Every use starts from the designed state, so the editor goes after each command.
void NoteBoard::unloadEditor(NoteEditorDialog* editor)
{
    releaseEditor(editor);
    if (editor) {
        editor->deleteLater();
    }
}

void NoteBoard::newNote()
{
    showArrivedNotes();
    if (editorBusy()) {
        return;
    }
    QPointer<NoteEditorDialog> editor = loadEditor();
    editor->setWindowTitle(NoteEditorDialog::newNoteCaption());
    const int result = editor->showModal();
    releaseEditor(editor);
    if (result == 1 && editor) {
        NoteWindow* window = createWindow(NoteData());
        window->setEditedValues(editor->readBack());
        window->setCreationTime(Platform::creationTimeText());
        addWithNextKey(window); // the next key, appended after every other note
        window->fitHeightToText();
        // The position is left to the window system, as for any new window.
        window->setAttribute(Qt::WA_Moved, false);
        window->saveWhenPlaced();
        window->show();
        takeValue(window);
        save();
    }
    unloadEditor(editor);
}

void NoteBoard::editNote(const QString& key)
{
    showArrivedNotes();
    NoteWindow* note = window(key);
    if (!note || editorBusy()) {
        return;
    }
    // The editor's wait runs other handlers (the tray menu, other notes), which may delete this
    // note: keep a guarded reference and its key to test it afterwards.
    QPointer<NoteWindow> target(note);
    QPointer<NoteEditorDialog> editor = loadEditor();
    editor->setWindowTitle(NoteEditorDialog::editNoteCaption());
    editor->fill(m_notes.at(indexOf(key)).data);
    // Beside the note where the screen has room, so the note stays in sight.
    if (const QScreen* screen = note->screen()) {
        editor->adjustSize();
        const QSize frame = editor->frameGeometry().size().expandedTo(editor->size());
        if (const std::optional<QPoint> place =
                NoteLayout::besideNote(note->frameGeometry(), frame, screen->availableGeometry())) {
            editor->move(*place);
        }
    }
    const int result = editor->showModal();
    releaseEditor(editor);
    if (result == 1 && editor) {
        if (!target || window(key) != target.data()) {
            Platform::messageBox(QStringLiteral("Notiz zwischenzeitlich gelöscht"),
                                 QStringLiteral("Die bearbeitete Notiz ist zwischenzeitlich "
                                                "gelöscht worden.\r\nDie Änderungen werden "
                                                "verworfen."),
                                 Platform::MsgIcon::Critical, Platform::MsgButtons::Ok);
        } else {
            target->setEditedValues(editor->readBack(target->data()));
            target->fitHeightToText();
            takeValue(target);
            save();
        }
    }
    unloadEditor(editor);
}

void NoteBoard::deleteNote(const QString& key)
{
    showArrivedNotes();
    const qsizetype i = indexOf(key);
    if (i < 0) {
        return;
    }
    Q_EMIT noteDeleted(m_notes.at(i).data, static_cast<int>(i));
    if (!contains(key)) {
        return; // whoever kept the note also dealt with it
    }
    remove(key); // also out of the notes "minimize all" hid, so the undo never brings it back
    save();
}

void NoteBoard::setForeground(const QString& key, bool foreground)
{
    showArrivedNotes();
    NoteWindow* w = window(key);
    if (!w) {
        return;
    }
    w->setForeground(foreground);
    takeValue(w);
    save();
    // Saving may have shown a message box, and the note may be gone since: from here on only
    // the collection is used.
    applyForegroundOrder();
}

void NoteBoard::minimizeAll()
{
    showArrivedNotes();
    m_minimizedByAll = QStringList();
    for (const Entry& e : std::as_const(m_notes)) {
        if (e.window && !e.window->isInTray()) {
            e.window->setInTray(true);
            m_minimizedByAll->append(e.key);
        }
    }
}

void NoteBoard::unMinimizeAll()
{
    showArrivedNotes();
    if (m_minimizedByAll) {
        const QStringList hidden = *m_minimizedByAll;
        for (const QString& key : hidden) {
            // Only notes that still exist come back.
            if (NoteWindow* w = window(key)) {
                w->setInTray(false);
            }
        }
    }
    m_minimizedByAll.reset();
}

void NoteBoard::restoreNote(const NoteData& note, int position)
{
    showArrivedNotes();
    NoteWindow* window = createWindow(note);
    ++m_lastKeyNumber;
    const QString key = QString::number(m_lastKeyNumber);
    const qsizetype at =
        position < 0 ? m_notes.size() : qMin(static_cast<qsizetype>(position), m_notes.size());
    m_notes.insert(at, {key, window->data(), window});
    save();
    applyForegroundOrder();
}

int NoteBoard::bringNotesOnScreen(const QList<QRect>& screens, bool raise)
{
    showArrivedNotes();
    const QList<Placement::NoteMove> moves = Placement::unreachableNotesMoved(
        noteEntries(), screens, Platform::twipsPerPixelX(), Platform::twipsPerPixelY());
    for (const Placement::NoteMove& move : moves) {
        if (NoteWindow* w = window(move.key)) {
            const QRectF g = w->geometryTwips();
            w->setGeometryTwips(move.left, move.top, g.width(), g.height());
            takeValue(w);
        }
    }
    if (!moves.isEmpty()) {
        save();
    }
    if (raise) {
        for (NoteWindow* w : windows()) {
            if (!w->isInTray()) {
                w->raise();
            }
        }
    }
    return static_cast<int>(moves.size());
}

void NoteBoard::bringToFront(const QString& key)
{
    showArrivedNotes();
    NoteWindow* w = window(key);
    if (!w) {
        return;
    }
    if (w->isInTray()) {
        w->setInTray(false);
        if (m_minimizedByAll) {
            m_minimizedByAll->removeAll(key);
        }
    }
    w->show();
    w->raise();
    w->activateWindow();
}
