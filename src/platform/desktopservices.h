#pragma once

namespace Platform {

// Puts the desktop's real message boxes and its opener for files and addresses behind the seams
// the program's logic calls. The user interface does it once when it starts.
void installDesktopServices();

} // namespace Platform
