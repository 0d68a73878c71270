/*
 * Passes a URL to the replacement opener, else to the desktop's; with neither set, the result is
 * false.
 */
#include "platform/shell.h"

namespace Platform {
namespace {

ShellService* current = nullptr;
ShellService* desktop = nullptr;

} // namespace

bool openUrl(const QUrl& url)
{
    ShellService* service = current ? current : desktop;
    return service && service->openUrl(url);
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
