#include "platform/showhelp.h"

#include "platform/help.h"
#include "platform/messagebox.h"

void showHelp(const QString& page)
{
    const auto tell = [](const QString& error) {
        Platform::messageBox(helpFailureTitle(), error, Platform::MsgIcon::Critical,
                             Platform::MsgButtons::Ok);
    };
    QString error;
    // The desktop's opener may find out that no browser is there only after it started.
    if (!openHelpPage(page, &error, tell)) {
        tell(error);
    }
}
