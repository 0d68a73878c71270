#include "platform/shell.h"

#include <QDesktopServices>

namespace Platform {
namespace {

class QtShell final : public ShellService {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

ShellService* current = nullptr;

} // namespace

bool openUrl(const QUrl& url)
{
    static QtShell qtShell;
    return (current ? current : &qtShell)->openUrl(url);
}

void setShellService(ShellService* service)
{
    current = service;
}

} // namespace Platform
