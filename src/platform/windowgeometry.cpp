/*
 * Converts twips to pixels, centres windows and sets the least size of windows with wrapped texts.
 * The conversions divide by the screen's current twips per pixel and round each value on its own.
 */
#include "platform/windowgeometry.h"

#include "platform/rounding.h"
#include "platform/screen.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

QSize twipsToPixels(double width, double height)
{
    // At 15 twips per pixel, 67.5 twips are 4.5 pixels and become 4, while 82.5 are 5.5 and become
    // 6.
    return {roundHalfEven(width / Platform::twipsPerPixelX()),
            roundHalfEven(height / Platform::twipsPerPixelY())};
}

QRect twipsToPixels(double left, double top, double width, double height)
{
    const QPoint topLeft(roundHalfEven(left / Platform::twipsPerPixelX()),
                         roundHalfEven(top / Platform::twipsPerPixelY()));
    return {topLeft, twipsToPixels(width, height)};
}

QPoint centredTopLeft(const QRect& screen, const QSize& window)
{
    // A window larger than the screen gets a negative offset, so it sticks out on both sides:
    // widths 1000 and 1200 give -100.
    return {screen.left() + (screen.width() - window.width()) / 2,
            screen.top() + (screen.height() - window.height()) / 2};
}

void centreOnScreen(QWidget* window)
{
    if (!window) {
        return;
    }
    QScreen* screen = window->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // The frame is not known before the window manager has decorated the window; the client
    // size stands for the whole window then.
    QSize size = window->frameGeometry().size();
    if (!window->isVisible() || size.isEmpty()) {
        size = window->size();
    }
    window->move(centredTopLeft(screen->geometry(), size));
}

void keepWrappedTextsWhole(QWidget* window)
{
    QLayout* layout = window ? window->layout() : nullptr;
    if (!layout) {
        return;
    }
    // Brings the layout up to date first, so that the sizes read below count its present contents.
    layout->activate();
    const int width = layout->totalMinimumSize().width();
    window->setMinimumSize(width, layout->hasHeightForWidth()
                                      ? layout->totalHeightForWidth(width)
                                      : layout->totalMinimumSize().height());
}
