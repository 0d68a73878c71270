#include "platform/windowplaces.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <optional>
#include <utility>

namespace {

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
        qInfo("%s", qUtf8Printable(announcement(mode())));
    }
}

void reportPlaceIgnored()
{
    static bool said = false;
    if (!std::exchange(said, true)) {
        qInfo("%s", qUtf8Printable(QCoreApplication::translate(
                        "WindowPlaces",
                        "Der Fenstermanager stellt Notizen nicht an ihre gespeicherten Plätze: "
                        "Diese bleiben gespeichert, bis eine Notiz verschoben wird.")));
    }
}

} // namespace WindowPlaces
