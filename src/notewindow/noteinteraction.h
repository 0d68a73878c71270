#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <Qt>
#include <functional>

class NoteWindow;
class QMouseEvent;
class QWidget;

// Where a press on a note's background lands: the window has no frame, so the bands along its
// edges resize it and the rest moves it.
enum class NoteZone { Right, TopLeft, BottomLeft, Left, Top, Bottom, Inside };

namespace NoteZones {

// The width of the bands along the edges, in twips.
constexpr double Band = 100;

// The zone of a point (x, y) on the background of a window of w x h, all in twips, origin at the
// top-left corner. The right band wins along its whole length; comparisons are strict.
NoteZone zoneAt(double x, double y, double w, double h);
// The pointer shown over a zone.
Qt::CursorShape cursorFor(NoteZone zone);
// The window edges a press in a zone resizes; none for Inside, which moves the window.
Qt::Edges edgesFor(NoteZone zone);
// Whether a point on the creation time (y in twips from its top, its height in twips) lies in its
// bottom band, which resizes the note from its bottom edge.
bool inTimeLabelBand(double y, double labelHeight);

// The geometry (pixels) after dragging `edges` of `start` by `delta`; no edges moves it. A side
// that would make the window smaller than `minimum` stops there, the opposite side stays put.
QRect dragged(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum);

} // namespace NoteZones

// The mouse handling of one note window: pointer shapes, move and resize (the window manager's
// own where it offers it, else a drag of the window's own), the end of each gesture, the
// double-click that edits and the right-button release that opens the note's menu. It reports
// to the window it belongs to, which passes the reports on as its own signals.
//
// A press starts nothing until the pointer has moved past the platform's drag distance, so the
// first press of a double-click is not eaten by a move.
class NoteInteraction : public QObject {
    Q_OBJECT

public:
    // The note's buttons. The text, the time and the corner are drawn by the window; the mouse
    // finds them by their places in it.
    struct Widgets {
        QWidget* minimizeButton;
        QWidget* foregroundButton;
    };
    // What the window hears of: a gesture ended (moved or not), a press on the time was let go,
    // or, where the button cannot be watched, the window kept still for SettleMs during the
    // window manager's gesture; an edit or the note's menu was asked for (these two once control is
    // back in the event loop, with the window still alive). Called directly rather than through
    // signals: every connection costs each note window memory of its own.
    struct Reports {
        std::function<void()> gestureEnded;
        std::function<void()> editRequested;
        std::function<void()> menuRequested;
    };
    NoteInteraction(NoteWindow* note, const Widgets& widgets, Reports reports);

    // Whether a move or resize is running (from the press to its end).
    bool gestureRunning() const { return m_state != State::Idle; }
    // Whether the end of the running gesture is seen at once (the button is watched on the X
    // server): nothing of it needs storing before it ends.
    bool gestureEndWatched() const { return m_state != State::Idle && m_pointerWatch.isActive(); }

    // A move or resize handed to the window manager ends when the button goes up, which the
    // window does not hear of: the window manager holds the pointer meanwhile. The X server is
    // asked for the button every PointerWatchMs, so the end is stored at once.
    static constexpr int PointerWatchMs = 10;
    // Where the button cannot be asked for, how long the window must stay still during the window
    // manager's gesture before the new geometry is reported as final.
    static constexpr int SettleMs = 300;
    // The window manager may carry out its last step of a gesture after the button went up (on a
    // busy machine, after the geometry was taken from the screen): what it reports this soon
    // after the release is stored at once too, not with the next delayed save.
    static constexpr int LateStepMs = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class State { Idle, Pressed, SystemGesture, OwnDrag };
    enum class Target { None, Move, Resize, Nothing };
    enum class Request { Edit, Menu };
    enum class Place { Background, Text, Time, Corner };

    // What the mouse does on one part of the note.
    struct Part {
        Target target;          // what a left press starts
        Qt::Edges edges;        // the edges a resize moves
        Qt::CursorShape cursor; // the window's pointer while no gesture runs
        bool menu;              // a right-button release opens the note's menu
        bool edit;              // a left double-click edits the note
    };
    bool noteEvent(QEvent* event);
    Place placeAt(QPoint pos) const;
    Part partAt(Place place, QPointF pos) const;
    void handleMouse(QMouseEvent* mouse, const Part& part);
    bool buttonEvent(QEvent* event);

    void press(QMouseEvent* event, Target target, Qt::Edges edges);
    void dragMove(QMouseEvent* event);
    void release(QMouseEvent* event);
    void endGesture();
    void geometryChanged();
    void requestLater(Request request);

    NoteWindow* m_note;
    State m_state = State::Idle;
    Target m_target = Target::None;
    Qt::Edges m_edges;
    // The part a button went down on: the rest of that click belongs to it, as to a widget that
    // grabs the mouse, wherever the pointer goes meanwhile.
    Place m_pressedPlace = Place::Background;
    bool m_buttonHeld = false;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
    Reports m_reports;
    QBasicTimer m_settle;
    QBasicTimer m_pointerWatch;
    // Runs from the end of a window manager's gesture; a late step starts m_lateStep, which
    // reports once the window has taken the step in.
    QElapsedTimer m_sinceSystemGesture;
    QBasicTimer m_lateStep;
};
