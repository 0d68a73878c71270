#include "app/noteboard.h"

#include "notes/notecollection.h"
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

NoteBoard::NoteBoard(NoteCollection& notes, QObject* parent) : QObject(parent), m_notes(notes)
{
    // What the window system did to a note is stored even when no gesture of ours ends: some
    // window managers report the final place only after the button went up, others move or
    // resize notes by themselves.
    m_geometrySave.setSingleShot(true);
    m_geometrySave.setInterval(GeometrySaveDelayMs);
    connect(&m_geometrySave, &QTimer::timeout, this, [this] { m_notes.save(); });
    m_arrivalTimer.setSingleShot(true);
    connect(&m_arrivalTimer, &QTimer::timeout, this, &NoteBoard::showArrivedSlice);

    connect(&m_notes, &NoteCollection::noteAdded, this, &NoteBoard::onNoteAdded);
    connect(&m_notes, &NoteCollection::noteChanged, this, &NoteBoard::onNoteChanged);
    connect(&m_notes, &NoteCollection::noteRemoved, this, &NoteBoard::onNoteRemoved);
    connect(&m_notes, &NoteCollection::trayChanged, this, &NoteBoard::onTrayChanged);
    connect(&m_notes, &NoteCollection::reset, this, &NoteBoard::onReset);
    // Every save stores every place there is.
    connect(&m_notes, &NoteCollection::saved, this, [this] { m_geometrySave.stop(); });
    // Notes already in the collection get their windows, not shown yet.
    onReset();
}

NoteBoard::~NoteBoard()
{
    m_notes.disconnect(this);
    closeAllWindows();
    if (m_editor) {
        m_editor->deleteLater();
    }
}

NoteWindow* NoteBoard::window(const QString& key) const
{
    return m_windows.value(key).data();
}

QString NoteBoard::keyOf(const NoteWindow* window) const
{
    if (!window) {
        return {};
    }
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (it.value() == window) {
            return it.key();
        }
    }
    return {};
}

QList<NoteWindow*> NoteBoard::windows() const
{
    QList<NoteWindow*> out;
    out.reserve(m_windows.size());
    for (const QString& key : m_notes.keys()) {
        if (NoteWindow* w = window(key)) {
            out.append(w);
        }
    }
    return out;
}

NoteWindow* NoteBoard::makeWindow(const NoteData& data) const
{
    return new NoteWindow(data);
}

void NoteBoard::attach(const QString& key, NoteWindow* window)
{
    m_windows.insert(key, window);
    // What the user does to the note comes back here with its new value. A window that has left
    // the board is closed and no longer heard.
    connect(window, &NoteWindow::geometryChanged, this, [this, key, window](const QRectF& twips) {
        m_notes.setGeometry(key, twips);
        // A gesture whose end is seen is stored at its end; saving on the way would only give
        // the store work (and the disk a checkpoint) just when the release must be stored.
        if (!m_geometrySave.isActive() && !window->isGestureEndWatched()) {
            m_geometrySave.start();
        }
    });
    // The note's own drag is stored when it ends (saveRequested).
    connect(window, &NoteWindow::dragged, this,
            [this, key](const QRectF& twips) { m_notes.setGeometry(key, twips); });
    connect(window, &NoteWindow::saveRequested, this, [this] { m_notes.save(); });
    connect(window, &NoteWindow::foregroundToggled, this,
            [this, key](bool on) { setForeground(key, on); });
    connect(window, &NoteWindow::inTrayChanged, this,
            [this, key](bool inTray) { m_notes.setInTray(key, inTray); });
    connect(window, &NoteWindow::editRequested, this, [this, key] { editNote(key); });
    connect(window, &NoteWindow::menuRequested, this,
            [this, key](const QPoint& at, bool byKeyboard) {
                Q_EMIT menuRequested(key, at, byKeyboard);
            });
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

void NoteBoard::closeAllWindows()
{
    m_geometrySave.stop();
    // Received notes still without a window are stored already; no window is made for them now.
    m_arrivalTimer.stop();
    m_arrivalBatch = 0;
    QHash<QString, QPointer<NoteWindow>> windows = std::exchange(m_windows, {});
    // In collection order, as far as the collection still holds the notes, then the rest.
    for (const QString& key : m_notes.keys()) {
        closeWindow(windows.take(key));
    }
    for (const QPointer<NoteWindow>& w : std::as_const(windows)) {
        closeWindow(w);
    }
}

void NoteBoard::onNoteAdded(const QString& key)
{
    if (m_notes.isArriving(key)) {
        arrivalQueued();
        return;
    }
    const std::optional<NoteData> value = m_notes.note(key);
    if (!value) {
        return;
    }
    if (m_adopting && key == m_adoptingKey) {
        attach(key, std::exchange(m_adopting, nullptr)); // newNote's, showing the value already
    } else {
        attach(key, makeWindow(*value));
    }
}

void NoteBoard::onNoteChanged(const QString& key)
{
    NoteWindow* w = window(key);
    const std::optional<NoteData> value = m_notes.note(key);
    if (w && value) {
        w->setData(*value);
    }
}

void NoteBoard::onNoteRemoved(const QString& key)
{
    closeWindow(m_windows.take(key));
}

void NoteBoard::onTrayChanged(const QString& key)
{
    if (NoteWindow* w = window(key)) {
        const bool inTray = m_notes.isInTray(key);
        if (w->isInTray() != inTray) {
            w->setInTray(inTray);
        }
    }
}

void NoteBoard::onReset()
{
    closeAllWindows();
    for (const NoteEntry& e : m_notes.noteEntries()) {
        attach(e.key, makeWindow(e.data));
    }
}

void NoteBoard::load()
{
    QSize largest;
    for (const QScreen* screen : QGuiApplication::screens()) {
        largest = largest.expandedTo(screen->availableGeometry().size());
    }
    // A window smaller than a note window can be snaps to that size: the value follows.
    m_notes.load(largest.isEmpty() ? QSizeF()
                                   : QSizeF(largest.width() * Platform::twipsPerPixelX(),
                                            largest.height() * Platform::twipsPerPixelY()),
                 NoteWindow::minimumSizeTwips());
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
    closeAllWindows();
    m_notes.clear();
}

QList<NoteData> NoteBoard::placedOnArrival(const QList<NoteData>& notes, const QStringList& except)
{
    if (!m_arrivalArea) {
        return notes;
    }
    const double twipsPerPixelX = Platform::twipsPerPixelX();
    const double twipsPerPixelY = Platform::twipsPerPixelY();
    QList<QRect> shown;
    for (const NoteEntry& e : m_notes.noteEntries()) {
        if (window(e.key) && !m_notes.isInTray(e.key) && !except.contains(e.key)) {
            shown.append(Placement::toPixels(e.data, twipsPerPixelX, twipsPerPixelY));
        }
    }
    // Usually the notes placed last time are shown where they were placed, beside the same
    // others: the search goes on where it stopped instead of starting over.
    const QRect area = m_arrivalArea();
    if (!m_arrivalFree || m_arrivalFree->area() != area || m_arrivalFree->occupied() != shown) {
        m_arrivalFree.emplace(area);
        for (const QRect& r : std::as_const(shown)) {
            m_arrivalFree->add(r);
        }
    }
    return Placement::placedBeside(notes, *m_arrivalFree, twipsPerPixelX, twipsPerPixelY);
}

void NoteBoard::addNotes(const QList<NoteData>& notes)
{
    showArrivedNotes();
    QList<NoteData> shown;
    shown.reserve(notes.size());
    for (const NoteData& note : placedOnArrival(notes)) {
        shown.append(NoteWindow::shownAs(note));
    }
    m_notes.add(shown);
    applyForegroundOrder();
}

void NoteBoard::arrivalQueued()
{
    if (m_arrivalBatch > 0) {
        return; // its turn is decided once the windows being made are there
    }
    if (m_notes.arrivalCount() == 1) {
        m_firstArrival.start();
    }
    scheduleArrivals();
}

void NoteBoard::scheduleArrivals()
{
    if (m_notes.arrivalCount() * m_arrivalWindowMs >= ArrivalBacklogMs) {
        m_arrivalTimer.start(0);
        return;
    }
    const qint64 left = m_arrivalMaxDelayMs - m_firstArrival.elapsed();
    m_arrivalTimer.start(static_cast<int>(qBound(qint64(0), left, qint64(m_arrivalQuietMs))));
}

void NoteBoard::showArrivedSlice()
{
    if (m_arrivalBatch == 0) {
        m_arrivalBatch = m_notes.arrivalCount(); // the windows of every note waiting now
    }
    const auto slice = static_cast<qsizetype>(qMax(1.0, m_arrivalSliceMs / m_arrivalWindowMs));
    const qsizetype count = qMin(slice, m_arrivalBatch);
    m_arrivalBatch = m_notes.arrivalCount() > count ? m_arrivalBatch - count : 0;
    makeArrivedWindows(m_notes.takeArrivals(count), m_arrivalBatch == 0);
    if (m_arrivalBatch > 0) {
        // The rest on the next pass of the event loop, after the lines waiting on the
        // connections.
        m_arrivalTimer.start(0);
    } else if (m_notes.arrivalCount() > 0) {
        // Notes that came while the windows were being made.
        m_firstArrival.start();
        scheduleArrivals();
    }
}

void NoteBoard::setArrivalDelays(int quietMs, int maxDelayMs)
{
    m_arrivalQuietMs = quietMs;
    m_arrivalMaxDelayMs = maxDelayMs;
}

void NoteBoard::showArrivedNotes()
{
    m_arrivalTimer.stop();
    m_arrivalBatch = 0;
    makeArrivedWindows(m_notes.takeArrivals(), true);
}

void NoteBoard::makeArrivedWindows(const QStringList& keys, bool store)
{
    if (keys.isEmpty()) {
        // The notes of the last slice went meanwhile: the places of the slices before are
        // stored all the same.
        if (store && std::exchange(m_arrivalPlacesUnsaved, false)) {
            m_notes.save();
        }
        return;
    }
    QElapsedTimer making;
    making.start();
    // Each window is made for its note and fitted to its text; then all are placed beside the
    // notes already shown and each other, and stored together (with the windows of the slices
    // before, whose places are in the collection already: every save stores them).
    QList<QPointer<NoteWindow>> made;
    QList<NoteData> fitted;
    for (const QString& key : keys) {
        NoteData value = *m_notes.note(key);
        NoteWindow* w = makeWindow(value);
        attach(key, w);
        value.setGeometry(w->fitHeightToText());
        made.append(w);
        fitted.append(value);
    }
    const QList<NoteData> placed = placedOnArrival(fitted, keys);
    QList<QPair<QString, QRectF>> geometries;
    for (qsizetype n = 0; n < keys.size(); ++n) {
        const NoteData& f = fitted.at(n);
        const NoteData& p = placed.at(n);
        geometries.append({keys.at(n), QRectF(p.left, p.top, f.width, f.height)});
    }
    m_arrivalPlacesUnsaved = !store;
    if (store) {
        m_notes.changeGeometries(geometries);
    } else {
        for (const auto& [key, twips] : std::as_const(geometries)) {
            m_notes.setGeometry(key, twips);
        }
    }
    for (const QPointer<NoteWindow>& w : made) {
        if (w) {
            w->show();
        }
    }
    // A message box of a failed save may have waited for the user meanwhile: that is no cost.
    const double perWindow =
        qMin(20.0, static_cast<double>(making.nsecsElapsed()) / 1e6 / keys.size());
    m_arrivalWindowMs = 0.7 * m_arrivalWindowMs + 0.3 * perWindow;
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
        NoteData value = editor->readBack();
        value.creationTime = Platform::creationTimeText();
        // The window measures how high the text needs the note to be.
        NoteWindow* made = makeWindow(value);
        value.setGeometry(made->fitHeightToText());
        // The position is left to the window system, as for any new window.
        made->setAttribute(Qt::WA_Moved, false);
        made->saveWhenPlaced();
        // The next key, appended after every other note.
        m_adopting = made;
        m_adoptingKey = QString::number(m_notes.lastKeyNumber() + 1);
        m_notes.add(value);
        if (std::exchange(m_adopting, nullptr)) {
            delete made; // the note went again while its save was reported
        } else {
            made->show();
        }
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
    editor->fill(m_notes.note(key).value_or(NoteData()));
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
        const std::optional<NoteData> before = m_notes.note(key);
        if (!target || window(key) != target.data() || !before) {
            Platform::messageBox(tr("Notiz zwischenzeitlich gelöscht"),
                                 tr("Die bearbeitete Notiz ist zwischenzeitlich "
                                    "gelöscht worden.\r\nDie Änderungen werden "
                                    "verworfen."),
                                 Platform::MsgIcon::Critical, Platform::MsgButtons::Ok);
        } else {
            NoteData value = editor->readBack(*before);
            // The window shows the edited text so that it can measure the height it needs.
            target->setData(value);
            value.setGeometry(target->fitHeightToText());
            m_notes.change(key, value);
        }
    }
    unloadEditor(editor);
}

void NoteBoard::deleteNote(const QString& key)
{
    showArrivedNotes();
    const int i = m_notes.indexOf(key);
    if (i < 0) {
        return;
    }
    Q_EMIT noteDeleted(*m_notes.note(key), i);
    // Whoever kept the note may also have dealt with it. Out of the notes "minimize all" hid
    // too, so the undo never brings it back.
    m_notes.remove(key);
}

void NoteBoard::setForeground(const QString& key, bool foreground)
{
    showArrivedNotes();
    std::optional<NoteData> value = m_notes.note(key);
    if (!value || !window(key)) {
        return;
    }
    value->foreground = foreground;
    m_notes.change(key, *value);
    // Saving may have shown a message box, and the note may be gone since: the stacking is
    // planned from the windows there are now.
    applyForegroundOrder();
}

void NoteBoard::minimizeAll()
{
    showArrivedNotes();
    m_notes.minimizeAll();
}

void NoteBoard::unMinimizeAll()
{
    showArrivedNotes();
    m_notes.unMinimizeAll();
}

void NoteBoard::restoreNote(const NoteData& note, int position)
{
    showArrivedNotes();
    m_notes.insert(NoteWindow::shownAs(note), position);
    applyForegroundOrder();
}

int NoteBoard::bringNotesOnScreen(const QList<QRect>& screens, bool userCommand)
{
    showArrivedNotes();
    const QList<Placement::NoteMove> moves =
        userCommand ? Placement::notesMovedIntoFreeArea(m_notes.noteEntries(), screens,
                                                        Platform::twipsPerPixelX(),
                                                        Platform::twipsPerPixelY())
                    : Placement::unreachableNotesMoved(m_notes.noteEntries(), screens,
                                                       Platform::twipsPerPixelX(),
                                                       Platform::twipsPerPixelY());
    QList<QPair<QString, QRectF>> geometries;
    for (const Placement::NoteMove& move : moves) {
        if (const std::optional<NoteData> value = m_notes.note(move.key)) {
            geometries.append({move.key, QRectF(move.left, move.top, value->width, value->height)});
        }
    }
    if (!geometries.isEmpty()) {
        m_notes.changeGeometries(geometries);
    }
    if (userCommand) {
        for (const QString& key : m_notes.keys()) {
            NoteWindow* w = window(key);
            if (w && !m_notes.isInTray(key)) {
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
    m_notes.setInTray(key, false); // also out of the notes "minimize all" hid
    if (QPointer<NoteWindow> shown = window(key)) {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}
