#pragma once

#include <QUrl>
#include <functional>

namespace Platform {

// What became of an address handed to the desktop's opener.
enum class OpenResult {
    Opened,    // handed on; the opener has not said otherwise (yet)
    NoProgram, // no program is set up for this kind of file or address
    TooLong,   // longer than a program can be given (MaxOpenerArgumentBytes)
    Failed,    // the opener could not be started, or said it failed
};

// Called with the failure the opener reports only when it ends (it looks for a program after it
// has started), once, from the event loop.
using OpenFailureHandler = std::function<void(OpenResult)>;

// The longest address, in bytes of its encoded form, that can be handed to the desktop's opener:
// the opener is started with the address as one argument, and Linux takes at most 32 pages of
// 4 KiB for one argument, its terminating zero included (MAX_ARG_STRLEN); a longer one makes
// starting the program fail with "Argument list too long" (E2BIG).
constexpr qsizetype MaxOpenerArgumentBytes = 32 * 4096 - 1;

// Opening a file or an address with the desktop's associated program.
class ShellService {
public:
    virtual ~ShellService() = default;
    // What is known at once; a failure found later goes to `failedLater` (when given).
    virtual OpenResult openUrl(const QUrl& url, const OpenFailureHandler& failedLater) = 0;
};

OpenResult openUrl(const QUrl& url, const OpenFailureHandler& failedLater = {});
// Installs a service (tests); nullptr brings back the desktop's.
void setShellService(ShellService* service);
// The desktop's own opener, installed by the user interface (installDesktopServices()); without
// one nothing can be opened.
void setDesktopShellService(ShellService* service);

} // namespace Platform
