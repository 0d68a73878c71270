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
void setShellService(ShellService* service);

} // namespace Platform
