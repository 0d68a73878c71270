#pragma once

#include <QByteArray>
#include <optional>

// Which of Qt's window systems the program asks for. Notes must stand where the user left them:
// on X11 (and on XWayland, the X server of a Wayland desktop) a program places its windows and
// learns where they stand; on Qt's native Wayland platform it can do neither. So wherever an X
// display is there (DISPLAY), the program runs on it, whatever QT_QPA_PLATFORM names for Qt
// programs in general (some desktops set "wayland" or "wayland;xcb" for all of them), unless the
// user asks this program for native Wayland with TAVLIN_NATIVE_WAYLAND=1. Without an X display
// Qt chooses as it always does.
namespace WindowSystem {

// The variables the choice depends on, as the process got them (empty: not set).
struct Environment {
    QByteArray display;       // DISPLAY
    QByteArray qpaPlatform;   // QT_QPA_PLATFORM
    QByteArray nativeWayland; // TAVLIN_NATIVE_WAYLAND
};

// The value QT_QPA_PLATFORM is given before Qt starts, or nothing where it stays as it is. A
// platform that is no desktop's (offscreen, minimal, vnc: chosen for a test or on purpose) and
// an explicit "xcb" stay; "wayland" in any form gives way to "xcb" where there is an X display.
// Asked for native Wayland with nothing else named, Qt tries Wayland first and falls back to X.
std::optional<QByteArray> chosenPlatform(const Environment& environment);

// The environment of this process.
Environment currentEnvironment();

// Sets QT_QPA_PLATFORM as chosenPlatform() says for this process; before QApplication exists.
void choose();

} // namespace WindowSystem
