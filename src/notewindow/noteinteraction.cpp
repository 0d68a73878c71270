#include "notewindow/noteinteraction.h"

#include "notewindow/notelayout.h"
#include "notewindow/notewindow.h"
#include "platform/screen.h"
#include "platform/screenposition.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

namespace NoteZones {

NoteZone zoneAt(double x, double y, double w, double h)
{
    if (x > w - Band) {
        return NoteZone::Right;
    }
    if (x < Band && y < Band) {
        return NoteZone::TopLeft;
    }
    if (x < Band && y > h - Band) {
        return NoteZone::BottomLeft;
    }
    if (x < Band) {
        return NoteZone::Left;
    }
    if (y < Band) {
        return NoteZone::Top;
    }
    if (y > h - Band) {
        return NoteZone::Bottom;
    }
    return NoteZone::Inside;
}

Qt::CursorShape cursorFor(NoteZone zone)
{
    switch (zone) {
    case NoteZone::Right:
    case NoteZone::Left:
        return Qt::SizeHorCursor;
    case NoteZone::TopLeft:
        return Qt::SizeFDiagCursor;
    case NoteZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case NoteZone::Top:
    case NoteZone::Bottom:
        return Qt::SizeVerCursor;
    case NoteZone::Inside:
        break;
    }
    return Qt::ArrowCursor;
}

Qt::Edges edgesFor(NoteZone zone)
{
    switch (zone) {
    case NoteZone::Right:
        return Qt::RightEdge;
    case NoteZone::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case NoteZone::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case NoteZone::Left:
        return Qt::LeftEdge;
    case NoteZone::Top:
        return Qt::TopEdge;
    case NoteZone::Bottom:
        return Qt::BottomEdge;
    case NoteZone::Inside:
        break;
    }
    return {};
}

bool inTimeLabelBand(double y, double labelHeight)
{
    return y > labelHeight - Band;
}

QRect dragged(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum)
{
    if (!edges) {
        return start.translated(delta);
    }
    int left = start.left();
    int top = start.top();
    int right = start.left() + start.width();
    int bottom = start.top() + start.height();
    if (edges & Qt::LeftEdge) {
        left = qMin(left + delta.x(), right - minimum.width());
    }
    if (edges & Qt::RightEdge) {
        right = qMax(right + delta.x(), left + minimum.width());
    }
    if (edges & Qt::TopEdge) {
        top = qMin(top + delta.y(), bottom - minimum.height());
    }
    if (edges & Qt::BottomEdge) {
        bottom = qMax(bottom + delta.y(), top + minimum.height());
    }
    return {left, top, right - left, bottom - top};
}

} // namespace NoteZones

namespace {

QMouseEvent* asMouse(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return static_cast<QMouseEvent*>(event);
    default:
        return nullptr;
    }
}

} // namespace

NoteInteraction::NoteInteraction(NoteWindow* note, const Widgets& widgets, Reports reports)
    : QObject(note), m_note(note), m_reports(std::move(reports))
{
    // The pointer follows the zones without a button held.
    for (QWidget* w :
         {static_cast<QWidget*>(note), widgets.minimizeButton, widgets.foregroundButton}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void NoteInteraction::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_pointerWatch.timerId()) {
        const std::optional<Qt::MouseButtons> buttons = pointerButtons();
        if (!buttons) {
            // The server cannot be asked after all: wait for the window to keep still.
            m_pointerWatch.stop();
            m_settle.start(SettleMs, this);
        } else if (!(*buttons & Qt::LeftButton)) {
            endGesture(); // the button went up: the window manager's gesture is over
        }
        return;
    }
    if (event->timerId() == m_lateStep.timerId()) {
        m_lateStep.stop();
        m_reports.gestureEnded();
        return;
    }
    if (event->timerId() != m_settle.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_settle.stop(); // once: the window kept still
    m_reports.gestureEnded();
}

bool NoteInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_note) {
        return noteEvent(event);
    }
    return buttonEvent(event); // the two buttons
}

bool NoteInteraction::noteEvent(QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        geometryChanged();
        return false;
    }
    QMouseEvent* mouse = asMouse(event);
    if (!mouse) {
        return false;
    }
    // While a button is down, every event belongs to the part the first button went down on.
    bool held = false;
    switch (mouse->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        held = (mouse->buttons() & ~mouse->button()) != Qt::NoButton;
        break;
    case QEvent::MouseButtonRelease:
        held = true;
        break;
    default:
        held = mouse->buttons() != Qt::NoButton;
        break;
    }
    if (!held) {
        m_pressedPlace = placeAt(mouse->position().toPoint());
    }
    handleMouse(mouse, partAt(m_pressedPlace, mouse->position()));
    // Handled here: the window's own mouse handling sees none of it.
    return true;
}

NoteInteraction::Place NoteInteraction::placeAt(QPoint pos) const
{
    // A later part lies above an earlier one where they meet.
    if (m_note->cornerRect().contains(pos)) {
        return Place::Corner;
    }
    if (m_note->timeRect().contains(pos)) {
        return Place::Time;
    }
    if (m_note->textRect().contains(pos)) {
        return Place::Text;
    }
    return Place::Background;
}

NoteInteraction::Part NoteInteraction::partAt(Place place, QPointF pos) const
{
    const double tx = Platform::twipsPerPixelX();
    const double ty = Platform::twipsPerPixelY();
    switch (place) {
    case Place::Text:
        return {Target::Move, {}, Qt::ArrowCursor, true, true};
    case Place::Time: {
        const QRect time = m_note->timeRect();
        const bool inBand =
            NoteZones::inTimeLabelBand((pos.y() - time.top()) * ty, time.height() * ty);
        // Above its bottom band the time neither moves nor resizes; a press is still followed
        // by a save. The right button opens no menu here.
        return {inBand ? Target::Resize : Target::Nothing,
                inBand ? Qt::Edges(Qt::BottomEdge) : Qt::Edges(),
                inBand ? Qt::SizeVerCursor : Qt::ArrowCursor, false, true};
    }
    case Place::Corner:
        // The grip resizes both ways; neither the right button nor a double-click does anything
        // here.
        return {Target::Resize, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor, false, false};
    case Place::Background:
        break;
    }
    const NoteZone zone =
        NoteZones::zoneAt(pos.x() * tx, pos.y() * ty, m_note->geometryTwips().width(),
                          m_note->geometryTwips().height());
    return {zone == NoteZone::Inside ? Target::Move : Target::Resize, NoteZones::edgesFor(zone),
            NoteZones::cursorFor(zone), true, true};
}

void NoteInteraction::handleMouse(QMouseEvent* mouse, const Part& part)
{
    switch (mouse->type()) {
    case QEvent::MouseMove:
        if (m_state != State::Idle) {
            dragMove(mouse);
        } else {
            m_note->setCursor(part.cursor);
        }
        break;
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            press(mouse, part.target, part.edges);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) {
            release(mouse);
        } else if (mouse->button() == Qt::RightButton && part.menu) {
            requestLater(Request::Menu);
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton && part.edit) {
            requestLater(Request::Edit);
        }
        break;
    default:
        break;
    }
}

bool NoteInteraction::buttonEvent(QEvent* event)
{
    if (event->type() == QEvent::Enter && m_state == State::Idle) {
        m_note->setCursor(Qt::ArrowCursor);
        return false;
    }
    QMouseEvent* mouse = asMouse(event);
    if (!mouse) {
        return false;
    }
    // A button ignores what it has no use for, which would then reach the window background: a
    // hover would show the pointer of the zone below, a right click would open the menu.
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        if (m_state == State::Idle) {
            m_note->setCursor(Qt::ArrowCursor);
        }
        return true;
    }
    return mouse->button() != Qt::LeftButton && mouse->button() != Qt::NoButton;
}

void NoteInteraction::press(QMouseEvent* event, Target target, Qt::Edges edges)
{
    if (m_state == State::SystemGesture) {
        endGesture(); // the window manager's gesture is over once a new press arrives
    }
    m_state = State::Pressed;
    m_target = target;
    m_edges = edges;
    m_pressGlobal = event->globalPosition().toPoint();
    m_startGeometry = m_note->geometry();
}

void NoteInteraction::dragMove(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button went up where we did not see it (inside the window manager's gesture).
        if (m_state != State::Idle) {
            endGesture();
        }
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    if (m_state == State::Pressed) {
        if (m_target != Target::Move && m_target != Target::Resize) {
            return;
        }
        if (delta.manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        QWindow* window = m_note->windowHandle();
        const bool system =
            window && (m_target == Target::Move ? window->startSystemMove()
                                                : window->startSystemResize(m_edges));
        m_state = system ? State::SystemGesture : State::OwnDrag;
        m_sinceSystemGesture.invalidate();
        if (system) {
            if (pointerButtons()) {
                m_pointerWatch.start(PointerWatchMs, this);
            } else {
                m_settle.start(SettleMs, this);
            }
            return;
        }
    }
    if (m_state != State::OwnDrag) {
        return;
    }
    const QSize minimum(NoteLayout::MinimumPixels, NoteLayout::MinimumPixels);
    const QRect r = NoteZones::dragged(
        m_startGeometry, m_target == Target::Move ? Qt::Edges() : m_edges, delta, minimum);
    const double tx = Platform::twipsPerPixelX();
    const double ty = Platform::twipsPerPixelY();
    m_note->dragTo(QRectF(r.x() * tx, r.y() * ty, r.width() * tx, r.height() * ty));
}

void NoteInteraction::release(QMouseEvent* event)
{
    Q_UNUSED(event);
    if (m_state != State::Idle) {
        endGesture();
    }
}

void NoteInteraction::endGesture()
{
    const bool system = m_state == State::SystemGesture;
    m_state = State::Idle;
    m_target = Target::None;
    m_settle.stop();
    m_pointerWatch.stop();
    if (system) {
        // The window manager's last step may not have been reported yet: what the screen shows
        // now is what the gesture left.
        m_note->takeGeometryFromScreen();
        m_sinceSystemGesture.start();
    }
    // Reported whether or not the window moved. The save that follows may show a message box;
    // nothing of this object is touched after it.
    m_reports.gestureEnded();
}

void NoteInteraction::geometryChanged()
{
    // The window manager moves or resizes the window and does not tell when it is done: where
    // the button cannot be watched, save once the window has kept still for a moment (again at
    // the gesture's end, if we see it).
    if (m_state == State::SystemGesture && !m_pointerWatch.isActive()) {
        m_settle.start(SettleMs, this);
    }
    // This runs before the window takes the step in (an event filter): the report waits for the
    // event loop's next turn.
    if (m_state == State::Idle && m_sinceSystemGesture.isValid() &&
        m_sinceSystemGesture.elapsed() < LateStepMs) {
        m_lateStep.start(0, this);
    }
}

void NoteInteraction::requestLater(Request request)
{
    QPointer<NoteInteraction> self(this);
    QTimer::singleShot(0, m_note, [self, request] {
        // A note deleted meanwhile is closed but not yet gone; its owner no longer listens.
        if (!self) {
            return;
        }
        if (request == Request::Edit) {
            self->m_reports.editRequested();
        } else {
            self->m_reports.menuRequested();
        }
    });
}
