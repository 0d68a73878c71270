#pragma once

namespace Platform {

class ShellService;

// Puts the desktop's real message boxes and its opener for files and addresses behind the seams
// the program's logic calls. The user interface does it once when it starts.
void installDesktopServices();

// The desktop's opener itself: xdg-open from the PATH (QDesktopServices where there is none),
// an address longer than a program argument refused before anything is started.
ShellService& desktopShell();

} // namespace Platform
