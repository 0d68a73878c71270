#pragma once

namespace Platform {

// What the program asks of the screen: colour depth and the size of a pixel in twips.
class ScreenService {
public:
    virtual ~ScreenService() = default;
    // Bits per pixel of the desktop; read anew at every call.
    virtual int colorDepth() const = 0;
    // Twips (1/1440 inch) per pixel, horizontally and vertically.
    virtual double twipsPerPixelX() const = 0;
    virtual double twipsPerPixelY() const = 0;
};

int colorDepth();
double twipsPerPixelX();
double twipsPerPixelY();
void setScreenService(ScreenService* service);

} // namespace Platform
