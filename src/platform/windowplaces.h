#pragma once

#include <QString>

// Whether the window system of this run lets the program know where its windows stand. On X11
// and XWayland it does: a note is put where it is stored, and a move the window system reports
// (the user's, the window manager's) is the note's new place. On Qt's native Wayland platform
// it does not: Qt cannot place a window there and reports every window at 0,0, so no place it
// reports is ever stored. A size is real there too and is stored as everywhere; a note dragged
// by the user on native Wayland is not stored at its new place either (nobody can tell where it
// went), and comes back where it was stored at the next start.
namespace WindowPlaces {

enum class Mode {
    Known,   // places are set and reported
    Unknown, // places are neither set nor reported (native Wayland)
};

// The mode of the window system Qt names so ("xcb", "wayland", "offscreen", ...).
Mode modeOf(const QString& platformName);

// The mode of this run: decided once, from the platform the QGuiApplication runs on, at the first
// question (or as set by setMode()).
Mode mode();
inline bool placesKnown()
{
    return mode() == Mode::Known;
}
// For tests: the run behaves as on a window system of that mode.
void setMode(Mode mode);

// The line that says at start which mode the program runs in.
QString announcement(Mode mode);
// Says it, once per run, on the program's error channel.
void announce();

// A note shown at its stored place stands elsewhere once the window manager has put it on the
// screen: the window manager ignores the program's places (some Wayland compositors do with
// their X11 windows), and the stored place is kept. Said once per run.
void reportPlaceIgnored();

} // namespace WindowPlaces
