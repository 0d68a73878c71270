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

// For a window laid out by Qt with word-wrapped texts: its least size becomes the layout's least
// width and the height its texts need at that width (the most they need at any width), so that
// shrinking the window never cuts them. Qt alone takes one line per wrapped text.
void keepWrappedTextsWhole(QWidget* window);
