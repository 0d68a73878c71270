#include "platform/windowplaces.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace {

// One line on the error channel. Whoever started the program may have stopped reading it (a
// launcher that has ended, a closed pipe): the line is then lost, and the program goes on
// rather than being ended by the broken pipe's signal.
void say(const QString& line)
{
    const QByteArray text = line.toLocal8Bit() + '\n';
    sigset_t brokenPipe;
    sigset_t before;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
    const ssize_t written = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
    if (written < 0 && errno == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec none{0, 0};
        sigtimedwait(&brokenPipe, nullptr, &none); // the signal this write raised
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::optional<WindowPlaces::Mode>& decided()
{
    static std::optional<WindowPlaces::Mode> mode;
    return mode;
}

} // namespace

namespace WindowPlaces {

Mode modeOf(const QString& platformName)
{
    return platformName.startsWith(QLatin1String("wayland")) ? Mode::Unknown : Mode::Known;
}

Mode mode()
{
    std::optional<Mode>& m = decided();
    if (!m) {
        if (!qGuiApp) {
            return Mode::Known; // not decided before the application exists
        }
        m = modeOf(QGuiApplication::platformName());
    }
    return *m;
}

void setMode(Mode mode)
{
    decided() = mode;
}

QString announcement(Mode mode)
{
    if (mode == Mode::Unknown) {
        return QCoreApplication::translate(
            "WindowPlaces",
            "Tavlin läuft unter nativem Wayland: Die gespeicherten Plätze der Notizen bleiben "
            "unverändert, Verschieben wird nicht gespeichert (mit DISPLAY und ohne "
            "TAVLIN_NATIVE_WAYLAND=1 läuft Tavlin unter X11/XWayland).");
    }
    const QString platform = QGuiApplication::platformName();
    return QCoreApplication::translate("WindowPlaces",
                                       "Tavlin läuft unter %1: Notizen stehen an ihren "
                                       "gespeicherten Plätzen, Verschieben wird gespeichert.")
        .arg(platform == QLatin1String("xcb") ? QStringLiteral("X11") : platform);
}

void announce()
{
    static bool said = false;
    if (!std::exchange(said, true)) {
        say(announcement(mode()));
    }
}

void reportPlaceIgnored()
{
    static bool said = false;
    if (!std::exchange(said, true)) {
        say(QCoreApplication::translate(
            "WindowPlaces", "Der Fenstermanager stellt Notizen nicht an ihre gespeicherten Plätze: "
                            "Diese bleiben gespeichert, bis eine Notiz verschoben wird."));
    }
}

} // namespace WindowPlaces
