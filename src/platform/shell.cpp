/*
 * Forwards each request to open an address to the service set by setShellService(), else to the
 * desktop's, and reports NoProgram when neither is set.
 */
#include "platform/shell.h"

namespace Platform {
namespace {

ShellService* current = nullptr;
ShellService* desktop = nullptr;

} // namespace

OpenResult openUrl(const QUrl& url, const OpenFailureHandler& failedLater)
{
    ShellService* service = current ? current : desktop;
    return service ? service->openUrl(url, failedLater) : OpenResult::NoProgram;
}

void setShellService(ShellService* service)
{
    current = service;
}

void setDesktopShellService(ShellService* service)
{
    desktop = service;
}

} // namespace Platform
