#pragma once

#include <QUrl>

namespace Platform {

// Opening a file or an address with the desktop's associated program.
class ShellService {
public:
    virtual ~ShellService() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

bool openUrl(const QUrl& url);
// Installs a service (tests); nullptr brings back the desktop's.
void setShellService(ShellService* service);
// The desktop's own opener, installed by the user interface (installDesktopServices()); without
// one nothing can be opened.
void setDesktopShellService(ShellService* service);

} // namespace Platform
