#pragma once

class QWidget;

// Tells the window manager, before the top-level window is mapped, that it is an ordinary window
// (_NET_WM_WINDOW_TYPE_NORMAL) kept off the task bar and the pager (_NET_WM_STATE_SKIP_TASKBAR,
// _NET_WM_STATE_SKIP_PAGER), in the layer above all others where it stays on top
// (_NET_WM_STATE_ABOVE). Where there is no X server (or no native window yet) nothing happens.
//
// Qt merges its own states into the _NET_WM_STATE an unmapped window already has, but the window
// manager removes that property whenever the window is withdrawn (hidden, minimized to the tray)
// and a change of the topmost flag can make a new native window: so this is done before every
// map, from the window's show event (the one Qt sends before it maps the window). The states are
// written whole: none left over from an earlier map (the topmost state of a note no longer on
// top) survives.
void prepareOffTaskBarWindowMap(QWidget* window);
