#pragma once

#include <QPoint>
#include <optional>

class QWidget;

// Where a top-level window's own area stands on the screen as the X server has it at this
// moment, or nothing where that cannot be asked (no X11 display, no native window yet). Qt's
// move events can report a place the window never had (see NoteWindow::moveEvent); this asks.
std::optional<QPoint> windowPositionOnScreen(const QWidget* window);
