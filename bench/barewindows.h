#pragma once
// The windows both start-up references show: one per line of a geometry file, "left top width
// height colour" in pixels (colour as red + 256 * green + 65536 * blue), each a frameless tool
// window of that size at that place, filled with the colour and cut to a note's folded-corner
// shape. Not shown yet.
#include <QFile>
#include <QPolygon>
#include <QRegion>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <vector>

// The windows of the file, or false (with a message on stderr) where it cannot be read.
inline bool readBareWindows(const char* path, std::vector<std::unique_ptr<QWidget>>& windows)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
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
    return true;
}
