/*
 * Reports colour depth and pixel size in twips from a replaceable service or, by default, from
 * Qt's primary screen. The Qt values are queried at each call, with fixed fallbacks when there is
 * no screen.
 */
#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace Platform {
namespace {

double twipsFromDpi(qreal dpi)
{
    // An inch has 1440 twips: 96 dpi gives 15 twips per pixel, 120 dpi gives 12. The fallback of
    // 15 thus equals 96 dpi and also avoids dividing by zero.
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

class QtScreen final : public ScreenService {
public:
    int colorDepth() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->depth() : 24;
    }
    double twipsPerPixelX() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? twipsFromDpi(screen->logicalDotsPerInchX()) : 15.0;
    }
    double twipsPerPixelY() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? twipsFromDpi(screen->logicalDotsPerInchY()) : 15.0;
    }
};

const ScreenService* current = nullptr;

const ScreenService& service()
{
    static const QtScreen qtScreen;
    // Setting nullptr returns to the Qt screen.
    return current ? *current : qtScreen;
}

} // namespace

int colorDepth()
{
    return service().colorDepth();
}

double twipsPerPixelX()
{
    return service().twipsPerPixelX();
}

double twipsPerPixelY()
{
    return service().twipsPerPixelY();
}

void setScreenService(ScreenService* service)
{
    current = service;
}

} // namespace Platform
