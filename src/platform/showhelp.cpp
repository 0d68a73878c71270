#include "platform/showhelp.h"

#include "platform/help.h"
#include "platform/messagebox.h"

void showHelp(const QString& page)
{
    QString error;
    if (!openHelpPage(page, &error)) {
        Platform::messageBox(helpFailureTitle(), error, Platform::MsgIcon::Critical,
                             Platform::MsgButtons::Ok);
    }
}
