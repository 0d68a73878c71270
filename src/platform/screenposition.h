#pragma once

#include <QPoint>
#include <QRect>
#include <Qt>
#include <optional>

class QWidget;

// Where a top-level window's own area stands on the screen as the X server has it at this
// moment, or nothing where that cannot be asked (no X11 display, no native window yet). Qt's
// move events can report a place the window never had (see NoteWindow::moveEvent); this asks.
std::optional<QPoint> windowPositionOnScreen(const QWidget* window);
// The same with the window's size: its place and size on the screen at this moment.
std::optional<QRect> windowGeometryOnScreen(const QWidget* window);

// The mouse buttons held at this moment as the X server has them, or nothing where that cannot
// be asked. While the window manager runs a move or resize it holds the pointer, and the window
// hears nothing of the button going up; the server knows.
// Nothing in a Wayland session (XWayland): see xServerTracksThePointer().
std::optional<Qt::MouseButtons> pointerButtons();

// Whether the X server the program talks to sees the pointer wherever it is. Not in a Wayland
// session: XWayland sees it only over the program's own windows and keeps the last place and
// buttons it saw; after the compositor has run a move it still holds the button that started it.
bool xServerTracksThePointer();
