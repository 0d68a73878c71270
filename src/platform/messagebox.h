#pragma once

#include <QString>

class QWidget;

namespace Platform {

enum class MsgIcon { Critical, Warning, Question, Information };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

// Every message box of the program goes through this seam, so tests can answer boxes unseen.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual MsgResult show(const QString& title, const QString& text, MsgIcon icon,
                           MsgButtons buttons) = 0;
};

// Shows a box through the installed service (a real QMessageBox unless a test replaced it).
MsgResult messageBox(const QString& title, const QString& text, MsgIcon icon,
                     MsgButtons buttons = MsgButtons::Ok);

// Installs a service (tests); nullptr brings back the desktop's. The caller keeps ownership.
void setMessageBoxService(MessageBoxService* service);
// The desktop's own boxes, installed by the user interface when it starts (see
// installDesktopServices()); without one a message goes to the error output.
void setDesktopMessageBoxService(MessageBoxService* service);

} // namespace Platform
