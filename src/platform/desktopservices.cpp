/*
 * Backs the message box and URL interfaces with Qt's own widgets and the desktop's URL handler.
 * installDesktopServices hands one object of each kind to the two setters, and later requests
 * reach Qt through those pointers. A box holds up its caller in a nested event loop until the user
 * answers.
 */
#include "platform/desktopservices.h"

#include "platform/messagebox.h"
#include "platform/shell.h"

#include <QDesktopServices>
#include <QMessageBox>

namespace Platform {
namespace {

class QtMessageBoxService final : public MessageBoxService {
public:
    MsgResult show(const QString& title, const QString& text, MsgIcon icon,
                   MsgButtons buttons) override
    {
        QMessageBox::Icon qtIcon = QMessageBox::Information;
        switch (icon) {
        case MsgIcon::Critical:
            qtIcon = QMessageBox::Critical;
            break;
        case MsgIcon::Warning:
            qtIcon = QMessageBox::Warning;
            break;
        case MsgIcon::Question:
            qtIcon = QMessageBox::Question;
            break;
        case MsgIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        }
        // Messages join their lines with CR LF; Qt wants plain line feeds.
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(qtIcon, title, shown,
                        buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok);
        // Left to itself, Qt guesses the format, and a text holding something like <b> could be
        // shown as markup instead of literally.
        box.setTextFormat(Qt::PlainText);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        const int answer = box.exec();
        if (buttons == MsgButtons::YesNo) {
            // Escape or the close box ends a Yes/No box as No, so only a deliberate Yes gives Yes.
            return answer == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
        }
        return MsgResult::Ok;
    }
};

class QtShell final : public ShellService {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

void installDesktopServices()
{
    // They live as long as the process: a box may still be asked for while it ends.
    static QtMessageBoxService boxes;
    static QtShell shell;
    setDesktopMessageBoxService(&boxes);
    setDesktopShellService(&shell);
}

} // namespace Platform
