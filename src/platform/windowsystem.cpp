#include "platform/windowsystem.h"

#include <QList>
#include <QtGlobal>

namespace {

// Whether Qt would try a Wayland platform first with this list ("wayland", "wayland-egl",
// "wayland;xcb", ...); an empty list is Qt's own choice, which is Wayland on a Wayland desktop.
bool waylandFirst(const QByteArray& platforms)
{
    const QByteArray first = platforms.split(';').constFirst().trimmed();
    return first.startsWith("wayland");
}

} // namespace

namespace WindowSystem {

std::optional<QByteArray> chosenPlatform(const Environment& environment)
{
    const QByteArray platforms = environment.qpaPlatform.trimmed();
    if (environment.nativeWayland.trimmed() == "1") {
        if (platforms.isEmpty() && !environment.display.isEmpty()) {
            return QByteArrayLiteral("wayland;xcb");
        }
        return std::nullopt;
    }
    if (environment.display.isEmpty()) {
        return std::nullopt;
    }
    if (platforms.isEmpty() || waylandFirst(platforms)) {
        return QByteArrayLiteral("xcb");
    }
    return std::nullopt;
}

Environment currentEnvironment()
{
    return {qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM"), qgetenv("TAVLIN_NATIVE_WAYLAND")};
}

void choose()
{
    if (const std::optional<QByteArray> platform = chosenPlatform(currentEnvironment())) {
        qputenv("QT_QPA_PLATFORM", *platform);
    }
}

} // namespace WindowSystem
