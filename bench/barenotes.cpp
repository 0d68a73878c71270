// The bare reference of the start-up benchmark: a plain Qt program that shows the same windows as
// the notes of a store, and nothing else. Each line of the file named on the command line is one
// window, "left top width height colour" in pixels (colour as red + 256 * green + 65536 * blue):
// a frameless tool window of that size at that place, filled with the colour and cut to the
// folded-corner shape of a note. No store, no labels, no tray icon, no network: what is left is
// what the toolkit and the window system need to show the windows.
#include <QApplication>
#include <QFile>
#include <QPolygon>
#include <QRegion>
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
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<std::unique_ptr<QWidget>> windows;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().simplified().split(' ');
        if (f.size() < 5) {
            continue;
        }
        const int left = f[0].toInt();
        const int top = f[1].toInt();
        const int w = f[2].toInt();
        const int h = f[3].toInt();
        const int colour = f[4].toInt();
        auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        window->setAutoFillBackground(true);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window,
                     QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
        window->setPalette(pal);
        window->setGeometry(left, top, w, h);
        // The note's outline: a rectangle with its lower right corner folded.
        QPolygon shape;
        shape << QPoint(w, h - 30) << QPoint(w - 16, h - 2) << QPoint(w - 19, h) << QPoint(0, h)
              << QPoint(0, 0) << QPoint(w, 0);
        window->setMask(QRegion(shape, Qt::OddEvenFill));
        windows.push_back(std::move(window));
    }
    for (const auto& window : windows) {
        window->show();
        window->raise();
    }
    return QApplication::exec();
}
