#include "platform/messagebox.h"

#include <cstdio>

namespace Platform {
namespace {

MessageBoxService* current = nullptr;
MessageBoxService* desktop = nullptr;

// Without a desktop (a tool run without the user interface) the text goes to the error
// output, and a question is answered with its safe choice.
MsgResult withoutDesktop(const QString& title, const QString& text, MsgButtons buttons)
{
    QString line = title + QStringLiteral(": ") + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    std::fprintf(stderr, "Tavlin: %s\n", line.toLocal8Bit().constData());
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
}

} // namespace

MsgResult messageBox(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons)
{
    if (MessageBoxService* service = current ? current : desktop) {
        return service->show(title, text, icon, buttons);
    }
    return withoutDesktop(title, text, buttons);
}

void setMessageBoxService(MessageBoxService* service)
{
    current = service;
}

void setDesktopMessageBoxService(MessageBoxService* service)
{
    desktop = service;
}

} // namespace Platform
