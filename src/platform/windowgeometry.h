#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Window and control geometry is designed in twips (1/1440 inch); these turn it into pixels of
// the screen, each direction with its own twips per pixel.
QSize twipsToPixels(double width, double height);
QRect twipsToPixels(double left, double top, double width, double height);

// The top-left corner that centres a window on a screen: (screen - window) / 2 in each direction,
// relative to the screen's own top-left corner.
QPoint centredTopLeft(const QRect& screen, const QSize& window);

// Moves a top-level window to the middle of the screen it is on (the primary screen if none).
void centreOnScreen(QWidget* window);
