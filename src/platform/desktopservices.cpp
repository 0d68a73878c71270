#include "platform/desktopservices.h"

#include "platform/messagebox.h"
#include "platform/shell.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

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

// The opener a Linux desktop offers every program: xdg-open (which calls the desktop's own tool
// where there is one) is what QDesktopServices starts too, but Qt only tells whether it could be
// started. Started here, its exit code says what became of the address: 3 when it found no
// program for it.
class DesktopShell final : public ShellService {
public:
    OpenResult openUrl(const QUrl& url, const OpenFailureHandler& failedLater) override
    {
        const QByteArray argument = url.toEncoded();
        if (argument.size() > MaxOpenerArgumentBytes) {
            return OpenResult::TooLong;
        }
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            return QDesktopServices::openUrl(url) ? OpenResult::Opened : OpenResult::NoProgram;
        }
        // Without a parent, and never deleted while it runs: xdg-open may run the program in
        // its place until the user closes it, and a QProcess that is destroyed kills its process.
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setProgram(opener);
        process->setArguments({QString::fromLatin1(argument)});
        QElapsedTimer running;
        running.start();
        QObject::connect(process, &QProcess::finished, process,
                         [process, failedLater, running](int code, QProcess::ExitStatus status) {
                             process->deleteLater();
                             // A program that ran for a while had the address: how it ended
                             // is no longer the opener's answer.
                             if (!failedLater || status != QProcess::NormalExit || code == 0 ||
                                 running.elapsed() > OpenerAnswerMs) {
                                 return;
                             }
                             failedLater(code == NoProgramExitCode ? OpenResult::NoProgram
                                                                   : OpenResult::Failed);
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, failedLater](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart) {
                                 return;
                             }
                             process->deleteLater();
                             if (failedLater) {
                                 QTimer::singleShot(
                                     0, [failedLater] { failedLater(OpenResult::Failed); });
                             }
                         });
        process->start();
        return OpenResult::Opened;
    }

private:
    // xdg-open's exit code for "a required tool could not be found".
    static constexpr int NoProgramExitCode = 3;
    static constexpr qint64 OpenerAnswerMs = 10000;
};

} // namespace

ShellService& desktopShell()
{
    static DesktopShell shell;
    return shell;
}

void installDesktopServices()
{
    // They live as long as the process: a box may still be asked for while it ends.
    static QtMessageBoxService boxes;
    setDesktopMessageBoxService(&boxes);
    setDesktopShellService(&desktopShell());
}

} // namespace Platform
