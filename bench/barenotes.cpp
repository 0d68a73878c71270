// The bare reference of the start-up benchmark: a plain Qt program that shows the same windows as
// the notes of a store, and nothing else. Each line of the file named on the command line is one
// window, "left top width height colour" in pixels (colour as red + 256 * green + 65536 * blue):
// a frameless tool window of that size at that place, filled with the colour and cut to the
// folded-corner shape of a note. No store, no labels, no tray icon, no network: what is left is
// what the toolkit and the window system need to show the windows.
#include "barewindows.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s geometry-file\n", argv[0]);
        return 2;
    }
    std::vector<std::unique_ptr<QWidget>> windows;
    if (!readBareWindows(argv[1], windows)) {
        return 2;
    }
    for (const auto& window : windows) {
        window->show();
        window->raise();
    }
    return QApplication::exec();
}
